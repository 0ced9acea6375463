/*
 * Moves money between the accounts of one settlement in a fixed order: tax, clearing of recorded
 * income, redistribution, labour levy, public works. Each step works on the balances the step
 * before left behind, so the levy can lift the treasury over the reserve and redistribution can
 * leave less for public works. Tax amounts and the redistribution pool are worked out in float and
 * turned into whole money by to_money; the rest is integer arithmetic.
 */
#include "halvane/src/lib/settlement/taxation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace halvane {
namespace {

// Rounds halves away from zero, so 12.5 becomes 13. NaN gives 0, and values beyond the integer
// range stop at its ends, because casting them would be undefined. The bound is 2^63, which a
// float holds exactly while the largest int64 is not representable, hence >= and not >.
std::int64_t to_money(float v) {
    const float r = std::round(v);
    if (std::isnan(r)) return 0;
    if (r >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

void collect_taxes(Settlement& s) {
    SettlementEconomy& e = s.economy;
    Accounts& acc = e.accounts;
    const Owner government = government_owner(s.id);
    const Institutions& inst = s.institutions;
    // The government's entry is looked up once: map entries stay put while
    // others are added, and none is removed until the income is cleared.
    const auto no_account = acc.balances.end();
    LedgerEntry treasury{acc.balances.find(government), acc.income.end()};
    auto credit_government = [&](std::int64_t amount) {
        if (treasury.balance == no_account) treasury = ledger_entry(acc, government);
        credit_entry(acc, treasury, amount, false);
    };
    // Takes what the payer has of the tax, from its balance entry (or
    // no_account without one), to the government.
    std::int64_t collected = 0;
    auto pay_tax = [&](OwnerMap<std::int64_t>::iterator account, std::int64_t tax) {
        std::int64_t pay = 0;
        if (account != no_account) {
            // A payer hands over at most its balance: owing 10 with 3 in hand pays 3. A zero or
            // negative balance pays nothing and is left untouched, and the unpaid rest is not
            // recorded.
            pay = std::min(std::max(account->second, std::int64_t{0}), tax);
            if (account->second > 0) {
                LedgerEntry entry{account, acc.income.end()};
                credit_entry(acc, entry, -pay, false);
            }
        }
        credit_government(pay);
        collected += pay;
    };
    if (inst.tax_base == TaxBase::Head) {
        for (const auto& [id, h] : s.population.households) {
            // Five per member times the rate: 3 members at 0.1 owe 1.5, rounded to 2. An empty
            // household owes nothing.
            const std::int64_t tax = to_money(static_cast<float>(h.members.size()) * inst.tax_rate * 5.0f);
            if (tax <= 0) continue;
            pay_tax(acc.balances.find(household_owner(id)), tax);
        }
    } else {
        std::vector<Owner> payers;
        if (inst.tax_base == TaxBase::Production) {
            // A set, so that an owner of several businesses is taxed once on its income and not
            // once per business.
            std::set<Owner, OwnerLess> owners;
            for (const auto& [id, b] : e.businesses)
                if (b.owner != government) owners.insert(b.owner);
            payers.assign(owners.begin(), owners.end());
        } else {
            for (const auto& [owner, balance] : acc.balances)
                if (owner != government) payers.push_back(owner);
        }
        for (const Owner& payer : payers) {
            // Both remaining tax bases charge recorded income; they differ only in who is listed
            // as a payer. With no income recorded nobody can owe anything.
            if (acc.income.empty()) break;
            auto v = acc.income.find(payer);
            if (v == acc.income.end() || v->second <= 0) continue;
            const std::int64_t tax = to_money(static_cast<float>(v->second) * inst.tax_rate);
            if (tax <= 0) continue;
            pay_tax(acc.balances.find(payer), tax);
        }
    }
    // Every owner with an account starts afresh; one walk of both maps in
    // their common order.
    {
        // The walk relies on both maps being ordered by owner_key. The account cursor only moves
        // forward, and income whose owner has no account stays recorded.
        auto account = acc.balances.begin();
        for (auto it = acc.income.begin(); it != acc.income.end();) {
            const std::uint32_t key = owner_key(it->first);
            while (account != acc.balances.end() && owner_key(account->first) < key) ++account;
            if (account != acc.balances.end() && owner_key(account->first) == key) {
                it = acc.income.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A redistribution rate above 1 makes the pool larger than what was collected, which is why it
    // is capped by the held balance below.
    const std::int64_t pool = to_money(static_cast<float>(collected) * inst.redistribution);
    if (pool > 0 && !s.population.households.empty()) {
        std::vector<std::pair<HouseholdId, std::int64_t>> list;
        list.reserve(s.population.households.size());
        for (const auto& [id, h] : s.population.households) list.emplace_back(id, balance_of(acc, household_owner(id)));
        // Poorest first; a stable sort keeps equal balances in household order, so the same
        // households are chosen on every run.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        // Half the households, rounded up: 5 gives 3 and 1 gives 1, so k is at least 1 for the
        // division below.
        const auto k = static_cast<std::int64_t>((list.size() + 1) / 2);
        // The government pays out no more than it holds.
        const std::int64_t held = std::max(balance_of(acc, government), std::int64_t{0});
        // The division drops the remainder, which stays with the government: 10 among 3 pays 3
        // each and keeps 1.
        const std::int64_t share = std::min(pool, held) / k;
        if (share > 0) {
            for (std::int64_t i = 0; i < k; ++i) credit_account(acc, household_owner(list[i].first), share, false);
            credit_account(acc, government, -k * share, false);
            e.public_spending += k * share;
        }
    }
    const auto citizens = static_cast<std::int64_t>(s.population.citizens.size());
    // The levy credits 1 per citizen and debits no account.
    if (inst.labor != LaborRegime::FreeWage && citizens > 0) {
        credit_account(acc, government, citizens, false);
        e.money_flows.labour_levy += citizens;
    }
    const std::int64_t cap = kPublicWorksPerCitizen * citizens;
    const auto gov = acc.balances.find(government);
    // Only what lies above the reserve can be spent. With 10 citizens the cap is 30, so a treasury
    // of 520 spends 20 and one of 2000 spends 30. The money leaves the treasury without being
    // credited to another account.
    const std::int64_t avail = gov == acc.balances.end() ? 0 : std::max(gov->second - kGovernmentReserve, std::int64_t{0});
    const std::int64_t spend = std::min(cap, avail);
    if (spend > 0) {
        credit_account(acc, government, -spend, false);
        e.public_spending += spend;
        e.money_flows.public_works += spend;
    }
}

}  // namespace halvane
