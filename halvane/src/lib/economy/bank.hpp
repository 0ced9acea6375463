#pragma once
// Small loans: households whose money runs low borrow from the richest
// operating bank or, failing that, from a rich household; every loan
// accrues daily interest and is repaid in small instalments until nothing
// is owed. No loan operation creates or destroys money.

#include <cstdint>
#include <optional>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "halvane/src/lib/population/population.hpp"

namespace halvane {

inline constexpr float kBankLoanRate = 0.00031f;
inline constexpr float kHouseholdLoanRate = 0.000108f;

// Opens a loan at the bank rate under the next free loan id and moves no
// money (the caller transfers it). Nothing, and nullopt, when every id is
// taken: an existing loan is never replaced.
std::optional<LoanId> open_loan(SettlementEconomy& economy, const Owner& lender, const Owner& borrower,
                                std::int64_t amount, std::uint64_t day);

// The operating business of kind "bank" with the largest balance (0
// without an account), the largest id among equals; none without one.
std::optional<BusinessId> choose_bank(const SettlementEconomy& economy, const BusinessKindSet& kinds);

void run_bank(SettlementEconomy& economy, std::uint64_t day, const Population& population,
              const BusinessKindSet& kinds);

void service_loans(SettlementEconomy& economy);

}  // namespace halvane
