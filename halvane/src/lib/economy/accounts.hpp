#pragma once
// A settlement's money ledger: one signed balance per owner, changed only
// through credit_account, and the income received since the last taxation.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "halvane/src/lib/utils/ids.hpp"
#include "platform/error.hpp"

namespace halvane {

// A household, a business, or the settlement's own government. The
// variant order is the ledger order: households, then businesses, then the
// government, each by id.
using Owner = std::variant<HouseholdId, BusinessId, SettlementId>;

inline Owner household_owner(HouseholdId id) { return Owner{std::in_place_index<0>, id}; }
inline Owner business_owner(BusinessId id) { return Owner{std::in_place_index<1>, id}; }
inline Owner government_owner(SettlementId id) { return Owner{std::in_place_index<2>, id}; }

// "household", "business" or "government".
std::string_view owner_kind_name(const Owner& owner);
// Household(HouseholdId(3)), Business(BusinessId(12)), Government(SettlementId(0)).
std::string to_string(const Owner& owner);

// One 32-bit key per owner whose order is the ledger order (cheaper to
// compare than the variant itself, which the daily steps do a great deal).
constexpr std::uint32_t owner_key(const Owner& owner) {
    switch (owner.index()) {
        case 0: return std::get<0>(owner).value;
        case 1: return (1u << 16) | std::get<1>(owner).value;
        default: return (2u << 16) | std::get<2>(owner).value;
    }
}

struct OwnerLess {
    constexpr bool operator()(const Owner& a, const Owner& b) const { return owner_key(a) < owner_key(b); }
};

template <class T>
using OwnerMap = std::map<Owner, T, OwnerLess>;

struct Accounts {
    OwnerMap<std::int64_t> balances;
    OwnerMap<std::int64_t> income;
    friend bool operator==(const Accounts&, const Accounts&) = default;
};

// Adds a signed amount; a debit never takes the balance below zero (the
// excess is lost). A positive flagged credit also adds to `income`.
void credit_account(Accounts& accounts, const Owner& owner, std::int64_t amount, bool counts_as_income);

// The owner's balance, 0 without an account.
std::int64_t balance_of(const Accounts& accounts, const Owner& owner);

// Walks the household accounts in ascending household id without a lookup
// each: the ledger keeps households first, in id order. Valid while no
// household account before the last one visited is removed.
class HouseholdBalances {
public:
    explicit HouseholdBalances(Accounts& accounts)
        : it_(accounts.balances.begin()), end_(accounts.balances.end()) {}
    // The account of `id`, or end() without one; ids must not decrease.
    OwnerMap<std::int64_t>::iterator find(HouseholdId id) {
        const std::uint32_t key = id.value;
        while (it_ != end_ && owner_key(it_->first) < key) ++it_;
        return it_ != end_ && owner_key(it_->first) == key ? it_ : end_;
    }
    // The balance of `id`, 0 without an account.
    std::int64_t at(HouseholdId id) {
        auto it = find(id);
        return it == end_ ? 0 : it->second;
    }

private:
    OwnerMap<std::int64_t>::iterator it_;
    OwnerMap<std::int64_t>::iterator end_;
};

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
