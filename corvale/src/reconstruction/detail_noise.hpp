#pragma once
// Detail for views finer than the generation grid: the land-value octaves the
// coarse grid cannot carry, and the hashed lattice value noises that
// evaluate them. Pure integer and float arithmetic on the world seed, so the
// same inputs give the same values everywhere.

#include <cstdint>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"

namespace corvale {

// What a reader needs to add detail noise to a world sampled finer than its
// generation grid.
struct ReconstructionParams {
    PerlinNoiseConfig noise;             // the land value settings' noise
    std::uint64_t seed = 0;              // the world seed
    double world_scale = 16000.0;        // zoom * 16000, for the target grid
    double noise_strength = 0.0;         // the land value settings' noise_strength
    float water_level_threshold = 0.5f;  // the settings' water level
    friend bool operator==(const ReconstructionParams&, const ReconstructionParams&) = default;
};

struct DetailOctave {
    std::uint64_t seed = 0;
    std::uint64_t period = 2;  // lattice spacing in target cells, at least 2
    float amplitude = 0.0f;
    friend bool operator==(const DetailOctave&, const DetailOctave&) = default;
};

// SplitMix64's output function.
std::uint64_t mix64(std::uint64_t z);

// The low 32 bits of mix64(seed ^ i * K1 ^ j * K2), wrapping products.
std::uint32_t lattice_hash(std::uint64_t seed, std::uint64_t i, std::uint64_t j);

// The land-value octaves finer than two source cells of a gw x gh grid,
// seen on a W x H target grid, finest last; `params.world_scale` refers to
// the target grid.
std::vector<DetailOctave> detail_octaves(std::uint32_t gw, std::uint32_t gh, std::uint32_t W, std::uint32_t H,
                                         const ReconstructionParams& params);

// Smooth lattice noise in [-1, 1] with corners every `period` cells (period
// at least 1), at a target cell.
float detail_value_noise(std::uint64_t seed, std::uint64_t period, std::uint32_t col, std::uint32_t row);
inline float detail_value_noise(const DetailOctave& octave, std::uint32_t col, std::uint32_t row) {
    return detail_value_noise(octave.seed, octave.period, col, row);
}

// The same kind of noise at a real point, unit lattice, in double precision.
double value_noise_2d(std::uint64_t seed, double x, double y);

// smoothstep(clamp(1 - |v - water_level| / 0.3, 0, 1)): detail only near the
// coast, fading out smoothly.
float detail_fade(float v, float water_level_threshold);

}  // namespace corvale
