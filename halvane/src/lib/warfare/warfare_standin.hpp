#pragma once
// STAND-IN for warfare until it lands: an empty state and a daily pass that
// changes nothing and draws nothing.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

struct WarfareState {
    friend bool operator==(const WarfareState&, const WarfareState&) = default;
};

inline void run_warfare(WarfareState& /*warfare*/, std::uint64_t /*today*/, std::vector<Settlement>& /*settlements*/,
                        DiplomacyState& /*diplomacy*/, const pellmark::DefinitionSet<pellmark::GoodDef>& /*goods*/,
                        const pellmark::DefinitionSet<pellmark::BusinessKindDef>& /*kinds*/,
                        const std::vector<Civilisation>& /*civilisations*/) {}

}  // namespace halvane
