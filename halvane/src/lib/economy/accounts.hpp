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

struct Accounts {
    std::map<Owner, std::int64_t> balances;
    std::map<Owner, std::int64_t> income;
    friend bool operator==(const Accounts&, const Accounts&) = default;
};

// Adds a signed amount; a debit never takes the balance below zero (the
// excess is lost). A positive flagged credit also adds to `income`.
void credit_account(Accounts& accounts, const Owner& owner, std::int64_t amount, bool counts_as_income);

// The owner's balance, 0 without an entry.
std::int64_t balance_of(const Accounts& accounts, const Owner& owner);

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
