#pragma once
// A settlement's people: citizens, households, the id counters, and the
// operations that create, marry and remove citizens.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "halvane/src/lib/utils/id_map.hpp"
#include "halvane/src/lib/utils/ids.hpp"
#include "platform/error.hpp"

namespace halvane {

// Citizens aged more than this many days are adults.
inline constexpr std::uint16_t kLastChildDay = 6569;
inline constexpr std::uint16_t kAdultAgeDays = 6570;

inline bool is_adult(std::uint16_t age_days) { return age_days > kLastChildDay; }

struct Citizen {
    std::optional<CitizenId> spouse;
    std::optional<CitizenId> parent_a;
    std::optional<CitizenId> parent_b;
    CitizenId id;
    std::uint16_t age_days = 0;
    HouseholdId household;
    std::uint8_t female = 0;
    friend bool operator==(const Citizen&, const Citizen&) = default;
};

struct Household {
    HouseholdId id;
    std::vector<CitizenId> members;  // in joining order
    friend bool operator==(const Household&, const Household&) = default;
};

struct DissolvedHousehold {
    HouseholdId household;
    std::optional<HouseholdId> heir;
    friend bool operator==(const DissolvedHousehold&, const DissolvedHousehold&) = default;
};

struct Population {
    IdMap<CitizenId, Citizen> citizens;
    IdMap<HouseholdId, Household> households;
    std::vector<DissolvedHousehold> dissolved_households;
    std::uint16_t next_citizen_id = 0;
    std::uint16_t next_household_id = 0;
    bool changed = false;
    friend bool operator==(const Population&, const Population&) = default;
};

// A new empty household. Never fails; does not set `changed`. After the
// counter wraps, ids still in use are skipped.
HouseholdId create_household(Population& population);

// A new citizen at the end of the household's members. Fails with
// "Household {} does not exist" (after an ERROR event) and changes nothing.
platform::Result<CitizenId> create_citizen_in_household(Population& population, HouseholdId household,
                                                        std::uint16_t age_days, std::uint8_t female);

// Makes a and b each other's spouse. A missing b leaves a's link set.
platform::Status marry_citizens(Population& population, CitizenId a, CitizenId b);

// Takes one citizen out; a household left without members is removed and
// recorded in dissolved_households with its heir. "Citizen {} does not exist"
// changes nothing.
platform::Status remove_citizen(Population& population, CitizenId citizen);

std::size_t count_adults(const Population& population);

}  // namespace halvane
