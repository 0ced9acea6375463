#pragma once
// The two-axis displacement that bends the tectonic plate boundaries, and
// its approximate inverse. Read-only once built.

#include <cstdint>
#include <utility>

#include "corvale/src/noise/perlin.hpp"
#include "platform/error.hpp"

namespace corvale {

struct TectonicPlatesSettings;

// Octave counts above this are refused, as for the other noise users: the
// table holds one entry per octave and every cell pays one sample per entry
// and axis.
inline constexpr std::uint64_t kMaxBoundaryWarpOctaves = 16;

struct BoundaryWarp {
    FractalPerlin warp_noise;
    // Feature size of the warp in generation-grid cells, at least 1.
    double warp_scale = 1.0;
    // Displacement in cells per unit of noise; 0 or less: no displacement.
    double warp_strength = 0.0;

    // (dx, dy) at (x, y); the warped position of p is p + offset(p).
    std::pair<double, double> boundary_warp_offset(double x, double y) const;
    // The point p whose warped position is q, by ten fixed-point steps.
    std::pair<double, double> unwarp_point(double qx, double qy) const;

    friend bool operator==(const BoundaryWarp&, const BoundaryWarp&) = default;
};

// Noise of the seed with the settings' warp lacunarity, persistence and
// octaves; warp_scale = max(world_span * boundary_warp_scale, 1) and
// warp_strength = world_span * boundary_warp_strength. Fails with
// "boundary warp octaves must be at most 16" for a larger octave count.
platform::Result<BoundaryWarp> new_boundary_warp(std::uint64_t seed, const TectonicPlatesSettings& settings,
                                                 double world_span);

}  // namespace corvale
