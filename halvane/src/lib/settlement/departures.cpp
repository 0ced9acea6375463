#include "halvane/src/lib/settlement/departures.hpp"

#include <cmath>
#include <utility>

#include "halvane/src/lib/settlement/housing_rebalance.hpp"

namespace halvane {
namespace {

void settle_dissolved(Settlement& settlement, const DissolvedHousehold& gone) {
    SettlementEconomy& economy = settlement.economy;
    const Owner departed = household_owner(gone.household);
    const Owner heir = gone.heir ? household_owner(*gone.heir) : government_owner(settlement.id);

    credit_account(economy.accounts, heir, close_account(economy.accounts, gone.household), false);
    for (auto& [id, business] : economy.businesses) {
        if (business.owner == departed) business.owner = heir;
        if (business.resident_household == gone.household) {
            business.resident_household = gone.heir;
            ++economy.buildings_revision;
        }
    }
    economy.food_shortfall.erase(gone.household);
    if (auto it = economy.hunger.find(gone.household); it != economy.hunger.end()) {
        const float removed = it->second;
        economy.hunger.erase(it);
        if (gone.heir) {
            float& kept = economy.hunger[*gone.heir];
            // A NaN inheritance leaves the heir's value as it was.
            if (removed > kept) kept = removed;
        }
    }
    for (auto& [key, loan] : economy.loans) {
        if (loan.lender == departed) loan.lender = heir;
        if (loan.borrower == departed) loan.borrower = heir;
    }
    // Land passes too, or its later sale or compensation would pay a
    // household that is gone.
    for (auto* owners : {&economy.parcel_owners, &economy.footprint_owners}) {
        for (auto& [id, owner] : *owners) {
            if (owner == departed) owner = heir;
        }
    }
}

}  // namespace

void purge_departed_citizens(Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    const std::vector<DissolvedHousehold> dissolved = std::exchange(settlement.population.dissolved_households, {});
    for (const DissolvedHousehold& gone : dissolved) settle_dissolved(settlement, gone);
    if (!settlement.population.changed) return;
    settlement.population.changed = false;
    rebalance_housing(settlement, kinds);
}

}  // namespace halvane
