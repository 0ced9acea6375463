#pragma once
// The two 64-tile cell indexes of a town: roads by the rectangles of their
// segments, blocks by the rectangles of their polygons. Queries gather ids
// into ascending lists without repeats, so the maps' hash order never shows.

#include <cstdint>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/roads.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

using Cell = std::pair<std::int32_t, std::int32_t>;
using RoadCells = std::unordered_map<Cell, std::vector<RoadId>, CellHash>;
using BlockCells = std::unordered_map<Cell, std::vector<BlockId>, CellHash>;

inline constexpr std::int32_t cell_of(std::int32_t tile) { return tile >> 6; }

// Both ends inclusive.
struct TileBounds {
    std::int32_t min_x = 0;
    std::int32_t min_y = 0;
    std::int32_t max_x = 0;
    std::int32_t max_y = 0;
    friend bool operator==(const TileBounds&, const TileBounds&) = default;
};

TileBounds segment_bounds(WorldTile a, WorldTile b);
// Stops with "block polygon cannot be empty".
TileBounds polygon_bounds(std::span<const Position> polygon);

// Lists the road in every cell of the segment's rectangle, unless the cell's
// list already ends with it.
void index_road_cells(RoadCells& road_cells, RoadId road, const Position& a, const Position& b);
// Takes every occurrence of the road out of the segment's cells; empty cells go.
void unindex_road_segment(RoadCells& road_cells, RoadId road, const Position& a, const Position& b);

void index_block_cells(BlockCells& block_cells, BlockId block, std::span<const Position> polygon);
std::vector<BlockId> blocks_near_rect(const BlockCells& block_cells, const TileBounds& bounds);
std::vector<BlockId> blocks_near_segment(const BlockCells& block_cells, WorldTile a, WorldTile b);
std::vector<RoadId> roads_near_rect(const RoadCells& road_cells, const TileBounds& bounds);
// Roads listed within ceil(r) tiles (by cells) of p.
std::vector<RoadId> roads_near_point(const RoadCells& road_cells, WorldTile p, double r);

}  // namespace halvane::city_layout
