#include "halvane/src/lib/settlement/departures.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "halvane/src/lib/settlement/housing_rebalance.hpp"

namespace halvane {
namespace {

// Who takes over from the households dissolved in one batch: an owner or a
// resident passes from each dissolved household to its heir in the order
// they were recorded, so one that inherits and then dissolves in the same
// batch passes it on again, as settling them one by one would.
class Successions {
public:
    Successions(std::span<const DissolvedHousehold> gone, SettlementId settlement)
        : gone_(gone), government_(government_owner(settlement)) {
        by_household_.reserve(gone.size());
        for (std::size_t k = 0; k < gone.size(); ++k) by_household_.emplace_back(gone[k].household, k);
        std::ranges::sort(by_household_);
    }
    Owner owner_after(Owner owner) const {
        std::size_t from = 0;
        while (owner.index() == 0) {
            const auto k = record_of(std::get<0>(owner), from);
            if (!k) break;
            owner = gone_[*k].heir ? household_owner(*gone_[*k].heir) : government_;
            from = *k + 1;
        }
        return owner;
    }
    // Counts each time the resident changes.
    std::optional<HouseholdId> resident_after(std::optional<HouseholdId> resident, std::uint64_t& changes) const {
        std::size_t from = 0;
        while (resident) {
            const auto k = record_of(*resident, from);
            if (!k) break;
            resident = gone_[*k].heir;
            ++changes;
            from = *k + 1;
        }
        return resident;
    }

private:
    // The first record from `from` on that dissolves the household.
    std::optional<std::size_t> record_of(HouseholdId household, std::size_t from) const {
        const auto it = std::ranges::lower_bound(by_household_, std::pair{household, from});
        if (it == by_household_.end() || it->first != household) return std::nullopt;
        return it->second;
    }

    std::span<const DissolvedHousehold> gone_;
    Owner government_;
    std::vector<std::pair<HouseholdId, std::size_t>> by_household_;  // sorted
};

// What needs no walk of the town's records: money, food records, hunger.
void settle_accounts(Settlement& settlement, const DissolvedHousehold& gone) {
    SettlementEconomy& economy = settlement.economy;
    const Owner heir = gone.heir ? household_owner(*gone.heir) : government_owner(settlement.id);
    credit_account(economy.accounts, heir, close_account(economy.accounts, gone.household), false);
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
}

// Businesses, loans and land change hands in one walk for the whole batch.
// Land passes too, or its later sale or compensation would pay a household
// that is gone.
void settle_holdings(Settlement& settlement, std::span<const DissolvedHousehold> gone) {
    SettlementEconomy& economy = settlement.economy;
    const Successions successions(gone, settlement.id);
    std::uint64_t changes = 0;
    for (auto& [id, business] : economy.businesses) {
        // Written only when it changes: most businesses keep both.
        if (const Owner owner = successions.owner_after(business.owner); owner != business.owner) business.owner = owner;
        if (business.resident_household) {
            const auto resident = successions.resident_after(business.resident_household, changes);
            if (resident != business.resident_household) business.resident_household = resident;
        }
    }
    economy.buildings_revision += changes;
    for (auto& [key, loan] : economy.loans) {
        loan.lender = successions.owner_after(loan.lender);
        loan.borrower = successions.owner_after(loan.borrower);
    }
    for (auto* owners : {&economy.parcel_owners, &economy.footprint_owners}) {
        for (auto& [id, owner] : *owners) owner = successions.owner_after(owner);
    }
}

}  // namespace

void purge_departed_citizens(Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    const std::vector<DissolvedHousehold> dissolved = std::exchange(settlement.population.dissolved_households, {});
    for (const DissolvedHousehold& gone : dissolved) settle_accounts(settlement, gone);
    if (!dissolved.empty()) settle_holdings(settlement, dissolved);
    if (!settlement.population.changed) return;
    settlement.population.changed = false;
    rebalance_housing(settlement, kinds);
}

}  // namespace halvane
