/*
 * Carries an army from decision to arrival. plan_campaigns appends attack orders, muster_campaigns
 * empties that list and turns the orders that still hold into campaigns, supply_campaigns and
 * intercept_campaigns change those in place, and take_arrivals moves the due ones out. Free troops
 * are not stored but worked out from the campaign list, so a campaign ties up its troops from when
 * it is pushed until it is taken out. Interception only brings the arrival day forward, so it has
 * to run before take_arrivals.
 */
#include "halvane/src/lib/warfare/campaigns.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kPlanningPeriod = 60;
constexpr float kChunksPerKm = 31.25f;
constexpr float kRationPerDay = 0.5f;
constexpr float kWeaponsQuota = 0.25f;
constexpr float kArmorQuota = 0.15f;

std::uint16_t saturate16(std::uint64_t v) { return static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 0xFFFF)); }

bool order_or_campaign_exists(const WarfareState& warfare, SettlementId origin, SettlementId target) {
    const auto same = [&](const auto& x) { return x.origin == origin && x.target == target; };
    return std::ranges::any_of(warfare.campaigns, same) || std::ranges::any_of(warfare.attack_orders, same);
}

// Equipment moves the reserve's weight between half and full, while guards count 0.75 whatever the
// equipment: 10 reserve and 4 guards at equipment 0.5 give 7.5 + 3 = 10.5.
float weighted_force(float equipment, std::uint16_t reserve_share, std::uint16_t guard_share) {
    return (clamp_min_max(equipment, 0.0f, 1.0f) * 0.5f + 0.5f) * static_cast<float>(reserve_share) +
           0.75f * static_cast<float>(guard_share);
}

// Takes up to `quota` of a known good from the stock; 0 for an unknown one.
float take_provision(Settlement& s, const pellmark::DefinitionSet<pellmark::GoodDef>& goods, const char* id, float quota) {
    const auto g = goods.position(id);
    if (!g) return 0.0f;
    float& stock = stock_entry(s, *g);
    const float taken = std::min(stock, quota);
    stock -= taken;
    return taken;
}

}  // namespace

// Counts campaigns but not attack orders, so several orders can claim the same reserve until
// muster_campaigns cuts them down.
std::uint16_t committed_troops(const WarfareState& warfare, SettlementId settlement) {
    std::uint64_t committed = 0;
    for (const Campaign& c : warfare.campaigns) {
        if (c.origin == settlement) committed += c.force;
        for (const AlliedContingent& a : c.allies) {
            if (a.settlement == settlement) committed += a.troops;
        }
    }
    return saturate16(committed);
}

std::uint16_t available_reserve(const WarfareState& warfare, const WarContext& war, const Settlement& settlement) {
    const std::uint16_t reserve = strength_of(war, settlement).reserve;
    const std::uint16_t committed = committed_troops(warfare, settlement.id);
    // The reserve is read from the settlement as it is now and can be smaller than what already
    // left; a plain subtraction would then wrap to a huge count.
    return committed > reserve ? 0 : static_cast<std::uint16_t>(reserve - committed);
}

std::uint64_t travel_days(float distance_chunks, float militarism) {
    const float per_day = (12.0f * militarism + 18.0f) * kChunksPerKm;
    const float days = std::ceil(distance_chunks / per_day);
    return std::max<std::uint64_t>(platform::saturating_cast<std::uint64_t>(days), 1);
}

AlliedContingents::AlliedContingents(const WarfareState& warfare, const WarContext& war, SettlementId origin,
                                     SettlementId target, CivilisationId target_civilisation)
    : warfare_(warfare), war_(war), origin_(origin), target_(target), target_civilisation_(target_civilisation) {}

