/*
 * Books money in and out of owners' accounts. Credits, debits and both halves of a transfer end in
 * credit_entry, which applies the limits, the floor at zero and the income rule. A balance entry
 * appears when its owner is first looked up for a credit or debit, an income entry only with the
 * first positive flagged credit. Owners are told apart by the index of their variant, so the
 * switches depend on the order of its alternatives.
 */
#include "halvane/src/lib/economy/accounts.hpp"

#include <algorithm>
#include <limits>

namespace halvane {

namespace {

// Sums beyond the 64-bit range stop at its bound: wrapping would turn a
// huge fortune into a debt, or a debt into a fortune.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum can overflow only when both terms have the same sign, so the sign of b alone tells
        // which bound was passed.
        return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return sum;
}

}  // namespace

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
    LedgerEntry entry = ledger_entry(accounts, owner);
    credit_entry(accounts, entry, amount, counts_as_income);
}

LedgerEntry ledger_entry(Accounts& accounts, const Owner& owner) {
    return LedgerEntry{accounts.balances.try_emplace(owner, 0).first, accounts.income.end()};
}

void credit_entry(Accounts& accounts, LedgerEntry& entry, std::int64_t amount, bool counts_as_income) {
    std::int64_t& balance = entry.balance->second;
    if (amount < 0) {
        // A balance that is already negative also ends at zero.
        balance = std::max<std::int64_t>(saturating_add(balance, amount), 0);
        return;
    }
    balance = saturating_add(balance, amount);
    if (counts_as_income && amount > 0) {
        // The key comes from the balance entry, and the new position is kept in entry, so later
        // credits through it skip the lookup.
        if (entry.income == accounts.income.end()) entry.income = accounts.income.try_emplace(entry.balance->first, 0).first;
        entry.income->second = saturating_add(entry.income->second, amount);
    }
}

platform::Status transfer(Accounts& accounts, const Owner& payer, const Owner& payee, std::int64_t amount) {
    const std::int64_t balance = balance_of(accounts, payer);
    if (balance < amount) {
        return platform::fail(fmt::format("actor {} has {} but needs {} to pay {}", payer, balance, amount, payee));
    }
    // The check above means this debit is not cut short at zero, so the payer loses exactly what
    // the payee is then credited.
    credit_account(accounts, payer, -amount, false);
    credit_account(accounts, payee, amount, false);
    return {};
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
