#pragma once
// How many businesses of a kind a settlement's culture and size call for,
// and whether its own working businesses can make food. Pure functions.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/definition_terms.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

// base_desire plus each affinity's value times its weight, clamped to
// [0, 1] and scaled by the population: 0 below `min_population` (or with no
// positive population per instance), else one business plus one per
// `population_per_instance` beyond it. Affinity names are checked when the
// kinds are loaded; an unknown one counts 0 here.
std::uint64_t development_desire(const pellmark::DevelopmentRule& rule, std::uint64_t population,
                                 const pellmark::Culture& culture);

// True when the goods set has "food" and an operating business makes it
// from inputs that are themselves producible the same way.
bool food_producible(const BusinessKindSet& kinds, const GoodSet& goods, const SettlementEconomy& economy);
// The same on the definitions' terms.
bool food_producible(const DefinitionTerms& terms, const SettlementEconomy& economy);

// Whether an operating business makes good `good` with every input
// producible in turn. `path` holds the goods of the current chain: a good
// already on it is a cycle and does not count. `path` is left as given.
bool good_producible(std::uint64_t good, const BusinessKindSet& kinds, const GoodSet& goods,
                     const SettlementEconomy& economy, std::vector<std::uint64_t>& path);

}  // namespace halvane
