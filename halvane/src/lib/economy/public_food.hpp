#pragma once
// Household food: every household takes its share of the common store's
// food, free during the first runs after founding and later partly bought;
// the government tops up the shortfall with food aid and its public
// reserve, and whatever is still missing accumulates as hunger.

#include <cstdint>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/institutions.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "halvane/src/lib/population/population.hpp"
#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

// The settlement's free-food clock: runs of free food left, and whether the
// common store has had its one-time seed of food.
struct FoodReserveClock {
    std::uint16_t& reserve_days;
    bool& reserve_seeded;
};

// Nothing at all (not even the countdown) without a good "food".
void supply_household_food(SettlementEconomy& economy, FoodReserveClock clock, const Population& population,
                           const Institutions& institutions, SettlementId settlement, const GoodSet& goods);

}  // namespace halvane
