/*
 * Creates, links and removes the people of one settlement while keeping two records in step: the
 * household named in each citizen and the member list of that household. New ids come from
 * wrapping 16-bit counters. Adding or removing a citizen sets the changed flag, while making a
 * household or a marriage does not. Removal also undoes the spouse's link and, for the last
 * member, dissolves the household.
 */
#include "halvane/src/lib/population/population.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::population::population";

// The counter's value, skipping ids still in use once it has wrapped.
template <class Id, class Map>
std::optional<Id> take_free_id(std::uint16_t& counter, const Map& in_use) {
    // The 65536 tries visit each 16-bit id once, so an empty result means that none is free. With
    // the counter at 65535 and ids 65535 and 0 in use, it returns 1 and leaves the counter at 2.
    for (std::uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
        const Id id{counter};
        ++counter;  // wraps from 65535 to 0
        if (!in_use.contains(id)) return id;
    }
    return std::nullopt;
}

}  // namespace

HouseholdId create_household(Population& population) {
    const auto id = take_free_id<HouseholdId>(population.next_household_id, population.households);
    if (!id) platform::fatal("every household id is in use");
    population.households.emplace(*id, Household{*id, {}});
    return *id;
}

platform::Result<CitizenId> create_citizen_in_household(Population& population, HouseholdId household,
                                                        std::uint16_t age_days, std::uint8_t female) {
    // The household is looked up before an id is taken, so a failure here does not advance the
    // counter.
    auto home = population.households.find(household);
    if (home == population.households.end()) {
        platform::log::error(kTarget, fmt::format("Failed to create citizen in household {}: household does not exist",
                                                  household));
        return platform::fail(fmt::format("Household {} does not exist", household));
    }
    const auto id = take_free_id<CitizenId>(population.next_citizen_id, population.citizens);
    if (!id) return platform::fail("every citizen id is in use");
    home->second.members.push_back(*id);
    // The three empty fields are the spouse and both parents: a new citizen starts without family
    // links.
    population.citizens.emplace(*id, Citizen{std::nullopt, std::nullopt, std::nullopt, *id, age_days, household, female});
    population.changed = true;
    platform::log::debug(kTarget, fmt::format("Created new citizen {} in household {}", *id, household));
    return *id;
}

platform::Status marry_citizens(Population& population, CitizenId a, CitizenId b) {
    auto first = population.citizens.find(a);
    if (first == population.citizens.end()) return platform::fail(fmt::format("Citizen {} does not exist", a));
    first->second.spouse = b;
    auto second = population.citizens.find(b);
    if (second == population.citizens.end()) return platform::fail(fmt::format("Citizen {} does not exist", b));
    second->second.spouse = a;
    return {};
}

platform::Status remove_citizen(Population& population, CitizenId citizen) {
    auto found = population.citizens.find(citizen);
    if (found == population.citizens.end()) return platform::fail(fmt::format("Citizen {} does not exist", citizen));
    // A copy, because the erase below destroys the entry while its household and spouse are still
    // needed.
    const Citizen gone = found->second;
    population.citizens.erase(found);
    population.changed = true;

    auto home = population.households.find(gone.household);
    if (home != population.households.end()) std::erase(home->second.members, citizen);
    if (gone.spouse) {
        if (auto partner = population.citizens.find(*gone.spouse); partner != population.citizens.end()) {
            partner->second.spouse.reset();
        }
    }
    if (home != population.households.end() && home->second.members.empty()) {
        // The oldest remaining child inherits; on equal ages the higher id.
        const Citizen* heir_child = nullptr;
        // Children may live in any household. With one aged 7000 days in household 3 and one aged
        // 8000 in household 5, the heir is 5. The >= gives equal ages to the later entry, which is
        // the higher id only while the map is walked in ascending order.
        for (const auto& [id, c] : population.citizens) {
            if (c.parent_a != citizen && c.parent_b != citizen) continue;
            if (!heir_child || c.age_days >= heir_child->age_days) heir_child = &c;
        }
        std::optional<HouseholdId> heir;
        if (heir_child) heir = heir_child->household;
        // Read before the erase, which invalidates home. Without a child the record is still
        // written, with no heir.
        const HouseholdId household = home->first;
        population.households.erase(home);
        population.dissolved_households.push_back(DissolvedHousehold{household, heir});
    }
    return {};
}

std::size_t count_adults(const Population& population) {
    return static_cast<std::size_t>(std::ranges::count_if(
        population.citizens, [](const auto& entry) { return is_adult(entry.second.age_days); }));
}

}  // namespace halvane
