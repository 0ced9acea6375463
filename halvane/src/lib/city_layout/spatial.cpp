/*
 * Files roads and blocks under the 64-tile cells their bounding rectangles touch, and gathers the
 * ids filed near a place. Segments and polygons are first reduced to inclusive tile bounds, then
 * to a range of cells that is written or read. Answers are therefore by cell and can include
 * shapes that lie outside the bounds asked about. A segment must be taken out with the same ends
 * it was filed with, or some cells keep the road.
 */
#include "halvane/src/lib/city_layout/spatial.hpp"

#include <algorithm>
#include <cmath>

#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// Both ends are included, so tiles 63 to 64 visit cells 0 and 1. Bounds with a minimum cell above
// the maximum visit nothing.
template <class F>
void for_each_cell(const TileBounds& b, F&& f) {
    for (std::int32_t cy = cell_of(b.min_y); cy <= cell_of(b.max_y); ++cy) {
        for (std::int32_t cx = cell_of(b.min_x); cx <= cell_of(b.max_x); ++cx) f(Cell{cx, cy});
    }
}

// A sorted vector rather than a set: these run for every trial block and
// road probe, and a set's nodes cost more than the ids. Most queries read
// one cell whose list is already ascending, and then need no sort.
template <class Id>
NearIds<Id> gather(const CellIndex<Id>& cells, const TileBounds& b) {
    NearIds<Id> found;
    std::vector<Id>& out = found.buffer();
    bool ascending = true;
    cells.for_each_list(cell_of(b.min_x), cell_of(b.min_y), cell_of(b.max_x), cell_of(b.max_y),
                        [&](const std::vector<Id>& list) {
                            for (const Id id : list) {
                                // An equal id also counts as out of order, so repeats are caught:
                                // lists 1, 2 and 2, 3 clear the flag, and the sort and unique
                                // below leave 1, 2, 3.
                                if (!out.empty() && !(out.back() < id)) ascending = false;
                                out.push_back(id);
                            }
                        });
    if (!ascending) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return found;
}

}  // namespace

// Ordering the ends here lets a segment be given in either direction.
TileBounds segment_bounds(WorldTile a, WorldTile b) {
    return TileBounds{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

TileBounds polygon_bounds(std::span<const Position> polygon) {
    if (polygon.empty()) platform::fatal("block polygon cannot be empty");
    const WorldTile first = tile_of(polygon.front());
    TileBounds b{first.x, first.y, first.x, first.y};
    for (const Position& p : polygon.subspan(1)) {
        const WorldTile t = tile_of(p);
        b.min_x = std::min(b.min_x, t.x);
        b.min_y = std::min(b.min_y, t.y);
        b.max_x = std::max(b.max_x, t.x);
        b.max_y = std::max(b.max_y, t.y);
    }
    return b;
}

void index_road_cells(RoadCells& road_cells, RoadId road, const Position& a, const Position& b) {
    const TileBounds r = segment_bounds(position_to_world_tile(a), position_to_world_tile(b));
    for_each_cell(r, [&](Cell c) {
        std::vector<RoadId>& list = road_cells[c];
        // Only the last entry is compared, so consecutive segments of one road list it once, but
        // another road in between lets it appear again.
        if (list.empty() || list.back() != road) list.push_back(road);
    });
}

void unindex_road_segment(RoadCells& road_cells, RoadId road, const Position& a, const Position& b) {
    const TileBounds r = segment_bounds(position_to_world_tile(a), position_to_world_tile(b));
    for_each_cell(r, [&](Cell c) {
        auto it = road_cells.find(c);
        if (it == road_cells.end()) return;
        std::erase(it->second, road);
        // Dropping the emptied cell leaves the iterator unusable, so nothing follows it.
        if (it->second.empty()) road_cells.erase(it);
    });
}

void index_block_cells(BlockCells& block_cells, BlockId block, std::span<const Position> polygon) {
    // Nothing checks for a repeat here; a block filed twice is listed twice in the cell, and
    // gather removes the repeat from answers.
    for_each_cell(polygon_bounds(polygon), [&](Cell c) { block_cells[c].push_back(block); });
}

NearIds<BlockId> blocks_near_rect(const BlockCells& block_cells, const TileBounds& bounds) {
    return gather(block_cells, bounds);
}

NearIds<BlockId> blocks_near_segment(const BlockCells& block_cells, WorldTile a, WorldTile b) {
    return gather(block_cells, segment_bounds(a, b));
}

NearIds<RoadId> roads_near_rect(const RoadCells& road_cells, const TileBounds& bounds) {
    return gather(road_cells, bounds);
}

NearIds<RoadId> roads_near_point(const RoadCells& road_cells, WorldTile p, double r) {
    // Rounding up keeps a fractional radius from falling short: 4.5 becomes 5. A radius beyond the
    // 32-bit range is held at its limit.
    const std::int32_t d = platform::saturating_cast<std::int32_t>(std::ceil(r));
    auto widen = [](std::int32_t v, std::int64_t by) {
        // The sum is made in 64 bits and clamped, so a point near the edge of the world does not
        // wrap round to the far side.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
    };
    return gather(road_cells, TileBounds{widen(p.x, -d), widen(p.y, -d), widen(p.x, d), widen(p.y, d)});
}

}  // namespace halvane::city_layout
