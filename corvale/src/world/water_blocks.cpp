/*
 * Keeps one byte of river and lake flags per square block of world cells. dry_water_blocks sizes
 * the table, mark_water ORs flags into it cell by cell, and water_within ORs the blocks under a
 * rectangle together. The calls must agree on the world width, since it decides which block a cell
 * index falls in.
 */
#include "corvale/src/world/water_blocks.hpp"

#include <algorithm>

namespace corvale {

namespace {

std::uint32_t blocks_for(std::uint32_t cells) {
    // The sum is made in 64 bits so a width near the 32-bit limit can't wrap; 17 cells give (17 +
    // 15) / 16 = 2 blocks.
    return static_cast<std::uint32_t>((std::uint64_t{cells} + kWaterBlockCells - 1) / kWaterBlockCells);
}

bool covers(const WaterBlocks& blocks, std::uint32_t width, std::uint32_t height) {
    return blocks.columns == blocks_for(width) && blocks.rows == blocks_for(height) &&
           blocks.flags.size() == std::size_t{blocks.columns} * blocks.rows;
}

}  // namespace

WaterBlocks dry_water_blocks(std::uint32_t width, std::uint32_t height) {
    WaterBlocks blocks;
    blocks.columns = blocks_for(width);
    blocks.rows = blocks_for(height);
    blocks.flags.assign(std::size_t{blocks.columns} * blocks.rows, 0);
    return blocks;
}

void mark_water(WaterBlocks& blocks, std::uint32_t width, std::uint64_t cell, std::uint8_t flag) {
    if (width == 0) return;
    const std::uint64_t bx = cell % width / kWaterBlockCells, by = cell / width / kWaterBlockCells;
    if (bx >= blocks.columns || by >= blocks.rows) return;
    blocks.flags[static_cast<std::size_t>(by * blocks.columns + bx)] |= flag;
}

std::uint8_t water_within(const WaterBlocks& blocks, std::uint32_t width, std::uint32_t height, std::uint32_t x0,
                          std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    if (!covers(blocks, width, height)) return kRiverInBlock | kLakeInBlock;
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    std::uint8_t flags = 0;
    if (x0 >= x1 || y0 >= y1) return flags;
    // The ends are exclusive, hence y1 - 1: rows [0, 16) touch block row 0, rows [0, 17) also row
    // 1. The early return keeps y1 - 1 from wrapping at zero.
    for (std::uint32_t by = y0 / kWaterBlockCells; by <= (y1 - 1) / kWaterBlockCells; ++by) {
        for (std::uint32_t bx = x0 / kWaterBlockCells; bx <= (x1 - 1) / kWaterBlockCells; ++bx) {
            flags |= blocks.flags[std::size_t{by} * blocks.columns + bx];
        }
    }
    return flags;
}

}  // namespace corvale
