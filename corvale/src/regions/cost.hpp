#pragma once
// Per-cell rasters of the regions stage: the cost of crossing a cell and the
// seed density that tightens the seed spacing on rugged or river terrain.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// Read-only views of the rasters the stage works from; every raster but
// cell_values holds width * height values.
struct RegionTerrain {
    std::span<const float> elevation;    // eroded elevation
    std::span<const float> flow;         // accumulated flow
    std::span<const float> lake_depth;   // > 0 on lake cells
    std::span<const float> temperature;  // 0..1
    std::span<const float> cell_values;  // land value; 0 beyond its end
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float water_level_threshold = 0.5f;
};

// Land value at or above the water level (a NaN value is not land).
inline bool region_land(const RegionTerrain& t, std::size_t i) {
    const float v = i < t.cell_values.size() ? t.cell_values[i] : 0.0f;
    return t.water_level_threshold <= v;
}
inline bool region_lake(const RegionTerrain& t, std::size_t i) {
    return i < t.lake_depth.size() && t.lake_depth[i] > 0.0f;
}

// 0.5 * hypot of the central differences; a neighbour outside the grid is
// replaced by the cell itself.
float region_gradient(const RegionTerrain& t, std::uint32_t x, std::uint32_t y);

// Normalisers taken over land cells only (NaN values skipped).
struct RegionNormalisers {
    float e_min = 0.0f;               // cost elevation minimum
    float e_range = 1.0f;             // cost elevation range
    float flow_norm = 1.0f;           // ln(max land flow + 1), floored
    float density_slope_norm = 1.0f;  // land elevation range without floor
    float slope_scale = 1.0f;         // 1000 / world_span
};

RegionNormalisers region_normalisers(const RegionTerrain& t, double world_span);

// Fails, naming the settings, when some cell could cost less than 0 to
// cross: cheapest travel never settles on a negative step cost. Land costs
// at least 1 plus every negative weight (each term's factor is at most 1).
platform::Status check_travel_cost_settings(const RegionsSettings& s);

// Crossing cost of every cell: water_cost_multiplier on water and lakes,
// at least 1 on land.
platform::Raster<float> travel_cost_raster(const RegionTerrain& t, const RegionsSettings& s,
                                           const RegionNormalisers& n);

// Seed density in 0..1 of every cell, from slope and river flow.
platform::Raster<float> seed_density_raster(const RegionTerrain& t, const RegionsSettings& s,
                                            const RegionNormalisers& n);

// 1 on cells that may hold a seed: land and not lake.
platform::Raster<std::uint8_t> seed_eligibility_raster(const RegionTerrain& t);

}  // namespace corvale
