#pragma once
// A settlement's military figures: its reserve of adults under arms, how well
// they are equipped, and the guards of its operational security businesses.

#include <cstdint>

#include "halvane/src/lib/settlement/settlement.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

struct MilitaryStrength {
    float equipment = 0.0f;
    float strength = 0.0f;
    std::uint16_t reserve = 0;
    std::uint16_t guards = 0;
    friend bool operator==(const MilitaryStrength&, const MilitaryStrength&) = default;
};

// Stops the program when a business's kind lies outside `kinds`. The guards
// saturate at 65535.
MilitaryStrength military_strength(const Settlement& settlement, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                                   const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

// A settlement's power to resist: the armed share of the reserve, the guards
// and their strength.
float defence_value(const MilitaryStrength& m);

}  // namespace halvane
