/*
 * Gives the views the generator's boundary warp, or one that moves nothing when the settings are
 * refused.
 */
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"

#include <utility>

namespace corvale::viewer {

BoundaryWarp plate_view_warp(std::uint64_t seed, const TectonicPlatesSettings& settings, double span) {
    auto warp = new_boundary_warp(seed, settings, span);
    if (!warp) return straight_boundary_warp();
    return std::move(*warp);
}

BoundaryWarp straight_boundary_warp() {
    BoundaryWarp warp;
    warp.warp_noise = new_perlin_noise(0);
    warp.warp_noise.set_lacunarity(2.0);
    warp.warp_noise.set_persistence(0.5);
    warp.warp_noise.set_octaves(3);
    warp.warp_scale = 1.0;
    // Strength 0 is what keeps lines straight, whatever the noise set up above returns.
    warp.warp_strength = 0.0;
    return warp;
}

}  // namespace corvale::viewer
