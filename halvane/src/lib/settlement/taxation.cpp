#include "halvane/src/lib/settlement/taxation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace halvane {
namespace {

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
    std::vector<Owner> payers;
    switch (inst.tax_base) {
        case TaxBase::Head:
            for (const auto& [id, h] : s.population.households) payers.push_back(household_owner(id));
            break;
        case TaxBase::Production: {
            std::set<Owner, OwnerLess> owners;
            for (const auto& [id, b] : e.businesses)
                if (b.owner != government) owners.insert(b.owner);
            payers.assign(owners.begin(), owners.end());
            break;
        }
        case TaxBase::Income:
            for (const auto& [owner, balance] : acc.balances)
                if (owner != government) payers.push_back(owner);
            break;
    }
    std::int64_t collected = 0;
    for (const Owner& payer : payers) {
        std::int64_t tax = 0;
        if (inst.tax_base == TaxBase::Head) {
            auto h = s.population.households.find(std::get<0>(payer));
            const float m = h == s.population.households.end() ? 0.0f : static_cast<float>(h->second.members.size());
            tax = to_money(m * inst.tax_rate * 5.0f);
        } else {
            if (acc.income.empty()) break;
            auto v = acc.income.find(payer);
            if (v == acc.income.end() || v->second <= 0) continue;
            tax = to_money(static_cast<float>(v->second) * inst.tax_rate);
        }
        if (tax <= 0) continue;
        std::int64_t pay = 0;
        if (auto b = acc.balances.find(payer); b != acc.balances.end()) {
            pay = std::min(std::max(b->second, std::int64_t{0}), tax);
            if (b->second > 0) credit_account(acc, payer, -pay, false);
        }
        credit_account(acc, government, pay, false);
        collected += pay;
    }
    for (const auto& [owner, balance] : acc.balances) acc.income.erase(owner);

    const std::int64_t pool = to_money(static_cast<float>(collected) * inst.redistribution);
    if (pool > 0 && !s.population.households.empty()) {
        std::vector<std::pair<HouseholdId, std::int64_t>> list;
        for (const auto& [id, h] : s.population.households) list.emplace_back(id, balance_of(acc, household_owner(id)));
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        const auto k = static_cast<std::int64_t>((list.size() + 1) / 2);
        // The government pays out no more than it holds.
        const std::int64_t held = std::max(balance_of(acc, government), std::int64_t{0});
        const std::int64_t share = std::min(pool, held) / k;
        if (share > 0) {
            for (std::int64_t i = 0; i < k; ++i) credit_account(acc, household_owner(list[i].first), share, false);
            credit_account(acc, government, -k * share, false);
            e.public_spending += k * share;
        }
    }
    const auto citizens = static_cast<std::int64_t>(s.population.citizens.size());
    if (inst.labor != LaborRegime::FreeWage && citizens > 0) {
        credit_account(acc, government, citizens, false);
        e.money_flows.labour_levy += citizens;
    }
    const std::int64_t cap = kPublicWorksPerCitizen * citizens;
    const auto gov = acc.balances.find(government);
    const std::int64_t avail = gov == acc.balances.end() ? 0 : std::max(gov->second - kGovernmentReserve, std::int64_t{0});
    const std::int64_t spend = std::min(cap, avail);
    if (spend > 0) {
        credit_account(acc, government, -spend, false);
        e.public_spending += spend;
        e.money_flows.public_works += spend;
    }
}

}  // namespace halvane
