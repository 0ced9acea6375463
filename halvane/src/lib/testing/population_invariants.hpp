#pragma once
// The invariants that a settlement's people and their records keep at the
// end of every day update, for long runs in the tests.

#include <string>

#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"

namespace halvane::testing {

// Empty when they hold; else the first few faults, one a line: every
// citizen in exactly one household (its own), spouses married to each
// other and of both sexes, parents older than their children, no account,
// hunger or residence of a household that is gone, and a housing cache
// that matches the buildings whenever it is marked current.
std::string population_faults(const Settlement& settlement, const BusinessKindSet& kinds);

}  // namespace halvane::testing
