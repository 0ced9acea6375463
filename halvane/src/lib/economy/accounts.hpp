#pragma once
// A settlement's money ledger: one signed balance per owner, changed only
// through credit_account, and the income received since the last taxation.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "halvane/src/lib/economy/owner_map.hpp"
#include "halvane/src/lib/utils/ids.hpp"
#include "platform/error.hpp"

namespace halvane {

inline Owner household_owner(HouseholdId id) { return Owner{std::in_place_index<0>, id}; }
inline Owner business_owner(BusinessId id) { return Owner{std::in_place_index<1>, id}; }
inline Owner government_owner(SettlementId id) { return Owner{std::in_place_index<2>, id}; }

// "household", "business" or "government".
std::string_view owner_kind_name(const Owner& owner);
// Household(HouseholdId(3)), Business(BusinessId(12)), Government(SettlementId(0)).
std::string to_string(const Owner& owner);

struct Accounts {
    OwnerMap<std::int64_t> balances;
    OwnerMap<std::int64_t> income;
    friend bool operator==(const Accounts&, const Accounts&) = default;
};

// Adds a signed amount; a debit never takes the balance below zero (the
// excess is lost). A positive flagged credit also adds to `income`.
void credit_account(Accounts& accounts, const Owner& owner, std::int64_t amount, bool counts_as_income);

// The owner's balance, 0 without an account.
inline std::int64_t balance_of(const Accounts& accounts, const Owner& owner) {
    const auto it = accounts.balances.find(owner);
    return it == accounts.balances.end() ? 0 : it->second;
}

// Moves `amount` from payer to payee when the payer's balance covers it
// (no income recorded); otherwise changes nothing and fails with
// "actor {payer} has {balance} but needs {amount} to pay {payee}".
platform::Status transfer(Accounts& accounts, const Owner& payer, const Owner& payee, std::int64_t amount);

// One owner's two ledger entries, for callers that credit the same owner
// many times: `balance` is its entry of `balances`; `income` is its entry of
// `income`, or that map's end() until a credit first needs it.
struct LedgerEntry {
    OwnerMap<std::int64_t>::iterator balance;
    OwnerMap<std::int64_t>::iterator income;
};

// The owner's entries, its balance entry created at 0 when it has none.
LedgerEntry ledger_entry(Accounts& accounts, const Owner& owner);

// credit_account on entries already looked up (the same rules).
void credit_entry(Accounts& accounts, LedgerEntry& entry, std::int64_t amount, bool counts_as_income);

// Removes the household's entries and returns the balance it held (0 when none).
std::int64_t close_account(Accounts& accounts, HouseholdId household);

}  // namespace halvane

template <>
struct fmt::formatter<halvane::Owner> : fmt::formatter<std::string> {
    template <class Ctx>
    auto format(const halvane::Owner& o, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(halvane::to_string(o), ctx);
    }
};