// Each call resumes after the last settlement looked at, so none is offered twice. The free
// reserve is read at the call: a partner with 40 free sends 10, and once that campaign is in the
// list its next contingent is (40 - 10) / 4 = 7.
std::optional<AlliedContingent> AlliedContingents::next() {
    while (position_ < war_.settlements.size()) {
        const Settlement& s = war_.settlements[position_++];
        if (s.id == origin_ || s.id == target_ || s.civilisation == target_civilisation_) continue;
        if (!defensive_pact(war_.diplomacy, s.civilisation, target_civilisation_)) continue;
        const auto troops = static_cast<std::uint16_t>(available_reserve(warfare_, war_, s) / 4);
        if (troops > 0) return AlliedContingent{s.id, troops};
    }
    return std::nullopt;
}

AttackPlan attack_plan(const WarfareState& warfare, const WarContext& war, const Civilisation& civ,
                       const Settlement& s) {
    const Settlement* target = nullptr;
    float target_defence = 0.0f;
    std::int64_t best = 0;
    for (const Settlement& t : war.settlements) {
        if (t.civilisation == s.civilisation || !at_war(war.diplomacy, s.civilisation, t.civilisation)) continue;
        const float defence = defence_value(strength_of(war, t));
        // The negated test also passes over a defence that is not a number.
        if (!(defence > 0.0f)) continue;
        const std::int64_t d = squared_chunk_distance(s, t);
        // Strictly nearer is required, so of two equally near enemies the earlier in the list
        // stays the target.
        if (!target || d < best) {
            target = &t;
            target_defence = defence;
            best = d;
        }
    }
    AttackPlan plan;
    if (!target) return plan;
    plan.order = AttackOrder{s.id, target->id, 0};
    plan.outcome = PlanOutcome::AlreadyMarching;
    if (order_or_campaign_exists(warfare, s.id, target->id)) return plan;

    const MilitaryStrength m = strength_of(war, s);
    const auto& v = civ.culture.values;
    // With both traits between 0 and 1 the share runs from 0.25 to 0.9. Rounding up lets a small
    // reserve send someone: 0.25 x 3 gives 1.
    const float share = 0.4f * v.militarism + 0.25f + 0.25f * v.expansionism;
    const auto desired = platform::saturating_cast<std::uint16_t>(std::ceil(share * static_cast<float>(m.reserve)));
    plan.order.force = std::min(desired, available_reserve(warfare, war, s));
    plan.outcome = PlanOutcome::NoForce;
    if (plan.order.force == 0) return plan;
    const float planned = weighted_force(m.equipment, plan.order.force, std::min(plan.order.force, m.guards));
    plan.outcome = 0.6f * target_defence > planned ? PlanOutcome::TooWeak : PlanOutcome::Attack;
    return plan;
}

void plan_campaigns(WarfareState& warfare, WarContext& war) {
    if (war.today == 0) return;
    for (const Civilisation& civ : war.civilisations) {
        for (const Settlement& s : war.settlements) {
            if (s.civilisation != civ.civilisation_id) continue;
            // The id shifts the planning day: settlement 5 adds 35, so it plans on days 25, 85 and
            // so on.
            if ((std::uint64_t{s.id.value} * 7 + war.today) % kPlanningPeriod != 0) continue;
            const AttackPlan plan = attack_plan(warfare, war, civ, s);
            if (plan.outcome == PlanOutcome::Attack) warfare.attack_orders.push_back(plan.order);
        }
    }
}

