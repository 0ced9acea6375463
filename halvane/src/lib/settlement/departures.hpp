#pragma once
// The closing step of every batch of departures: what dissolved households
// leave behind goes to their heir household or the government, then housing
// is rebalanced when the population changed.

#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"

namespace halvane {

void purge_departed_citizens(Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

}  // namespace halvane
