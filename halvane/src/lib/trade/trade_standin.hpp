#pragma once
// STAND-IN for trade between settlements until it lands: an empty state and
// a daily pass that changes nothing.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

struct TradeState {
    friend bool operator==(const TradeState&, const TradeState&) = default;
};

inline void run_trade(std::vector<Settlement>& /*settlements*/, const DiplomacyState& /*diplomacy*/,
                      const pellmark::DefinitionSet<pellmark::GoodDef>& /*goods*/,
                      const pellmark::DefinitionSet<pellmark::BusinessKindDef>& /*kinds*/, TradeState& /*trade*/,
                      std::uint64_t /*today*/) {}

}  // namespace halvane
