#pragma once
// A hand-made hydrology input for tests and benchmarks that need a terrain
// without running the stages before hydrology.

#include <cstdint>

#include "corvale/src/hydrology/hydrology.hpp"

namespace corvale::testing {

// The hydrology settings of the built-in document that the island is tuned for.
HydrologySettings hydrology_test_settings();

// An island with a ridge, a valley, a steep spike and a small listed inland
// lake, on a grid of side n; world_span 1200 gives the default working values.
HydrologyInput hydrology_island(std::uint32_t n);

}  // namespace corvale::testing
