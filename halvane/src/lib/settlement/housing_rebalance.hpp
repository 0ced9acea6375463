#pragma once
// Households give up the residential buildings they no longer need; vacant
// operating buildings go to their owner household when it lacks room, else
// to the household that lacks the most. Draws nothing.

#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"

namespace halvane {

void rebalance_housing(Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

}  // namespace halvane
