#pragma once
// One simulated day of one settlement: the fixed order of its daily
// systems, each behind its cadence or gate, framed by the one-time starting
// stock and the closing removal bookkeeping. Runs on the settlement alone;
// errors of steps are logged and the day goes on.
//
// Cadence fields by step: employment `employment.cadence`, production
// `production_cadence`, the daily market `consumption_cadence`, the bank
// `bank_cadence`, household food `market_cadence`, construction and
// financing `construction.cadence`, the city layout `layout_cadence`,
// taxation `taxation_cadence`, demography `demography.cadence`.

#include <cstdint>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"

namespace halvane {

// Step 0: every good with a starting stock above 0 gets exactly that stock
// in the common store, once per settlement.
void give_starting_stock(Settlement& settlement, const GoodSet& goods);

// `ahead`, when given, holds words of rng's stream worked out elsewhere
// (see run_demography).
void settlement_day_update(Settlement& settlement, std::uint64_t day, SimRng& rng, const GoodSet& goods,
                           const BusinessKindSet& kinds, const corvale::GeneratedWorld& world,
                           const StreamAhead* ahead = nullptr);

}  // namespace halvane
