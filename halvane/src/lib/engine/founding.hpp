#pragma once
// The first settlements: dealt round-robin to the human civilisations, each
// on a searched site with a random population. Draws from the engine
// generator only, in a fixed order.

#include <cstdint>

#include "halvane/src/lib/engine/engine.hpp"
#include "platform/error.hpp"

namespace halvane {

// Fails with "HalvaneEngine requires at least one human civilization" when
// no civilisation's species is exactly "human"; a settlement without a site
// is skipped with a warning.
platform::Status found_initial_settlements(HalvaneEngine& engine, std::uint64_t count);

}  // namespace halvane