// The list is emptied before the loop, so an order that no longer holds is dropped, not retried.
// Campaigns are pushed one at a time, so a later order from the same settlement or a later ally's
// share sees a smaller reserve.
void muster_campaigns(WarfareState& warfare, WarContext& war) {
    const std::vector<AttackOrder> orders = std::exchange(warfare.attack_orders, {});
    for (const AttackOrder& order : orders) {
        Settlement* o = find_settlement(war.settlements, order.origin);
        const Settlement* t = find_settlement(war.settlements, order.target);
        if (!o || !t || o == t || o->civilisation == t->civilisation) continue;
        if (!at_war(war.diplomacy, o->civilisation, t->civilisation)) continue;
        const std::uint16_t force = std::min(order.force, available_reserve(warfare, war, *o));
        if (force == 0) continue;

        const float distance = chunk_distance(*o, *t);
        const std::uint64_t days = travel_days(distance, o->culture.values.militarism);
        const auto f = static_cast<float>(force);
        // Above zero, since the force is at least 1 and the march at least a day; the division for
        // supply relies on it.
        const float needed = f * static_cast<float>(days) * kRationPerDay;
        float food = 0.0f, weapons = 0.0f, armor = 0.0f;
        if (!war.goods.empty()) {
            food = take_provision(*o, war.goods, "food", needed);
            weapons = take_provision(*o, war.goods, "weapons", kWeaponsQuota * f);
            armor = take_provision(*o, war.goods, "armor", kArmorQuota * f);
        }
        const float supply = clamp_min_max(food / needed, 0.0f, 1.0f);
        // Each half is capped on its own, so spare weapons cannot make up for armor: full weapons
        // and no armor give 0.5.
        const float equipment = (std::min(weapons / (kWeaponsQuota * f), 1.0f) + std::min(armor / (kArmorQuota * f), 1.0f)) * 0.5f;

        Campaign c;
        c.id = warfare.next_campaign_id;
        c.origin = o->id;
        c.target = t->id;
        c.force = force;
        c.departure_day = war.today;
        c.arrival_day = war.today + days;
        c.last_supplied_day = war.today;
        c.supply = supply;
        c.equipment = equipment;
        AlliedContingents allies(warfare, war, o->id, t->id, t->civilisation);
        while (const auto a = allies.next()) c.allies.push_back(*a);
        warfare.campaigns.push_back(std::move(c));
        ++warfare.next_campaign_id;
    }
}

// Each day's share is multiplied into supply, so a shortage lasts: two days at half rations leave
// 0.25. The muster day and the arrival day need no ration here.
void supply_campaigns(WarfareState& warfare, WarContext& war) {
    const auto food = war.goods.position("food");
    if (!food) return;
    for (Campaign& c : warfare.campaigns) {
        if (c.arrival_day <= war.today || c.last_supplied_day >= war.today) continue;
        const float needed = static_cast<float>(c.force) * kRationPerDay * static_cast<float>(war.today - c.last_supplied_day);
        if (Settlement* o = find_settlement(war.settlements, c.origin)) {
            float& stock = stock_entry(*o, *food);
            const float taken = std::min(stock, needed);
            stock -= taken;
            c.supply *= clamp_min_max(taken / needed, 0.0f, 1.0f);
        }
        c.last_supplied_day = war.today;
    }
}

void intercept_campaigns(WarfareState& warfare, std::uint64_t today) {
    auto& list = warfare.campaigns;
    std::vector<bool> met(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const Campaign& a = list[i];
            const Campaign& b = list[j];
            if (a.origin != b.target || a.target != b.origin) continue;
            if (a.arrival_day <= today || b.arrival_day <= today) continue;
            const std::uint64_t a_march = a.arrival_day > a.departure_day ? a.arrival_day - a.departure_day : 0;
            // Taking both armies to walk one road at a's pace, they meet when their days on it add
            // up to a's march: leaving on 100 for 20 days and on 106 gives 226 / 2 = 113. When the
            // second leaves only after the first would have arrived, the maximum keeps the meeting
            // from falling before that departure.
            const std::uint64_t meet =
                std::max({(a.departure_day + a_march + b.departure_day) / 2, a.departure_day, b.departure_day});
            // Only marked here, because an arrival day changed inside the loops would hide the
            // army from its remaining opponents.
            if (meet <= today) met[i] = met[j] = true;
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (met[i]) list[i].arrival_day = today;
    }
}

std::vector<Campaign> take_arrivals(WarfareState& warfare, std::uint64_t today) {
    std::vector<Campaign> arrived;
    std::vector<Campaign> marching;
    // The marching campaigns need a new list as well, since the loop leaves moved-from elements in
    // the old one.
    for (Campaign& c : warfare.campaigns) (c.arrival_day <= today ? arrived : marching).push_back(std::move(c));
    warfare.campaigns = std::move(marching);
    return arrived;
}

}  // namespace halvane
