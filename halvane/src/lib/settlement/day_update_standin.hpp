#pragma once
// STAND-IN for the settlement's daily update (employment, production,
// markets, construction, layout, taxation, demography) until it lands: it
// changes nothing and draws nothing. Called by the day loop for every
// settlement, in parallel, with that settlement's generator for the day.

#include <cstdint>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

inline void settlement_day_update(Settlement& /*settlement*/, std::uint64_t /*day*/, SimRng& /*rng*/,
                                  const pellmark::DefinitionSet<pellmark::GoodDef>& /*goods*/,
                                  const pellmark::DefinitionSet<pellmark::BusinessKindDef>& /*kinds*/,
                                  const corvale::GeneratedWorld& /*world*/) {}

}  // namespace halvane
