#pragma once
// STAND-IN for the step of the settlement's day that later work builds:
// business financing. It changes nothing and draws nothing, so the day
// update runs its full order.

#include <cstdint>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/economy/definition_sets.hpp"
#include "halvane/src/lib/settlement/settlement.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"
#include "platform/error.hpp"

namespace halvane {

inline void run_business_financing_standin(Settlement& /*settlement*/, std::uint64_t /*day*/,
                                           const GoodSet& /*goods*/, const BusinessKindSet& /*kinds*/,
                                           const NaturalSiteSurvey& /*survey*/) {}

}  // namespace halvane
