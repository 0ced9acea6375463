#pragma once
// STAND-IN for colonisation until it lands: an empty state and a daily pass
// that changes nothing (its own generator, seeded by colonisation_day_seed,
// comes with the real pass).

#include <cstdint>
#include <vector>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/diplomacy/civilisation.hpp"
#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

struct ColonisationState {
    friend bool operator==(const ColonisationState&, const ColonisationState&) = default;
};

inline void run_colonization(ColonisationState& /*colonisation*/, std::uint64_t /*today*/,
                             std::vector<Settlement>& /*settlements*/, std::vector<Civilisation>& /*civilisations*/,
                             DiplomacyState& /*diplomacy*/, const corvale::GeneratedWorld& /*world*/,
                             const pellmark::DefinitionSet<pellmark::GoodDef>& /*goods*/,
                             const pellmark::DefinitionSet<pellmark::BusinessKindDef>& /*kinds*/,
                             std::uint64_t /*seed*/) {}

}  // namespace halvane
