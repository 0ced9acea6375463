/*
 * Displaces points by two samples of one fractal noise and undoes the displacement by iteration,
 * with both lengths scaled to the world span on construction.
 */
#include "corvale/src/noise/boundary_warp.hpp"

#include "corvale/src/settings/world_settings.hpp"
#include "platform/numeric.hpp"

namespace corvale {

std::pair<double, double> BoundaryWarp::boundary_warp_offset(double x, double y) const {
    if (warp_strength <= 0.0) return {0.0, 0.0};
    const double k = 1.0 / warp_scale;
    const double dx = warp_strength * warp_noise.sample_fractal(x, y, k);
    // Sampling the same noise at a shifted point keeps dy from simply repeating dx.
    const double dy = warp_strength * warp_noise.sample_fractal(x + 4096.0, y + 4096.0, k);
    return {dx, dy};
}

std::pair<double, double> BoundaryWarp::unwarp_point(double qx, double qy) const {
    auto [dx, dy] = boundary_warp_offset(qx, qy);
    // Solves p = q - offset(p), starting from the offset at q. Each pass re-evaluates the offset
    // at the current estimate, which converges when the offset changes more slowly than the
    // position.
    for (int i = 0; i < 9; ++i) {
        const auto next = boundary_warp_offset(qx - dx, qy - dy);
        dx = next.first;
        dy = next.second;
    }
    return {qx - dx, qy - dy};
}

platform::Result<BoundaryWarp> new_boundary_warp(std::uint64_t seed, const TectonicPlatesSettings& settings,
                                                 double world_span) {
    // Checked before set_octaves, which reserves one table entry per octave.
    if (settings.boundary_warp_octaves > kMaxBoundaryWarpOctaves) {
        return platform::fail("boundary warp octaves must be at most 16");
    }
    BoundaryWarp warp;
    warp.warp_noise = new_perlin_noise(seed);
    warp.warp_noise.set_lacunarity(settings.boundary_warp_lacunarity);
    warp.warp_noise.set_persistence(settings.boundary_warp_persistence);
    warp.warp_noise.set_octaves(settings.boundary_warp_octaves);
    // A NaN or tiny product becomes 1, so 1 / warp_scale stays finite.
    warp.warp_scale = platform::nan_max(world_span * settings.boundary_warp_scale, 1.0);
    warp.warp_strength = world_span * settings.boundary_warp_strength;
    return warp;
}

}  // namespace corvale
