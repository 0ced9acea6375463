#pragma once
// Poisson-disk region seeds with a spacing that varies per cell: denser
// cells accept neighbours closer by, and of two seeds the larger radius
// decides how close they may be.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/error.hpp"

namespace corvale {

inline constexpr const char* kNoRegionSeedMessage = "regions generation requires at least one seed";
// Random attempts in a row that may miss before the seed process ends.
inline constexpr std::uint32_t kMaxRandomSeedFailures = 4000;

struct SeedSpacing {
    float r0 = 1.0f;     // base spacing in cells
    float r_low = 1.0f;  // spacing at full density
    float r_min = 1.0f;  // smallest radius (at least 0.5)
    float r_max = 1.0f;  // largest radius
};

SeedSpacing seed_spacing(const RegionsSettings& settings, double world_span);

// Radius of a candidate whose raster cell has this density.
float seed_radius(const SeedSpacing& spacing, float density);

struct SeedPoint {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    friend bool operator==(const SeedPoint&, const SeedPoint&) = default;
};

struct DensitySeedInput {
    std::span<const std::uint8_t> eligible;  // 1 where a seed may go
    std::span<const float> density;          // 0..1 per cell
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SeedSpacing spacing;
    std::uint32_t samples_per_seed = 0;
    std::uint64_t seed = 0;
    // More accepted points than this fails the process.
    std::size_t max_seeds = 0;
};

// The accepted points in acceptance order. Fails with
// "regions generation requires at least one seed" when none is accepted and
// with "regions generation produced more than {max_seeds} seeds" when the
// process would accept more than max_seeds.
platform::Result<std::vector<SeedPoint>> place_density_seeds(const DensitySeedInput& input);

}  // namespace corvale
