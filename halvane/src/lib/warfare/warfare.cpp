/*
 * Runs a day of warfare as a fixed chain of passes over one shared WarfareState, and holds two of
 * them itself: pruning records of dead settlements and reviewing how weary idle wars have become.
 * The review reads wars from diplomacy's treaties and keeps its weariness in war_exhaustion, one
 * entry for each direction of a pair. It does not end a war itself but queues a MakePeace action,
 * so the treaty stays at war until diplomacy handles the queue. The other passes share a
 * WarContext built once for the day.
 */
#include "halvane/src/lib/warfare/warfare.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "halvane/src/lib/warfare/battle.hpp"
#include "halvane/src/lib/warfare/campaigns.hpp"
#include "halvane/src/lib/warfare/context.hpp"
#include "halvane/src/lib/warfare/tribute.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kReviewPeriod = 30;
constexpr float kIdleWeariness = 0.02f;

// Runs from 0.25 at militarism 0 to 0.70 at militarism 1. At 0.02 a review the lower bound takes
// 13 idle reviews, since 12 give only 0.24: day 390 for a war idle from the start.
float peace_threshold(const Civilisation& c) { return 0.45f * c.culture.values.militarism + 0.25f; }

std::optional<CivilisationId> civilisation_of(const std::vector<Settlement>& settlements, SettlementId id) {
    for (const Settlement& s : settlements) {
        if (s.id == id) return s.civilisation;
    }
    return std::nullopt;
}

// Goes by who holds the two ends now, not at departure, and counts either direction. A campaign or
// order with an end that no longer exists does not count as fighting.
bool fighting_between(const WarfareState& warfare, const std::vector<Settlement>& settlements, CivilisationId a,
                      CivilisationId b) {
    const auto between = [&](SettlementId origin, SettlementId target) {
        const auto o = civilisation_of(settlements, origin);
        const auto t = civilisation_of(settlements, target);
        return o && t && ((*o == a && *t == b) || (*o == b && *t == a));
    };
    return std::ranges::any_of(warfare.campaigns, [&](const Campaign& c) { return between(c.origin, c.target); }) ||
           std::ranges::any_of(warfare.attack_orders, [&](const AttackOrder& o) { return between(o.origin, o.target); });
}

// The one who speaks for a civilisation: its first settlement with people.
const Settlement* envoy_of(const std::vector<Settlement>& settlements, CivilisationId c) {
    const auto it = std::ranges::find_if(
        settlements, [c](const Settlement& s) { return s.civilisation == c && !s.population.citizens.empty(); });
    return it == settlements.end() ? nullptr : &*it;
}

// For a civilisation with nobody left, its first settlement, if it holds one.
const Settlement* first_of(const std::vector<Settlement>& settlements, CivilisationId c) {
    const auto it = std::ranges::find_if(settlements, [c](const Settlement& s) { return s.civilisation == c; });
    return it == settlements.end() ? nullptr : &*it;
}

// Peace between a and b, proposed by the settlements that speak for them.
void propose_peace(WarfareState& warfare, DiplomacyState& diplomacy, CivilisationId a, CivilisationId b,
                   const Settlement& from, const Settlement& to) {
    // The pair travels with the action because the settlements alone may not tell the sides: for a
    // side that holds none, both can belong to the other civilisation or even be the same town.
    diplomacy.pending_actions.push_back(
        PendingAction{DiplomaticAction{DiplomaticActionTag::MakePeace}, from.id, to.id, std::pair{a, b}});
    // Weariness restarts in both directions as soon as peace is queued, not when it is made.
    warfare.war_exhaustion[{a, b}] = 0.0f;
    warfare.war_exhaustion[{b, a}] = 0.0f;
}

}  // namespace

