#pragma once
// The compiled biome section: definitions in priority order, an id-to-index
// map, the special biomes as indices, the humidity constants and the seeded
// soil-mosaic noise, so cell classification does no string handling.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "platform/error.hpp"

namespace corvale {

// Biome indices are u16.
inline constexpr std::size_t kMaxBiomeCount = 65536;

struct BiomeTable {
    std::vector<BiomeDef> defs;  // index = biome index
    FractalPerlin soil_mosaic_noise;
    std::unordered_map<std::string, std::uint16_t> biome_index;
    double soil_mosaic_scale = 0.0;  // noise wavelength in grid cells
    double soil_mosaic_norm = 1.0;   // sum of the octave amplitudes
    float aridity_base = 0.0f;
    float aridity_temperature_weight = 0.0f;
    float river_humidity_bonus = 0.0f;
    float lake_humidity_bonus = 0.0f;
    float soil_mosaic_amplitude = 0.0f;
    std::uint16_t edge_biome = 0;
    std::uint16_t fallback_biome = 0;
};

// Validates and compiles the biome settings. world_scale converts the soil
// mosaic's scale into cells of the grid the table is sampled on.
platform::Result<BiomeTable> build_biome_table(const BiomeSettings& settings, std::uint64_t seed,
                                               double world_scale);

}  // namespace corvale
