#pragma once
// Business financing: kind by kind, in the financing order, the settlement
// decides whether one more business of that kind is wanted, finds an owner
// who can pay for it (a household, possibly with a bank loan, or the
// government), charges the owner and starts the building.

#include <cstdint>
#include <optional>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane {

inline constexpr std::uint16_t kFirstBankCitizens = 25;
inline constexpr std::uint16_t kFirstServiceCitizens = 45;
inline constexpr float kCitizensPerExtraService = 150.0f;
inline constexpr std::int64_t kEssentialWealthFactor = 20;
inline constexpr std::int64_t kLendingBankKeeps = 200;

// The household with the largest balance (0 without an account) among those
// holding at least `amount`; the smallest id among equals.
std::optional<HouseholdId> richest_household_with(const Population& population, const Accounts& accounts,
                                                  std::int64_t amount);

// A household to own a private business costing `cost`: the richest that can
// pay it alone, or else the richest holding at least half of it, without a
// loan of its own, to which the richest operating bank lends the rest while
// keeping 200. The loan's money moves and the loan is recorded here.
std::optional<Owner> choose_private_owner(const Population& population, SettlementEconomy& economy,
                                          std::int64_t cost, std::uint64_t day, const BusinessKindSet& kinds);

// Starts at most one business per kind. Costs are paid only under wage
// labour; the money leaves the economy and is recorded as construction costs.
void run_business_financing(Settlement& settlement, std::uint64_t day, const BusinessKindSet& kinds,
                            const GoodSet& goods, const NaturalSiteSurvey& survey);

}  // namespace halvane
