#include "halvane/src/lib/settlement/housing_rebalance.hpp"

#include <fmt/format.h>

#include "platform/error.hpp"

namespace halvane {
namespace {

std::uint16_t capacity_of(const Business& business, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    if (business.kind >= kinds.size()) platform::fatal(fmt::format("business kind {} is not loaded", business.kind));
    return kinds[business.kind].residential_capacity;
}

}  // namespace

void rebalance_housing(Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    auto& businesses = settlement.economy.businesses;
    std::uint64_t& revision = settlement.economy.buildings_revision;

    std::map<HouseholdId, std::uint16_t> sizes;
    for (const auto& [id, household] : settlement.population.households) {
        sizes[id] = static_cast<std::uint16_t>(household.members.size());
    }
    // Built in ascending business id order, so each list is already sorted.
    std::map<HouseholdId, std::vector<std::pair<BusinessId, std::uint16_t>>> residences;
    for (const auto& [id, business] : businesses) {
        if (business.resident_household) residences[*business.resident_household].emplace_back(id, capacity_of(business, kinds));
    }

    std::map<HouseholdId, std::uint16_t> housed_capacity;
    for (const auto& [household, size] : sizes) {
        std::uint16_t total = 0;
        const auto it = residences.find(household);
        if (it != residences.end()) {
            for (const auto& [id, capacity] : it->second) total = static_cast<std::uint16_t>(total + capacity);
            for (auto entry = it->second.rbegin(); entry != it->second.rend(); ++entry) {
                const std::uint16_t capacity = entry->second;
                const std::uint16_t rest = capacity > total ? 0 : static_cast<std::uint16_t>(total - capacity);
                if (rest < size) continue;
                Business& building = businesses.at(entry->first);
                if (building.resident_household) {
                    building.resident_household.reset();
                    ++revision;
                }
                total = static_cast<std::uint16_t>(total - capacity);
            }
        }
        housed_capacity[household] = total;
    }

    // Once a search finds nobody short of room, nothing changes until the
    // end: every later vacant building would search the same needs in vain.
    bool nobody_in_need = false;
    for (auto& [id, building] : businesses) {
        if (nobody_in_need) break;
        if (!is_operating(building) || building.resident_household) continue;
        const std::uint16_t capacity = capacity_of(building, kinds);
        if (capacity == 0) continue;

        std::optional<HouseholdId> chosen;
        if (building.owner.index() == 0) {
            const HouseholdId owner = std::get<0>(building.owner);
            if (auto size = sizes.find(owner);
                size != sizes.end() && size->second <= capacity && housed_capacity[owner] < size->second) {
                chosen = owner;
            }
        }
        if (!chosen) {
            std::uint16_t best_need = 0;
            for (const auto& [household, size] : sizes) {
                const std::uint16_t housed = housed_capacity[household];
                const std::uint16_t need = housed > size ? 0 : static_cast<std::uint16_t>(size - housed);
                if (need > best_need) {
                    best_need = need;
                    chosen = household;
                }
            }
        }
        if (!chosen) {
            nobody_in_need = true;
            continue;
        }
        building.resident_household = *chosen;
        ++revision;
        housed_capacity[*chosen] = static_cast<std::uint16_t>(housed_capacity[*chosen] + capacity);
    }
}

}  // namespace halvane
