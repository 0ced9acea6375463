/*
 * Turns river masks and lake-depth rasters into sparse collections keyed by row-major cell index,
 * and builds the water blocks that go with them. The blocks can be marked straight from the
 * rasters or by looking up each cell of a world's collections; both ways agree when the
 * collections came from the same rasters.
 */
#include "corvale/src/world/generated_world.hpp"

#include <cstddef>

namespace corvale {

RiverCellSet river_set_from_mask(std::span<const std::uint8_t> mask) {
    // Counting first lets the set reserve its buckets once, so the inserts below do not rehash.
    std::size_t count = 0;
    for (const std::uint8_t b : mask) count += b == 1 ? 1 : 0;
    RiverCellSet set;
    set.reserve(count);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == 1) set.insert(static_cast<std::uint32_t>(i));
    }
    return set;
}

LakeDepths lake_depth_map_from_raster(std::span<const float> depths) {
    LakeDepths out;
    out.cells = depths.size();
    std::size_t count = 0;
    for (const float d : depths) count += d != 0.0f ? 1 : 0;
    out.depths.reserve(count);
    for (std::size_t i = 0; i < depths.size(); ++i) {
        // -0 compares equal to 0 and is left out; a NaN is not zero.
        if (depths[i] != 0.0f) out.depths.emplace(static_cast<std::uint32_t>(i), depths[i]);
    }
    return out;
}

WaterBlocks water_blocks_from_rasters(std::span<const std::uint8_t> river_mask, std::span<const float> lake_depths,
                                      std::uint32_t width, std::uint32_t height) {
    WaterBlocks blocks = dry_water_blocks(width, height);
    // The collections key a cell by its index cut to 32 bits.
    for (std::size_t i = 0; i < river_mask.size(); ++i) {
        if (river_mask[i] == 1) mark_water(blocks, width, static_cast<std::uint32_t>(i), kRiverInBlock);
    }
    for (std::size_t i = 0; i < lake_depths.size(); ++i) {
        if (lake_depths[i] != 0.0f) mark_water(blocks, width, static_cast<std::uint32_t>(i), kLakeInBlock);
    }
    return blocks;
}

WaterBlocks look_up_water_blocks(const GeneratedWorld& world) {
    WaterBlocks blocks = dry_water_blocks(world.width, world.height);
    // The product is taken in 64 bits so that it cannot wrap. Past the largest 32-bit index the
    // cut key would start again at 0 and find the wrong cells.
    for (std::uint64_t i = 0; i < std::uint64_t{world.width} * world.height && i <= 0xFFFFFFFFull; ++i) {
        const auto key = static_cast<std::uint32_t>(i);
        if (world.river_cells.contains(key)) mark_water(blocks, world.width, i, kRiverInBlock);
        if (world.lake_depth.contains(key)) mark_water(blocks, world.width, i, kLakeInBlock);
    }
    return blocks;
}

// The scalar fields go back to their defaults too, so width and height become 0.
void drop_generated_world(GeneratedWorld& world) { world = GeneratedWorld{}; }

}  // namespace corvale
