// Parties on the road: rations, shortage and hardship, abandonment, and the
// arrival that founds a colony or loses the party.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "halvane/src/lib/colonization/pass.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "halvane/src/lib/utils/log_text.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace halvane::colonisation_detail {
namespace {

// Provisions one settler eats on one travel day, in the same unit as Expedition::provisions: a
// party of 40 needs 16 a day.
constexpr float kDailyRation = 0.4f;
constexpr double kHardshipChance = 0.03;
// A party of this size or smaller is given up, so 12 settlers is the smallest party that stays on
// the road.
constexpr std::uint32_t kLeastParty = 11;

// Removes k settlers, each from the household with the most children (then
// the most members, then the last); children go first. Households left
// without an adult are dropped.
void remove_settlers(Expedition& e, std::uint32_t k) {
    // Each pass takes one settler and picks afresh. Because the household with the most dependants
    // wins, an adult is taken only once no household has dependants left. With A holding 2 adults
    // and 1 dependant, B holding 2 adults, and k = 2, the first pass takes A's dependant; both
    // then tie at 2 members and the later one, B, loses an adult.
    for (std::uint32_t i = 0; i < k; ++i) {
        SettlerHousehold* pick = nullptr;
        for (SettlerHousehold& h : e.households) {
            const std::size_t members = h.adults.size() + h.dependants.size();
            if (members == 0) continue;
            if (!pick || h.dependants.size() > pick->dependants.size() ||
                (h.dependants.size() == pick->dependants.size() &&
                 members >= pick->adults.size() + pick->dependants.size())) {
                pick = &h;
            }
        }
        // Nobody is left to take, so a k larger than the party simply empties it.
        if (!pick) break;
        if (!pick->dependants.empty()) pick->dependants.pop_back();
        else pick->adults.pop_back();
    }
    // Erasing waits until the loop is over, since pick points into this vector. A household
    // emptied by the loop has no dependants by then, so this strands no children of its own
    // making.
    std::erase_if(e.households, [](const SettlerHousehold& h) { return h.adults.empty(); });
}

std::optional<std::size_t> nearest_with_citizens(const std::vector<Settlement>& settlements, std::int32_t x,
                                                 std::int32_t y, std::optional<CivilisationId> civilisation) {
    // Returns a list position, not an id. An empty civilisation argument accepts settlements of
    // any civilisation, and no match gives nullopt.
    std::optional<std::size_t> best;
    std::int64_t best_d = 0;
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        const Settlement& s = settlements[i];
        if (!has_citizens(s) || (civilisation && s.civilisation != *civilisation)) continue;
        // Widened to 64 bits before subtracting, so that coordinates far apart do not overflow a
        // 32-bit difference. The squared distance is enough for comparing, so no root is taken.
        const std::int64_t dx = std::int64_t{s.chunk.x} - x;
        const std::int64_t dy = std::int64_t{s.chunk.y} - y;
        const std::int64_t d = dx * dx + dy * dy;
        // The strict comparison keeps the earlier settlement when two are equally far, which makes
        // the choice depend on list order.
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Turns the party's plain household lists into a fresh Population with new ids. The party itself
// is only read, so settler_count still gives the full number afterwards. Adults are created before
// dependants because the parent links need their ids.
Population rebuild_population(const Expedition& e) {
    Population population;
    std::size_t households = 0;
    for (const SettlerHousehold& h : e.households) {
        if (h.adults.empty()) continue;
        const HouseholdId hid = create_household(population);
        ++households;
        std::vector<CitizenId> adults;
        for (const Settler& a : h.adults) {
            auto made = create_citizen_in_household(population, hid, a.age_days, a.female);
            if (!made) platform::fatal("household was just created");
            adults.push_back(*made);
        }
        // Only a man and a woman marry; two heads of one sex stay single.
        const bool couple = adults.size() >= 2 && h.adults[0].female != h.adults[1].female;
        // Only the first two adults are considered for marriage; the adults vector runs parallel
        // to h.adults, so index 0 and 1 mean the same people in both.
        if (couple && !marry_citizens(population, adults[0], adults[1])) {
            platform::fatal("both adults were just created");
        }
        for (const Settler& c : h.dependants) {
            auto made = create_citizen_in_household(population, hid, c.age_days, c.female);
            if (!made) platform::fatal("household was just created");
            // A member older than a head (a widowed grandparent beside the
            // couple) is not their child.
            if (adults.size() >= 2 && c.age_days < h.adults[0].age_days && c.age_days < h.adults[1].age_days) {
                const auto child = population.citizens.find(*made);
                if (child == population.citizens.end() || !population.citizens.contains(adults[0]) ||
                    !population.citizens.contains(adults[1])) {
                    platform::fatal("both parents were just created");
                }
                // Parents are set only when there are two adults and the dependant is strictly
                // younger than both. With heads aged 9000 and 8000 days, a dependant of 8500 days
                // joins the household but gets no parents. The heads need not be married for this.
                child->second.parent_a = adults[0];
                child->second.parent_b = adults[1];
            }
        }
    }
    platform::log::info("halvane::lib::population::population",
                        fmt::format("Rebuilt a settler population of {} people in {} households",
                                    population.citizens.size(), households));
    return population;
}

// Clamps after each step, so successive shifts near a limit do not simply add up: 0.1 shifted by
// -0.2 and then by 0.05 ends at 0.05.
void shift(float& value, float by) { value = clamp_min_max(value + by, 0.0f, 1.0f); }

// Works on a copy, so the expedition keeps the culture it left with. The motive's shifts come
// first and the loss of morale after them. A Dissent party with hierarchy 0.5 and morale 0.6 goes
// to 0.3, then loses 0.15 x 0.4 = 0.06 and founds with 0.24.
pellmark::Culture colony_culture(const Expedition& e) {
    pellmark::Culture c = e.culture;
    auto& v = c.values;
    switch (e.motive) {
        case ExpeditionMotive::Overcrowding:
        case ExpeditionMotive::Ambition: shift(v.hierarchy, -0.05f); break;
        case ExpeditionMotive::Resources:
            shift(v.nature_affinity, -0.05f);
            shift(v.private_property, 0.05f);
            break;
        case ExpeditionMotive::Claim:
            shift(v.militarism, 0.15f);
            shift(v.openness, -0.05f);
            break;
        case ExpeditionMotive::Mission:
            shift(v.spirituality, 0.1f);
            shift(v.monumentalism, 0.05f);
            shift(v.tradition, 0.1f);
            break;
        case ExpeditionMotive::Dissent:
            shift(v.hierarchy, -0.2f);
            shift(v.tradition, -0.2f);
            shift(v.openness, 0.05f);
            shift(v.private_property, 0.1f);
            break;
    }
    shift(v.hierarchy, -0.15f * (1.0f - e.morale));
    return c;
}

// The least distance, in chunks, a colony of this culture keeps from
// settlements with people.
float arrival_spacing(const pellmark::Culture& culture, const corvale::GeneratedWorld& world) {
    const ColonisationPolicy p = colonisation_policy(culture);
    // Half the shorter side of the map limits the range, and a third of the limited range limits
    // the spacing. On a map of 300 by 200 chunks the cap is 100, so the result is at most about 33
    // chunks whatever the policy asks.
    const float cap = static_cast<float>(std::min(world.width, world.height)) * 0.5f;
    return std::min(kChunksPerKm * p.colony_spacing_km, std::min(kChunksPerKm * p.colonizing_range_km, cap) / 3.0f);
}

// Runs every check that can turn the party away before it changes the settlement list, the links
// or the diplomacy, so a failed founding leaves only what lose_party does.
void found_colony(Pass& pass, const Expedition& e) {
    const Civilisation* civ = find_civilisation(pass.civilisations, e.civilisation);
    if (!civ) return lose_party(pass, e);
    const double r = arrival_spacing(e.culture, pass.world);
    // The ground is tested again on arrival, against the settlements as they are now, and with the
    // culture the party set out with. Places without citizens do not block it, and a distance of
    // exactly r is allowed.
    for (const Settlement& s : pass.settlements) {
        if (!has_citizens(s)) continue;
        const double dx = double(s.chunk.x) - e.target_chunk_x;
        const double dy = double(s.chunk.y) - e.target_chunk_y;
        if (dx * dx + dy * dy < r * r) return lose_party(pass, e);
    }
    Population population = rebuild_population(e);
    if (population.citizens.empty()) return lose_party(pass, e);

    const std::int64_t h = std::max<std::int64_t>(static_cast<std::int64_t>(population.households.size()), 1);
    // At least 1, so that the division below cannot be by zero. The funds are split evenly and the
    // remainder goes to the government with the treasury, so no money is lost to rounding: funds
    // of 1000, a treasury of 200 and 3 households give 333 each and 201 for the government.
    const std::int64_t share = e.funds / h;
    const std::int64_t government = e.funds - h * share + e.treasury;
    // The new id is the position the colony takes in the list, so it has to be read before the
    // push_back below.
    const auto id = SettlementId{static_cast<std::uint16_t>(pass.settlements.size())};
    Settlement colony = settlement_new(id, e.civilisation, e.target_chunk_x, e.target_chunk_y, pass.world.chunk_size,
                                       std::move(population),
                                       FoundingParameters{share, government, pass.day, colony_culture(e), pass.world.width});
    add_food(pass, colony, e.provisions);
    // The opening balances are booked as money brought by settlers, so that the colony's flows
    // account for the money it starts with.
    for (const auto& [owner, balance] : colony.economy.accounts.balances) {
        colony.economy.money_flows.settlers_arrived += balance;
    }
    pass.settlements.push_back(std::move(colony));

    const MotiveTraits& motive = motive_traits(e.motive);
    const CharterTraits& charter = charter_traits(e.charter);
    ColonyLink link;
    link.founded_day = pass.day;
    link.next_levy_day = pass.day + 30;
    // Morale moves the base between 0.6 and 1.0 before the motive scales it and the charter adds
    // its bonus. A morale of 0.5 gives 0.8 times the factor plus the bonus.
    link.loyalty = clamp_min_max((0.4f * e.morale + 0.6f) * motive.founding_loyalty_factor +
                                     charter.founding_loyalty_bonus, 0.0f, 1.0f);
    const bool dissent = e.motive == ExpeditionMotive::Dissent;
    link.unrest = dissent ? 0.25f : 0.0f;
    link.colony = id;
    link.metropole = e.origin;
    link.civilisation = e.civilisation;
    link.charter = e.charter;
    link.motive = e.motive;
    pass.state.colonies.push_back(link);

    // The two directions are stored apart. The colony starts with a much larger obligation to its
    // origin (0.45) than the origin has to the colony (0.1), and dissent weighs more on the
    // colony's side.
    change_pair(pass.diplomacy, id, e.origin,
                {.cooperation = dissent ? 0.1f : 0.35f, .grievance = dissent ? 0.3f : 0.0f, .obligation = 0.45f});
    change_pair(pass.diplomacy, e.origin, id,
                {.cooperation = 0.35f, .grievance = dissent ? 0.15f : 0.0f, .obligation = 0.1f});

    const std::uint32_t settlers = settler_count(e);
    DiplomaticEventKind kind{DiplomaticEventTag::ColonyFounded};
    kind.settlers = settlers;
    kind.charter = e.charter;
    record(pass, kind, id, e.origin, e.civilisation, e.civilisation);
    platform::log::info(kColonisationTarget, "colony founded",
                        {{"settlement_id", id.value},
                         {"civilisation", escaped_log_text(civ->name)},
                         {"parent", e.origin.value},
                         {"chunk_x", e.target_chunk_x},
                         {"chunk_y", e.target_chunk_y},
                         {"settlers", settlers},
                         {"motive", motive.text},
                         {"charter", charter.text}});
}

}  // namespace

void lose_party(Pass& pass, const Expedition& e) {
    const std::uint32_t survivors = settler_count(e);
    const std::int64_t money = e.funds + e.treasury;
    // The distance is measured from the target chunk, not from the origin, so survivors may end up
    // somewhere other than the town they left.
    auto destination = nearest_with_citizens(pass.settlements, e.target_chunk_x, e.target_chunk_y, e.civilisation);
    if (!destination) destination = nearest_with_citizens(pass.settlements, e.target_chunk_x, e.target_chunk_y, {});
    // Without survivors or without any settlement that has citizens, nobody and no money is handed
    // over, but the loss is still logged and recorded.
    if (survivors > 0 && destination) {
        Settlement& home = pass.settlements[*destination];
        settle_newcomers(home, survivors, e.culture);
        // The flow grows by what credit reports, not by the sum asked for, so it stays in step
        // with the ledger.
        home.economy.money_flows.settlers_arrived += credit(home, government_owner(home.id), money);
    }
    platform::log::info(kColonisationTarget, "expedition abandoned before it could found anything",
                        {{"origin", e.origin.value}, {"survivors", survivors}});
    DiplomaticEventKind kind{DiplomaticEventTag::ExpeditionLost};
    kind.survivors = survivors;
    record(pass, kind, e.origin, e.origin, e.civilisation, e.civilisation);
}

void travel(Pass& pass) {
    for (Expedition& e : pass.state.expeditions) {
        // The count is taken once, before any losses, and both removals below are worked out from
        // it.
        const std::uint32_t s = settler_count(e);
        // Parties due today or earlier are left to arrivals, which uses the same test on the day.
        // They eat nothing here and draw no random number.
        if (e.arrival_day <= pass.day || s == 0) continue;
        const float need = kDailyRation * static_cast<float>(s);
        const float eaten = std::min(e.provisions, need);
        e.provisions -= eaten;
        // Only a gap wider than 2^-23 counts as a shortage, which leaves room for rounding in very
        // small rations.
        if (need > eaten + 0x1p-23f) {
            e.morale = std::max(e.morale - 0.02f, 0.0f);
            // Rounded up, so a shortage costs at least one settler. With 40 settlers, 2 percent is
            // 0.8 and one is removed.
            remove_settlers(e, static_cast<std::uint32_t>(std::ceil(0.02f * static_cast<float>(s))));
        }
        // Drawn for each party still travelling, short of food or not, so both losses can fall on
        // one day. Of 40 settlers, 8 percent is 3.2 and four are removed. Adding or skipping a
        // draw shifts the later results of the shared generator.
        if (bernoulli64(pass.rng, kHardshipChance)) {
            e.morale = std::max(e.morale - 0.05f, 0.0f);
            remove_settlers(e, static_cast<std::uint32_t>(std::ceil(0.08f * static_cast<float>(s))));
        }
    }
}

void abandon_small_parties(Pass& pass) {
    auto& list = pass.state.expeditions;
    // Walks backwards so that erasing an entry moves only those already looked at.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (settler_count(list[i]) > kLeastParty) continue;
        // Moved out before the erase, because lose_party needs the party after its slot in the
        // list is gone.
        const Expedition e = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        lose_party(pass, e);
    }
}

void arrivals(Pass& pass) {
    std::vector<Expedition> arrived;
    std::vector<Expedition> staying;
    for (Expedition& e : pass.state.expeditions) {
        (e.arrival_day <= pass.day ? arrived : staying).push_back(std::move(e));
    }
    // The list is replaced before any colony is founded, so an arrived party leaves it whether it
    // founds or is lost. Both groups keep their order.
    pass.state.expeditions = std::move(staying);
    // Parties are handled one by one, so a colony founded here can already stand too close for a
    // later party arriving on the same day.
    for (const Expedition& e : arrived) found_colony(pass, e);
}

}  // namespace halvane::colonisation_detail
