#include "halvane/src/lib/economy/accounts.hpp"

#include <algorithm>

namespace halvane {

std::string_view owner_kind_name(const Owner& owner) {
    switch (owner.index()) {
        case 0: return "household";
        case 1: return "business";
        default: return "government";
    }
}

std::string to_string(const Owner& owner) {
    switch (owner.index()) {
        case 0: return fmt::format("Household({})", std::get<0>(owner));
        case 1: return fmt::format("Business({})", std::get<1>(owner));
        default: return fmt::format("Government({})", std::get<2>(owner));
    }
}

void credit_account(Accounts& accounts, const Owner& owner, std::int64_t amount, bool counts_as_income) {
    std::int64_t& balance = accounts.balances[owner];
    if (amount < 0) {
        // A balance that is already negative also ends at zero.
        balance = std::max<std::int64_t>(balance + amount, 0);
        return;
    }
    balance += amount;
    if (counts_as_income && amount > 0) accounts.income[owner] += amount;
}

std::int64_t balance_of(const Accounts& accounts, const Owner& owner) {
    const auto it = accounts.balances.find(owner);
    return it == accounts.balances.end() ? 0 : it->second;
}

std::int64_t close_account(Accounts& accounts, HouseholdId household) {
    const Owner owner = household_owner(household);
    accounts.income.erase(owner);
    auto it = accounts.balances.find(owner);
    if (it == accounts.balances.end()) return 0;
    const std::int64_t balance = it->second;
    accounts.balances.erase(it);
    return balance;
}

}  // namespace halvane
