#pragma once
// The daily market of a settlement's common store: spoilage, the day's
// demand, producer sales up to the stock targets, prices, input purchases,
// the smoothed shortages, the citizens' consumption and the surplus sale.
// Goods bought into the store are paid with new money; money paid for goods
// taken out of it leaves the economy (both recorded in `money_flows`).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/economy/institutions.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

// Weight of a new observation in the shortage averages: 1 - 0.95 in single
// precision (0.050000012).
inline constexpr float kShortageKeep = 0.95f;
inline constexpr float kShortageWeight = 1.0f - kShortageKeep;

// A person's daily food, in units of "food".
inline constexpr float kFoodPerPerson = 0.25f;

// The fraction of a good lost to spoilage per market run.
float spoilage_rate(std::string_view good_id);

// The stock the common store aims for: days of demand by category, with a floor.
float stock_target(const pellmark::GoodDef& good, float daily_demand);

// The good's entry in `prices`, or its base price.
float current_price(const SettlementEconomy& economy, const GoodSet& goods, std::size_t good);

void run_market(SettlementEconomy& economy, std::size_t citizens, const Institutions& institutions,
                SettlementId settlement, const GoodSet& goods, const BusinessKindSet& kinds);

}  // namespace halvane
