#pragma once
// Production: every operating business with workers turns inputs held in
// its own stock into its kind's output, limited by workers, land, inputs on
// hand and 14 days of unsold output. Moves no money; does not touch the
// common store.

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"

namespace halvane {

void run_production(SettlementEconomy& economy, const GoodSet& goods, const BusinessKindSet& kinds);

}  // namespace halvane
