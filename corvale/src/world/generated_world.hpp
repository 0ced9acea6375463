#pragma once
// The finished world: quantised rasters at the requested size, region ids,
// the geology map and resource registry, rivers and lakes, the biome table
// and what a reader needs to add detail. Built once, never changed; callers
// share it read-only as std::shared_ptr<const GeneratedWorld>.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/water_blocks.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// World cells that carry a river.
using RiverCellSet = std::unordered_set<std::uint32_t>;
// World cells with standing water, with their depth in elevation units.
using LakeDepthMap = std::unordered_map<std::uint32_t, float>;

struct GeneratedWorld {
    QuantizedRasterU16 land_value;      // land where the value >= water_level_threshold
    QuantizedRasterU16 elevation;       // after erosion
    QuantizedRasterU8 moisture;
    QuantizedRasterU8 coast_distance;   // world cells to the nearest water, 0 on water
    QuantizedRasterU8 temperature;      // 0..1
    platform::Raster<std::int16_t> regions;  // -1 where no region reached the cell
    ResourcesOutput resources;          // geology on the generation grid
    RiverCellSet river_cells;
    LakeDepthMap lake_depth;
    std::uint64_t lake_depth_cells = 0;  // width * height of the source raster
    WaterBlocks water_blocks;           // built with river_cells and lake_depth; empty in a hand-made world
    std::shared_ptr<const BiomeTable> biome_table;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ReconstructionParams reconstruction;
    std::uint32_t generation_width = 0;
    std::uint32_t generation_height = 0;
    std::uint32_t chunk_size = 0;
    float water_level_threshold = 0.5f;
};

// Every index whose byte is exactly 1.
RiverCellSet river_set_from_mask(std::span<const std::uint8_t> mask);

struct LakeDepths {
    LakeDepthMap depths;      // every index whose value is not zero (NaN included)
    std::uint64_t cells = 0;  // the raster's length
};
LakeDepths lake_depth_map_from_raster(std::span<const float> depths);

// The water blocks of the river and lake rasters the two collections are
// built from (a river where the byte is 1, a lake where the depth is not
// zero), for a width x height world.
WaterBlocks water_blocks_from_rasters(std::span<const std::uint8_t> river_mask, std::span<const float> lake_depths,
                                      std::uint32_t width, std::uint32_t height);

// The water blocks of the world's collections, found by looking up every
// cell: the reference the built ones are checked against, and the blocks
// of a small hand-made world.
WaterBlocks look_up_water_blocks(const GeneratedWorld& world);

// Frees the world's rasters and collections and releases its references to
// the biome table and resource registry; the world is left empty.
void drop_generated_world(GeneratedWorld& world);

}  // namespace corvale
