#pragma once
// Whether a town may build on a tile of the generated world: refused off the
// world, within 4 tiles of a lake, in a river cell and where the land value,
// refined to tiles, is under the water level. Verdicts are memoised per tile.
// A constraint belongs to one thread: its memo changes behind const.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/city_layout/spatial.hpp"

namespace halvane::city_layout {

// Verdicts by tile, in pages of 64 x 64 tiles held as bit rows, so that a
// run of tiles in one row is answered with a few mask operations: one hash
// lookup per page rather than per tile, and the pages last used are kept at
// hand in a small direct-mapped table, as a town's tests ask about tiles
// near each other.
class TileMemo {
public:
    static constexpr std::uint8_t kUnknown = 0;
    static constexpr std::uint8_t kAllowed = 1;
    static constexpr std::uint8_t kRefused = 2;

    // Bit i speaks for tile (x & ~63) + i of the row.
    struct Row {
        std::uint64_t known = 0;
        std::uint64_t allowed = 0;  // within known
    };
    struct Page {
        std::array<Row, 64> rows{};  // by y & 63
    };

    // kUnknown, kAllowed or kRefused.
    std::uint8_t get(std::int32_t x, std::int32_t y);
    void set(std::int32_t x, std::int32_t y, bool allowed);
    std::size_t size() const { return known_; }  // tiles with a verdict

    // The page holding tile (x, y), made on first use; it stays in place
    // as pages are added.
    Page& page_of(std::int32_t x, std::int32_t y) {
        const Cell key{cell_of(x), cell_of(y)};
        if (last_ == nullptr || key != last_key_) {
            last_ = page(x, y, true);
            last_key_ = key;
        }
        return *last_;
    }
    // Enters the verdict of a tile whose bit is not yet known in `row`.
    void record(Row& row, std::uint64_t bit, bool allowed) {
        row.known |= bit;
        if (allowed) row.allowed |= bit;
        ++known_;
    }

private:
    struct Recent {
        Cell key{0, 0};
        Page* page = nullptr;
    };
    Page* page(std::int32_t x, std::int32_t y, bool create);
    std::unordered_map<Cell, std::unique_ptr<Page>, CellHash> pages_;  // looked up, never iterated
    std::array<Recent, 64> recent_{};
    Page* last_ = nullptr;
    Cell last_key_{0, 0};
    std::size_t known_ = 0;
};

// The lake cells around a world cell and whether it is a river cell, as
// every tile of the cell asks the same: a small direct-mapped table.
class CellFacts {
public:
    struct Facts {
        std::uint32_t lakes = 0;  // bit (j - cy + 2) * 4 + (i - cx + 1) for cells cx-1..cx+2, cy-2..cy+2
        bool river = false;
    };
    const Facts& of(const corvale::GeneratedWorld& world, std::int64_t cx, std::int64_t cy);

private:
    struct Entry {
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        bool known = false;
        Facts facts;
    };
    std::array<Entry, 64> entries_{};
};

struct WorldConstraint {
    std::vector<corvale::DetailOctave> octaves;  // empty: no detail term
    std::shared_ptr<const corvale::GeneratedWorld> world;
    std::uint32_t source_width = 0;  // cells
    std::uint32_t source_height = 0;
    std::uint32_t target_width = 0;  // tiles: cells x chunk size
    std::uint32_t target_height = 0;
    double detail_strength = 0.0;
    float detail_threshold = 0.5f;
    std::uint32_t world_tiles_width = 0;
    std::uint32_t world_tiles_height = 0;
    // Which ground this is: one number for each constraint made and the
    // copies of its ground, 0 for one put together by hand.
    std::uint64_t ground = 0;
    mutable TileMemo memo;
    mutable CellFacts cells;
};

// The same ground with empty memos.
WorldConstraint same_ground(const WorldConstraint& constraint);

// The same ground with a memo of the calling thread's own, for work that
// asks on the pool: each thread keeps its copies of the last few grounds
// from call to call. Null for a ground put together by hand.
const WorldConstraint* thread_ground(const WorldConstraint& constraint);

// Octaves for the world's cells seen on its tile grid.
WorldConstraint make_world_constraint(std::shared_ptr<const corvale::GeneratedWorld> world);

// Layout tile (x, y) lies in settlement chunk (floor(x / cs), floor(y / cs)),
// which is world cell chunk + floor(cells / 2) on each axis.
bool tile_allowed_by_world(const WorldConstraint& constraint, std::int32_t x, std::int32_t y);
bool polygon_allowed_by_world(const WorldConstraint& constraint, std::span<const Position> polygon);
// Every tile along the segment, one a tile of length.
bool segment_allowed_by_world(const WorldConstraint& constraint, WorldTile a, WorldTile b);
// A road's course from a through the interior points to b.
bool course_allowed_by_world(const WorldConstraint& constraint, WorldTile a, std::span<const Position> interior,
                             WorldTile b);

}  // namespace halvane::city_layout
