/*
 * Turns a grid coordinate into a description of one world cell, in two stages. The first reads the
 * quantised rasters, the region list and the sparse lake and river containers through one
 * row-major index. The second derives humidity from moisture, temperature and water, then matches
 * the biome rules against the result, so it depends on the first stage's output. The world is only
 * read; what gets written is the caller's sample.
 */
#include "corvale/src/world/cell_sample.hpp"

#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace corvale {

namespace {

// Lake and river keys are 32 bits wide, so a larger index must be turned away before the cast.
// Otherwise index 2^32 + 5 would find the water of cell 5.
constexpr std::uint64_t kCellIndexLimit = std::uint64_t{1} << 32;

// A NaN stays NaN.
float clamp_unit(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

bool tri_state_holds(const std::optional<bool>& condition, bool value) {
    return !condition.has_value() || *condition == value;
}

// Kept as a positive comparison because NaN compares false: !(value < *bound) would let a NaN
// pass.
bool at_least(const std::optional<float>& bound, float value) { return !bound.has_value() || value >= *bound; }
bool at_most(const std::optional<float>& bound, float value) { return !bound.has_value() || value <= *bound; }

float lake_depth_of(const GeneratedWorld& world, std::uint64_t i) {
    if (i >= kCellIndexLimit || world.lake_depth.empty()) return 0.0f;
    const auto it = world.lake_depth.find(static_cast<std::uint32_t>(i));
    return it == world.lake_depth.end() ? 0.0f : it->second;
}

bool river_at(const GeneratedWorld& world, std::uint64_t i) {
    if (i >= kCellIndexLimit || world.river_cells.empty()) return false;
    return world.river_cells.contains(static_cast<std::uint32_t>(i));
}

}  // namespace

bool biome_rule_holds(const BiomeRule& rule, const BiomeCellValues& cell) {
    return tri_state_holds(rule.land, cell.land) && tri_state_holds(rule.lake, cell.lake) &&
           tri_state_holds(rule.river, cell.river) && at_least(rule.elevation_min, cell.elevation) &&
           at_most(rule.elevation_max, cell.elevation) && at_least(rule.temperature_min, cell.temperature) &&
           at_most(rule.temperature_max, cell.temperature) && at_least(rule.humidity_min, cell.humidity) &&
           at_most(rule.humidity_max, cell.humidity) && at_most(rule.coast_distance_max, cell.coast_distance);
}

std::uint16_t classify_biome(const BiomeTable& table, const BiomeCellValues& cell) {
    // List order is priority. Where several rules hold the earliest definition wins, so reordering
    // the table can change biomes.
    for (std::size_t i = 0; i < table.defs.size(); ++i) {
        if (biome_rule_holds(table.defs[i].when, cell)) return static_cast<std::uint16_t>(i);
    }
    return table.fallback_biome;
}

float cell_humidity(const BiomeTable& table, float moisture, float temperature, bool river, float lake_depth,
                    std::uint32_t x, std::uint32_t y) {
    float m = moisture;
    if (river) m = m + table.river_humidity_bonus;
    if (lake_depth > 0.0f) m = m + table.lake_humidity_bonus;
    const float u = m + (temperature * table.aridity_temperature_weight + table.aridity_base);
    // The small floor keeps the divisor above zero, so no water with no demand gives 0 instead of
    // 0/0. It also stops a negative sum from flipping the sign of the quotient.
    float h = clamp_unit(m / platform::nan_max(u, 1.1920929e-7f));
    if (table.soil_mosaic_amplitude > 0.0f) {
        // The factor is 1 at h = 0.5 and 0 at h = 0 and h = 1, so the extremes stay put while the
        // middle moves most; h = 0.625 gives 0.9375.
        const float a = table.soil_mosaic_amplitude * ((h * 4.0f) * (1.0f - h));
        const double n = table.soil_mosaic_noise.sample_fractal(static_cast<double>(x), static_cast<double>(y),
                                                                1.0 / table.soil_mosaic_scale);
        h = clamp_unit(static_cast<float>(n / (table.soil_mosaic_norm * 0.2)) * a + h);
    }
    return h;
}

CellSample sample_stored_cell_values(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    return sample_stored_cell_values(world, x, y, kRiverInBlock | kLakeInBlock);
}

CellSample sample_stored_cell_values(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                                     std::uint8_t water_in_block) {
    CellSample s;
    if (x >= world.width || y >= world.height) {
        s.region = -1;
        s.biome = world.biome_table ? world.biome_table->edge_biome : 0;
        return s;
    }
    // Widened before multiplying: row 70000 of a world 70000 cells wide starts at 4.9 billion,
    // which would wrap in 32 bits.
    const std::uint64_t i = std::uint64_t{y} * world.width + x;
    const float land_value = dequantized_at(world.land_value, i);
    s.elevation = dequantized_at(world.elevation, i);
    s.moisture = dequantized_at(world.moisture, i);
    s.temperature = dequantized_at(world.temperature, i);
    s.coast_distance = dequantized_at(world.coast_distance, i);
    s.lake_depth = (water_in_block & kLakeInBlock) != 0 ? lake_depth_of(world, i) : 0.0f;
    s.river = (water_in_block & kRiverInBlock) != 0 && river_at(world, i);
    // A value exactly at the threshold is land. is_land_at makes the same comparison and has to
    // agree with this one.
    s.land = world.water_level_threshold <= land_value;
    if (i >= world.regions.size()) platform::fatal("world regions must hold width * height cells");
    s.region = world.regions[static_cast<std::size_t>(i)];
    // add_cell_climate dereferences the table without a check of its own and relies on this one
    // having run.
    if (!world.biome_table) platform::fatal("world has no biome table");
    return s;
}

void add_cell_climate(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y, CellSample& s) {
    // Keeps the edge biome set by the first stage, and returns before the dereference because an
    // outside cell may come from a world with no table.
    if (x >= world.width || y >= world.height) return;
    const BiomeTable& table = *world.biome_table;
    // Humidity must come before the biome, whose rules may bound it. The stored moisture is left
    // unchanged, so calling this again gives the same result.
    s.humidity = cell_humidity(table, s.moisture, s.temperature, s.river, s.lake_depth, x, y);
    s.biome = classify_biome(table, BiomeCellValues{
                                        .land = s.land,
                                        .lake = s.lake_depth > 0.0f,
                                        .river = s.river,
                                        .elevation = s.elevation,
                                        .temperature = s.temperature,
                                        .humidity = s.humidity,
                                        .coast_distance = s.coast_distance,
                                    });
}

CellSample sample_world_cell(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    CellSample s = sample_stored_cell_values(world, x, y);
    add_cell_climate(world, x, y, s);
    return s;
}

float lake_depth_at(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    // Column and row are checked separately because the index alone can't tell: in a grid 4 wide,
    // (4, 0) would land on (0, 1).
    if (x >= world.width || y >= world.height) return 0.0f;
    return lake_depth_of(world, std::uint64_t{y} * world.width + x);
}

bool is_land_at(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    if (x >= world.width || y >= world.height) return false;
    return dequantized_at(world.land_value, std::uint64_t{y} * world.width + x) >= world.water_level_threshold;
}

}  // namespace corvale
