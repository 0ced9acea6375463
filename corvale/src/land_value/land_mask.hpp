#pragma once
// The radial continent mask: 1 near the (noise-warped) centre, falling
// smoothly across a coastal band to 1 - strength.

#include <cstdint>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/settings/world_settings.hpp"

namespace corvale {

// The mask's factor in [0, 1] at cell (x, y) of a width x height grid; diag
// is sqrt(width * height). 1 when the mask is disabled. The world tool's
// preview calls this too.
double land_mask_factor(const LandMask& mask, std::uint64_t x, std::uint64_t y, std::uint64_t width,
                        std::uint64_t height, const FractalPerlin& noise, double diag);

}  // namespace corvale
