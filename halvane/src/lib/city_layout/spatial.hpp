#pragma once
// The two 64-tile cell indexes of a town: roads by the rectangles of their
// segments, blocks by the rectangles of their polygons. Queries gather ids
// into ascending lists without repeats, so the maps' hash order never shows.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/cell_index.hpp"
#include "halvane/src/lib/city_layout/roads.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

using RoadCells = CellIndex<RoadId>;
using BlockCells = CellIndex<BlockId>;

// The ids a cell query found, ascending, each once. Its buffer is lent by
// a small per-thread pool and given back when the list goes, so the queries
// of a placement search (thousands of them) allocate nothing once the pool
// holds a buffer for each list alive at a time.
template <class Id>
class NearIds {
public:
    using value_type = Id;
    using const_iterator = typename std::vector<Id>::const_iterator;
    using iterator = const_iterator;

    NearIds() {
        std::vector<std::vector<Id>>& p = pool();
        if (!p.empty()) {
            ids_ = std::move(p.back());
            p.pop_back();
            ids_.clear();
        }
    }
    ~NearIds() { give_back(); }
    NearIds(NearIds&& other) noexcept : ids_(std::move(other.ids_)) { other.ids_ = {}; }
    NearIds& operator=(NearIds&& other) noexcept {
        if (this != &other) {
            give_back();
            ids_ = std::move(other.ids_);
            other.ids_ = {};
        }
        return *this;
    }
    NearIds(const NearIds&) = delete;
    NearIds& operator=(const NearIds&) = delete;

    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    const Id& operator[](std::size_t i) const { return ids_[i]; }
    std::vector<Id> to_vector() const { return ids_; }
    friend bool operator==(const NearIds& a, const std::vector<Id>& b) { return a.ids_ == b; }

    // For the query that fills it.
    std::vector<Id>& buffer() { return ids_; }

private:
    static std::vector<std::vector<Id>>& pool() {
        static thread_local std::vector<std::vector<Id>> buffers;
        return buffers;
    }
    void give_back() noexcept {
        constexpr std::size_t kPooled = 32;
        if (ids_.capacity() == 0) return;
        std::vector<std::vector<Id>>& p = pool();
        if (p.size() < kPooled) {
            try {
                p.push_back(std::move(ids_));
            } catch (...) {
            }
        }
        ids_ = {};
    }

    std::vector<Id> ids_;
};

inline constexpr std::int32_t cell_of(std::int32_t tile) { return tile >> 6; }

// Both ends inclusive.
struct TileBounds {
    std::int32_t min_x = 0;
    std::int32_t min_y = 0;
    std::int32_t max_x = 0;
    std::int32_t max_y = 0;
    friend bool operator==(const TileBounds&, const TileBounds&) = default;
};

// position_to_world_tile, without a call for a position held as a world tile:
// the scans over every parcel or block corner read millions of them.
inline WorldTile tile_of(const Position& p) {
    if (const World* w = std::get_if<World>(&p)) return WorldTile{w->x, w->y};
    return position_to_world_tile(p);
}

TileBounds segment_bounds(WorldTile a, WorldTile b);
// Stops with "block polygon cannot be empty".
TileBounds polygon_bounds(std::span<const Position> polygon);

// Lists the road in every cell of the segment's rectangle, unless the cell's
// list already ends with it.
void index_road_cells(RoadCells& road_cells, RoadId road, const Position& a, const Position& b);
// Takes every occurrence of the road out of the segment's cells; empty cells go.
void unindex_road_segment(RoadCells& road_cells, RoadId road, const Position& a, const Position& b);

void index_block_cells(BlockCells& block_cells, BlockId block, std::span<const Position> polygon);
NearIds<BlockId> blocks_near_rect(const BlockCells& block_cells, const TileBounds& bounds);
NearIds<BlockId> blocks_near_segment(const BlockCells& block_cells, WorldTile a, WorldTile b);
NearIds<RoadId> roads_near_rect(const RoadCells& road_cells, const TileBounds& bounds);
// Roads listed within ceil(r) tiles (by cells) of p.
NearIds<RoadId> roads_near_point(const RoadCells& road_cells, WorldTile p, double r);

}  // namespace halvane::city_layout
