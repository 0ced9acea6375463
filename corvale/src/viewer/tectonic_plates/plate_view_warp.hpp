#pragma once
// The boundary warps the plate and region views draw their lines with.

#include <cstdint>

#include "corvale/src/noise/boundary_warp.hpp"
#include "corvale/src/settings/world_settings.hpp"

namespace corvale::viewer {

// The generator's warp of a plates output (corvale::new_boundary_warp with
// the seed and world span recorded with that output). Settings the
// generator refuses never produced a plates output, so they get the
// straight warp instead of an error.
BoundaryWarp plate_view_warp(std::uint64_t seed, const TectonicPlatesSettings& settings, double span);

// A warp of strength 0 (seed 0, lacunarity 2, persistence 0.5, 3 octaves,
// scale 1): lines stay straight.
BoundaryWarp straight_boundary_warp();

}  // namespace corvale::viewer
