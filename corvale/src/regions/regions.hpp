#pragma once
// The regions stage: region seeds scattered over dry land, closer together
// where the terrain is rugged or rivers are large, then grown all at once by
// cheapest travel so every cell joins the region it reaches most cheaply.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// Region id of a cell no region reached.
inline constexpr std::uint16_t kNoRegion = 65535;
// Travel distance of a cell never reached (the largest finite f32).
inline constexpr float kUnreachedTravelDistance = 3.4028235e38f;
// The world keeps region ids as i16, so larger ids would read as negative.
inline constexpr std::size_t kMaxRegionSeeds = 32767;

struct RegionSeed {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const RegionSeed&, const RegionSeed&) = default;
};

struct RegionCentroid {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const RegionCentroid&, const RegionCentroid&) = default;
};

struct RegionsOutput {
    // Region of each cell (index of its seed), row-major; kNoRegion = none.
    platform::Raster<std::uint16_t> region_ids;
    // Seed cell of each region in acceptance order; region id = index.
    std::vector<RegionSeed> seeds;
    // Accumulated travel cost from the cell's seed.
    platform::Raster<float> travel_distance;
    // Mean cell centre of each region's cells; (0, 0) for an empty region.
    std::vector<RegionCentroid> region_centroids;
    // triangulate() of the seed cells in seed order.
    std::vector<DiagramEdge> diagram;
    // Per-cell cost of crossing a cell.
    platform::Raster<float> travel_cost;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const RegionsOutput&, const RegionsOutput&) = default;
};

struct RegionsInput {
    RegionsSettings settings;
    // elevation, flow and lake_depth are read; width and height are the grid.
    HydrologyOutput hydrology;
    TemperatureField temperature;
    // LandValueField::cell_values.
    platform::Raster<float> cell_values;
    StageContext context;
};

// Fails with "regions generation requires at least one seed" when no seed is
// placed, and with "regions generation produced more than 32767 seeds" when
// the seed process would place more than kMaxRegionSeeds. Settings that
// could make a travel step cost negative fail first, as
// check_travel_cost_settings says.
platform::Result<RegionsOutput> run_regions(RegionsInput input);

}  // namespace corvale
