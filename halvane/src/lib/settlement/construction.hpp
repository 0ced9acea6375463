#pragma once
// Construction progress: materials from the common store and labour from
// the builder guilds reach the sites; finished buildings open, a new bank
// with its starting funds and a house with a resident household.

#include <cstdint>
#include <map>
#include <optional>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/household_housing.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane {

inline constexpr float kBaseLaborPerSite = 0.3f;
inline constexpr std::int64_t kBankStartingFunds = 1800;

// The household with the most members beyond its housing capacity; the
// smallest id among equals; none when every household is housed.
std::optional<HouseholdId> choose_resident_household(const Population& population, const BusinessKindSet& kinds,
                                                     const SettlementEconomy& economy);
// The same for a settlement: the capacity its demography keeps is read
// while no building has changed since it was worked out.
std::optional<HouseholdId> choose_resident_household(const Settlement& settlement, const BusinessKindSet& kinds);

// A bank's starting funds are paid at its first completion only, not when
// it is rebuilt after a ruin.
void run_construction_progress(Settlement& settlement, const BusinessKindSet& kinds, const GoodSet& goods);

}  // namespace halvane
