#pragma once
// The two definition sets the simulation reads: goods and business kinds.
// A good's position in its set is the good index that keys every stock,
// price and shortage map; a kind's position is a business's `kind`.

#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane {

using GoodSet = pellmark::DefinitionSet<pellmark::GoodDef>;
using BusinessKindSet = pellmark::DefinitionSet<pellmark::BusinessKindDef>;

}  // namespace halvane
