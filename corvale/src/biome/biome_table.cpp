/*
 * Validates biome settings and compiles them into a table whose biomes are addressed by index. The
 * id map is filled first because the special biomes are looked up in it; then the mosaic values
 * and world scale are checked, and the first failure is returned. Definitions, noise and derived
 * constants are filled in only once every check has passed.
 */
#include "corvale/src/biome/biome_table.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace corvale {

namespace {

// Keeps the soil mosaic independent of the other noises of the same seed.
constexpr std::uint64_t kSoilMosaicSeedSalt = 0x50115a1c7e2b9046ull;
constexpr std::uint64_t kMaxSoilMosaicOctaves = 16;

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// Ids match exactly, including case and spaces. The context names the setting, so an unknown id
// reports which field used it.
platform::Result<std::uint16_t> resolve(const BiomeTable& table, const std::string& id, const char* field) {
    const auto it = table.biome_index.find(id);
    if (it == table.biome_index.end())
        return platform::fail(platform::Error(fmt::format("biome id `{}` is not defined", id))
                                  .context(fmt::format("resolving {}", field)));
    return it->second;
}

}  // namespace

platform::Result<BiomeTable> build_biome_table(const BiomeSettings& settings, std::uint64_t seed,
                                               double world_scale) {
    if (settings.defs.empty()) return platform::fail("biome settings must define at least one biome");
    // Indices are 16 bits; more definitions would wrap onto earlier ones.
    if (settings.defs.size() > kMaxBiomeCount)
        return platform::fail(fmt::format("biome settings must define at most {} biomes", kMaxBiomeCount));

    BiomeTable table;
    table.biome_index.reserve(settings.defs.size());
    for (std::size_t i = 0; i < settings.defs.size(); ++i) {
        const std::string& id = settings.defs[i].id;
        // emplace leaves an existing key alone and returns false, which exposes the duplicate. The
        // cast loses nothing, as the count check keeps i at 65535 or below.
        if (!table.biome_index.emplace(id, static_cast<std::uint16_t>(i)).second)
            return platform::fail(fmt::format("duplicate biome id `{}`", id));
    }
    auto edge = resolve(table, settings.edge_biome, "edge_biome");
    if (!edge) return platform::fail(std::move(edge.error()));
    auto fallback = resolve(table, settings.fallback_biome, "fallback_biome");
    if (!fallback) return platform::fail(std::move(fallback.error()));

    const SoilMosaicSettings& mosaic = settings.soil_mosaic;
    if (!finite_positive(mosaic.scale)) return platform::fail("soil mosaic scale must be finite and positive");
    if (!finite_positive(mosaic.lacunarity))
        return platform::fail("soil mosaic lacunarity must be finite and positive");
    // Negating the range test also rejects NaN, for which both comparisons are false.
    if (!(mosaic.persistence >= 0.0 && mosaic.persistence <= 1.0))
        return platform::fail("soil mosaic persistence must be in [0, 1]");
    if (mosaic.octaves > kMaxSoilMosaicOctaves) return platform::fail("soil mosaic octaves must be at most 16");
    if (!(std::isfinite(mosaic.amplitude) && mosaic.amplitude >= 0.0f))
        return platform::fail("soil mosaic amplitude must be finite and non-negative");
    if (!finite_positive(world_scale)) return platform::fail("biome world scale must be finite and positive");

    // Order is kept, so the indices in biome_index address this copy too.
    table.defs = settings.defs;

    double norm = -0.0;
    // Zero octaves still count one term, giving a norm of 1. Three octaves at persistence 0.5 give
    // 1 + 0.5 + 0.25 = 1.75.
    const std::uint64_t terms = mosaic.octaves > 0 ? mosaic.octaves : 1;
    for (std::uint64_t i = 0; i < terms; ++i) norm = norm + integer_power(mosaic.persistence, i);
    table.soil_mosaic_norm = norm > 0x1p-52 ? norm : 0x1p-52;

    table.soil_mosaic_noise = new_perlin_noise(seed ^ kSoilMosaicSeedSalt);
    table.soil_mosaic_noise.set_octaves(mosaic.octaves);
    table.soil_mosaic_noise.set_lacunarity(mosaic.lacunarity);
    table.soil_mosaic_noise.set_persistence(mosaic.persistence);

    // A mosaic scale of 20 at world scale 16000 becomes 20 * 16000 / 1000 = 320 cells.
    table.soil_mosaic_scale = mosaic.scale * world_scale / 1000.0;
    table.aridity_base = settings.aridity_base;
    table.aridity_temperature_weight = settings.aridity_temperature_weight;
    table.river_humidity_bonus = settings.river_humidity_bonus;
    table.lake_humidity_bonus = settings.lake_humidity_bonus;
    table.soil_mosaic_amplitude = mosaic.amplitude;
    table.edge_biome = *edge;
    table.fallback_biome = *fallback;
    return table;
}

}  // namespace corvale
