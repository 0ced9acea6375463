#pragma once
// Per-household summaries that demography weighs before its draws: how many
// people a household's buildings hold, and its money, hunger, poverty and
// housing. Both are derived data, rebuilt and never edited in place.

#include <cstdint>
#include <map>
#include <span>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane {

// Below this balance a household under wage labour is poor.
inline constexpr std::int64_t kPoorBalance = 3;

// Household -> the summed residential capacity of the buildings it lives
// in, whatever their state (16-bit sums, wrapping).
IdMap<HouseholdId, std::uint16_t> compute_housing_capacity(const IdMap<BusinessId, Business>& businesses,
                                                           const BusinessKindSet& kinds);

// Rebuilds the settlement's housing cache when the buildings revision has
// moved since it was built; else keeps it.
void refresh_housing_capacity(Settlement& settlement, const BusinessKindSet& kinds);

// Rebuilds `household_conditions` from the current housing cache, accounts
// and hunger: one position per id up to the largest household id.
void compute_household_conditions(Settlement& settlement);

// The same table after a change to the given households only (members
// gone or joined, a household dissolved or founded) since it was last
// built, with the housing cache, accounts and hunger as they were then:
// only their entries are worked out again.
void update_household_conditions(Settlement& settlement, std::span<const HouseholdId> changed);

}  // namespace halvane