void prune_warfare(WarfareState& warfare, const std::vector<Settlement>& settlements) {
    if (warfare.attack_orders.empty() && warfare.campaigns.empty() && warfare.tributes.empty() &&
        warfare.occupations.empty()) {
        return;
    }
    // A sorted list, not a tree: it is built every day at war.
    std::vector<SettlementId> alive;
    alive.reserve(settlements.size());
    for (const Settlement& s : settlements) {
        if (!s.population.citizens.empty()) alive.push_back(s.id);
    }
    // The settlements come in no promised id order, and binary_search needs a sorted list.
    std::ranges::sort(alive);
    // An id that is not in the list is dead, whether its settlement is empty or does not exist at
    // all.
    const auto dead = [&](SettlementId id) { return !std::ranges::binary_search(alive, id); };
    std::erase_if(warfare.attack_orders, [&](const AttackOrder& o) { return dead(o.origin) || dead(o.target); });
    std::erase_if(warfare.campaigns, [&](const Campaign& c) { return dead(c.origin) || dead(c.target); });
    std::erase_if(warfare.tributes, [&](const TributeAgreement& t) { return dead(t.payer) || dead(t.receiver); });
    // Only the settlement is checked here; an occupation whose occupier is unknown is ended by
    // keep_occupations.
    std::erase_if(warfare.occupations, [&](const Occupation& o) { return dead(o.settlement); });
}

void review_war_exhaustion(WarfareState& warfare, std::uint64_t today, const std::vector<Settlement>& settlements,
                           DiplomacyState& diplomacy, const std::vector<Civilisation>& civilisations) {
    // Day 0 needs its own test because 0 % 30 is 0. The check for no settlements is what makes
    // settlements.front() below valid.
    if (today == 0 || today % kReviewPeriod != 0 || settlements.empty()) return;
    // Every war in key order: by pairs (a, b) with a < b.
    for (const auto& [key, treaty] : diplomacy.treaties) {
        const auto [a, b] = key;
        if (!treaty.at_war || a == b) continue;
        const Civilisation* ca = find_civilisation(civilisations, a);
        const Civilisation* cb = find_civilisation(civilisations, b);
        if (!ca || !cb) continue;
        const Settlement* from = envoy_of(settlements, a);
        const Settlement* to = envoy_of(settlements, b);
        // Comes before the fighting check, so armies still on the march cannot delay this peace.
        if (!from || !to) {
            // A side with nobody left cannot fight on: the war ends now. Its
            // first settlement speaks for it; one that holds none is named by
            // the other side's, and two that hold none by the first town.
            if (!from) from = first_of(settlements, a);
            if (!to) to = first_of(settlements, b);
            if (!from) from = to;
            if (!to) to = from;
            if (!from) from = to = &settlements.front();
            propose_peace(warfare, diplomacy, a, b, *from, *to);
            continue;
        }
        // Must come before the map is touched: fighting pauses weariness at its value and creates
        // no entry, but does not reset it.
        if (fighting_between(warfare, settlements, a, b)) continue;
        // New pairs start at 0. Inserting the second entry leaves the first reference valid, as
        // std::map does not move its elements.
        float& ab = warfare.war_exhaustion[{a, b}];
        float& ba = warfare.war_exhaustion[{b, a}];
        ab += kIdleWeariness;
        ba += kIdleWeariness;
        // One side below its threshold is enough to keep the war going, so the more militaristic
        // side sets the date.
        if (ab < peace_threshold(*ca) || ba < peace_threshold(*cb)) continue;
        propose_peace(warfare, diplomacy, a, b, *from, *to);
    }
}

void run_warfare(WarfareState& warfare, std::uint64_t today, std::vector<Settlement>& settlements,
                 DiplomacyState& diplomacy, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                 const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds,
                 const std::vector<Civilisation>& civilisations) {
    WarContext war{today, settlements, diplomacy, goods, kinds, civilisations};
    // Goes first so that the later passes do not meet records of settlements without citizens, not
    // even a campaign due to arrive today.
    prune_warfare(warfare, settlements);
    collect_tribute(warfare, war);
    keep_occupations(warfare, war);
    // Runs before planning, so a campaign planned today does not yet count as fighting in today's
    // review.
    review_war_exhaustion(warfare, today, settlements, diplomacy, civilisations);
    plan_campaigns(warfare, war);
    muster_campaigns(warfare, war);
    supply_campaigns(warfare, war);
    intercept_campaigns(warfare, today);
    // The arrivals are taken after interception and before resolve_battles is entered, so an army
    // has to get past today's interception to fight.
    resolve_battles(warfare, war, take_arrivals(warfare, today));
}

}  // namespace halvane
