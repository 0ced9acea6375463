#pragma once
// Wage payment under free wage labour: every worker's household is paid by
// the owner of the business where the worker is listed, the larger of half
// a worker's daily output value and, under private property, a floor that
// buys the household's food. Wages the owner cannot afford are skipped.

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/institutions.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "halvane/src/lib/population/population.hpp"

namespace halvane {

void pay_wages(SettlementEconomy& economy, const Population& population, const Institutions& institutions,
               const GoodSet& goods, const BusinessKindSet& kinds);

}  // namespace halvane
