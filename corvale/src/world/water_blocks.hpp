#pragma once
// Which square blocks of world cells hold a river cell or a lake cell, so
// that a reader can tell a dry stretch of the world without looking its
// cells up in the river and lake collections (a hash lookup each, and most
// cells hold neither). Built beside the collections; a world put together
// by hand has none, and then every block may hold both.

#include <cstdint>
#include <vector>

namespace corvale {

inline constexpr std::uint32_t kWaterBlockCells = 16;
inline constexpr std::uint8_t kRiverInBlock = 1;
inline constexpr std::uint8_t kLakeInBlock = 2;

struct WaterBlocks {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<std::uint8_t> flags;  // row-major, kRiverInBlock | kLakeInBlock
    friend bool operator==(const WaterBlocks&, const WaterBlocks&) = default;
};

// Every block of a width x height world, all dry.
WaterBlocks dry_water_blocks(std::uint32_t width, std::uint32_t height);

// Marks the block of a cell index (y * width + x); an index beyond the
// world is left out, as no cell of it is ever looked up.
void mark_water(WaterBlocks& blocks, std::uint32_t width, std::uint64_t cell, std::uint8_t flag);

// The flags of every block the cells [x0, x1) x [y0, y1) touch; both flags
// when the blocks are not those of a width x height world.
std::uint8_t water_within(const WaterBlocks& blocks, std::uint32_t width, std::uint32_t height, std::uint32_t x0,
                          std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);

}  // namespace corvale
