/*
 * Reads a settlement's population, economy and layout and fills one flat summary from them.
 * household_tallies walks the households for housing and money and the hunger map for hunger;
 * summarize_settlement calls it, moves the balances out, sorts them and derives the debt figures
 * from the list. A missing stock, account or housing entry reads as zero, whereas a good without a
 * price is left out of the price map.
 */
#include "halvane/src/lib/settlement/summary.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "halvane/src/lib/settlement/household_housing.hpp"
#include "halvane/src/lib/settlement/military_strength.hpp"
#include "platform/error.hpp"

namespace halvane {

// Hunger is counted from its own map, not through the households, so an entry counts even when its
// household is not in the population.
HouseholdTallies household_tallies(const Settlement& settlement,
                                   const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    const Population& people = settlement.population;
    const SettlementEconomy& economy = settlement.economy;
    HouseholdTallies t;
    const IdMap<HouseholdId, std::uint16_t> capacity = compute_housing_capacity(economy.businesses, kinds);
    t.balances.reserve(people.households.size());
    for (const auto& [id, household] : people.households) {
        const std::uint64_t m = household.members.size();
        const auto found = capacity.find(id);
        // No capacity entry means 0 places. With 5 members and 3 places, 3 are housed and 2
        // unhoused; an empty household has m = 0, which never exceeds c, so it counts as housed.
        const std::uint64_t c = found == capacity.end() ? 0 : found->second;
        t.people_housed += std::min(m, c);
        if (m > c) {
            t.people_unhoused += m - c;
            ++t.short_housed_households;
        } else {
            ++t.housed_households;
        }
        const auto entry = economy.accounts.balances.find(household_owner(id));
        const bool has_entry = entry != economy.accounts.balances.end();
        const std::int64_t balance = has_entry ? entry->second : 0;
        // One balance goes in per household, with or without an account, so the list keeps the
        // length and order of the household map.
        t.balances.push_back(balance);
        if (!has_entry || balance < 3) ++t.poor_households;
    }
    for (const auto& [id, hunger] : economy.hunger) {
        if (hunger >= 7.0f) ++t.hungry_households;
    }
    return t;
}

SettlementSummary summarize_settlement(const Settlement& settlement, std::uint64_t day,
                                       const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                                       const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    const Population& people = settlement.population;
    const SettlementEconomy& economy = settlement.economy;
    SettlementSummary s;

    s.population = people.citizens.size();
    s.adults = count_adults(people);
    s.children = s.population - s.adults;
    s.households = people.households.size();
    // A job whose citizen is no longer in the population is not counted.
    s.employed = static_cast<std::uint64_t>(
        std::ranges::count_if(economy.jobs, [&](const auto& job) { return people.citizens.contains(job.first); }));

    for (const auto& [id, business] : economy.businesses) {
        // This check has to come before the kind is used as an index on the next line.
        if (business.kind >= kinds.size()) platform::fatal("business kind position outside the business kinds");
        ++s.businesses_by_kind[kinds[business.kind].id];
        // Ruin is tested first, so a ruined business that also has construction state counts as
        // damaged and not as in construction. Each business lands in exactly one of the three
        // counts.
        if (business.ruined) {
            ++s.damaged_businesses;
        } else if (!business.construction) {
            ++s.operational_businesses;
        } else {
            ++s.businesses_in_construction;
        }
    }

    for (std::uint64_t g = 0; g < goods.size(); ++g) {
        const auto stock = economy.stocks.find(g);
        // Every good gets a stock entry, 0 when none is held. The map is keyed by name, so of two
        // goods sharing a name the later position overwrites the earlier.
        s.stock_by_good[goods[g].name] = stock == economy.stocks.end() ? 0.0f : stock->second;
        if (const auto price = economy.prices.find(g); price != economy.prices.end()) {
            s.price_by_good[goods[g].name] = price->second;
        }
    }

    const MilitaryStrength military = military_strength(settlement, goods, kinds);
    s.equipment = military.equipment;
    s.strength = military.strength;
    s.army_reserve = military.reserve;
    s.trained_force = military.guards;

    HouseholdTallies tallies = household_tallies(settlement, kinds);
    s.housed_households = tallies.housed_households;
    s.short_housed_households = tallies.short_housed_households;
    s.people_housed = tallies.people_housed;
    s.people_unhoused = tallies.people_unhoused;
    s.poor_households = tallies.poor_households;
    s.hungry_households = tallies.hungry_households;
    s.household_balances = std::move(tallies.balances);
    std::ranges::sort(s.household_balances);
    for (const std::int64_t b : s.household_balances) {
        if (b >= 0) continue;
        // Subtracting a negative balance adds its size: -20 and -3 give a debt of 23.
        s.household_debt -= b;
        ++s.indebted_households;
    }

    for (const auto& [id, business] : economy.businesses) {
        ++s.businesses_by_owner_kind[std::string(owner_kind_name(business.owner))];
    }

    s.treasury = balance_of(economy.accounts, government_owner(settlement.id));

    // Sums start from -0, the identity of addition: an empty one stays -0.
    float deficit = -0.0f;
    // Every shortfall enters the sum, but only those above zero count as a household short of
    // food.
    for (const auto& [id, shortfall] : economy.food_shortfall) {
        deficit += shortfall;
        if (shortfall > 0.0f) ++s.short_of_food_households;
    }
    s.food_deficit = deficit;
    for (const auto& [id, hunger] : economy.hunger) {
        // A NaN compares false and is passed over; starting from 0, the maximum cannot go
        // negative.
        if (hunger > s.worst_hunger) s.worst_hunger = hunger;
    }

    s.public_spending = economy.public_spending;
    s.land_sales = economy.land_sales;
    s.active_loans = economy.loans.size();
    // Outstanding amounts are added with their sign, so 120 and -20 sum to 100.
    for (const auto& [key, loan] : economy.loans) s.loan_principal += loan.outstanding;

    double land = -0.0;
    for (const auto& [id, parcel] : settlement.layout.parcels) land += polygon_area(parcel.outline);
    s.developed_land = land;
    s.cleared_ground = settlement.layout.cleared_footprints.size();

    s.settlement = settlement.id;
    s.day = day;
    s.culture = settlement.culture;
    s.institutions = settlement.institutions;
    s.colonisation = settlement.colonisation;
    s.displaced = settlement.displaced;
    return s;
}

}  // namespace halvane
