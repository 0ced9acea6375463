/*
 * Rebalancing runs in two passes over a settlement's businesses: households first release
 * residences they can do without, then vacant operating buildings are handed out one at a time.
 * Both passes work on flat tables indexed by a household's position in id order, not by its id.
 * The housed capacity left by the first pass is what the second reads as need, so a building
 * released in a call can be given away again in the same call. Every release and every move-in
 * raises the buildings revision by one.
 */
#include "halvane/src/lib/settlement/housing_rebalance.hpp"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"

namespace halvane {
namespace {

// A kind is a position in the set, so it is checked before indexing; an unknown one stops the
// program.
std::uint16_t capacity_of(const Business& business, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    if (business.kind >= kinds.size()) platform::fatal(fmt::format("business kind {} is not loaded", business.kind));
    return kinds[business.kind].residential_capacity;
}

}  // namespace

void rebalance_housing(Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    auto& businesses = settlement.economy.businesses;
    std::uint64_t& revision = settlement.economy.buildings_revision;
    const auto& households = settlement.population.households;

    // Flat tables, reused from call to call: the households in id order with
    // their sizes and housed capacity, and each one's position by id.
    thread_local std::vector<HouseholdId> ids;
    thread_local std::vector<std::uint16_t> sizes;
    thread_local std::vector<std::uint16_t> housed;
    thread_local std::vector<std::int32_t> position;
    ids.clear();
    sizes.clear();
    // Sized by the highest id, with -1 for ids nobody holds: households 0 and 2 give {0, -1, 1}.
    position.assign(households.empty() ? 0 : std::size_t{households.rbegin()->first.value} + 1, -1);
    for (const auto& [id, household] : households) {
        position[id.value] = static_cast<std::int32_t>(ids.size());
        ids.push_back(id);
        sizes.push_back(static_cast<std::uint16_t>(household.members.size()));
    }
    // Gives -1 both for a gap in the ids and for an id past the table, so a resident or owner that
    // no longer exists is passed over.
    const auto position_of = [&](HouseholdId id) -> std::int32_t {
        return id.value < position.size() ? position[id.value] : -1;
    };

    // Every household's residences in ascending business id, one run per
    // household in id order (a counting sort of the businesses' walk).
    struct Residence {
        Business* building;
        std::uint16_t capacity;
    };
    thread_local std::vector<std::uint32_t> first;
    thread_local std::vector<Residence> residences;
    thread_local std::vector<Business*> buildings;
    // Counts go one slot up so that the running sum turns them into run starts: counts 2, 0, 1 are
    // stored as {0, 2, 0, 1} and become {0, 2, 2, 3}. Household h then owns the entries from
    // first[h] up to first[h + 1].
    first.assign(ids.size() + 1, 0);
    buildings.clear();
    for (auto& [id, business] : businesses) {
        buildings.push_back(&business);
        if (!business.resident_household) continue;
        (void)capacity_of(business, kinds);
        const std::int32_t p = position_of(*business.resident_household);
        if (p >= 0) ++first[static_cast<std::size_t>(p) + 1];
    }
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    residences.resize(first.back());
    {
        thread_local std::vector<std::uint32_t> next;
        // The write cursors are a copy, because the release loop still needs the run starts
        // unchanged.
        next.assign(first.begin(), first.end() - 1);
        for (Business* business_ptr : buildings) {
            Business& business = *business_ptr;
            if (!business.resident_household) continue;
            const std::int32_t p = position_of(*business.resident_household);
            if (p < 0) continue;
            residences[next[static_cast<std::size_t>(p)]++] = Residence{&business, capacity_of(business, kinds)};
        }
    }

    housed.assign(ids.size(), 0);
    for (std::size_t h = 0; h < ids.size(); ++h) {
        const std::uint16_t size = sizes[h];
        std::uint16_t total = 0;
        for (std::uint32_t r = first[h]; r < first[h + 1]; ++r) total = static_cast<std::uint16_t>(total + residences[r].capacity);
        // Goes from the highest business id down; testing before the decrement keeps an empty run
        // from passing below zero.
        for (std::uint32_t r = first[h + 1]; r-- > first[h];) {
            const std::uint16_t capacity = residences[r].capacity;
            const std::uint16_t rest = capacity > total ? 0 : static_cast<std::uint16_t>(total - capacity);
            // A building that must stay does not end the walk, as a smaller one may still be
            // spared. With 5 people in a 4 and a later 6, the 6 stays (4 left) but the 4 goes (6
            // left).
            if (rest < size) continue;
            Business& building = *residences[r].building;
            if (building.resident_household) {
                building.resident_household.reset();
                ++revision;
            }
            total = static_cast<std::uint16_t>(total - capacity);
        }
        housed[h] = total;
    }

    // Once a search finds nobody short of room, nothing changes until the
    // end: every later vacant building would search the same needs in vain.
    for (Business* building_ptr : buildings) {
        Business& building = *building_ptr;
        if (!is_operating(building) || building.resident_household) continue;
        const std::uint16_t capacity = capacity_of(building, kinds);
        if (capacity == 0) continue;

        std::int32_t chosen = -1;
        if (building.owner.index() == 0) {
            const std::int32_t owner = position_of(std::get<0>(building.owner));
            if (owner >= 0) {
                const auto o = static_cast<std::size_t>(owner);
                // The owner is preferred only if the whole household fits in this building and its
                // present housing falls short.
                if (sizes[o] <= capacity && housed[o] < sizes[o]) chosen = owner;
            }
        }
        if (chosen < 0) {
            std::uint16_t best_need = 0;
            for (std::size_t h = 0; h < ids.size(); ++h) {
                const std::uint16_t need = housed[h] > sizes[h] ? 0 : static_cast<std::uint16_t>(sizes[h] - housed[h]);
                // The strict comparison leaves ties with the lower id and never picks a household
                // without need.
                if (need > best_need) {
                    best_need = need;
                    chosen = static_cast<std::int32_t>(h);
                }
            }
        }
        if (chosen < 0) break;
        const auto c = static_cast<std::size_t>(chosen);
        building.resident_household = ids[c];
        ++revision;
        // Later vacancies must see the reduced need: a household of 10 given 4 places competes on
        // with a need of 6.
        housed[c] = static_cast<std::uint16_t>(housed[c] + capacity);
    }
}

}  // namespace halvane
