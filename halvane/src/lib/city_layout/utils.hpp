#pragma once
// The city layout's own ids, its id counters, tile rounding, the layout's
// hash, the two polygon helpers every other layout file shares, and the
// wrapper of the caches a plan keeps beside its state.

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "halvane/src/lib/utils/ids.hpp"
#include "halvane/src/lib/utils/position.hpp"

namespace halvane::city_layout {

using halvane::Id32;
using halvane::to_string;

struct RoadNodeIdTag { static constexpr const char* kName = "RoadNodeId"; };
struct RoadIdTag { static constexpr const char* kName = "RoadId"; };
struct DistrictIdTag { static constexpr const char* kName = "DistrictId"; };
struct BlockIdTag { static constexpr const char* kName = "BlockId"; };
struct ParcelIdTag { static constexpr const char* kName = "ParcelId"; };

using RoadNodeId = Id32<RoadNodeIdTag>;
using RoadId = Id32<RoadIdTag>;
using DistrictId = Id32<DistrictIdTag>;
using BlockId = Id32<BlockIdTag>;
using ParcelId = Id32<ParcelIdTag>;

inline constexpr std::uint32_t kSecondSeriesBit = 0x80000000u;
inline constexpr std::uint32_t kSplitSeriesBit = 0x40000000u;

// The counter's value, then the counter advanced; a counter at the largest
// u32 stops with "city layout exhausted its u32 identifier space".
std::uint32_t take_id(std::uint32_t& counter);

// An f64 coordinate as a tile: halves away from zero, saturated to i32, NaN 0.
std::int32_t tile_round(double v);

struct TileF {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const TileF&, const TileF&) = default;
};

inline TileF to_f64(WorldTile t) { return TileF{static_cast<double>(t.x), static_cast<double>(t.y)}; }
inline TileF tile_f(const Position& p) { return to_f64(position_to_world_tile(p)); }
inline Position round_position(TileF p) { return world_position(tile_round(p.x), tile_round(p.y)); }

// x ^= x >> 16; x *= 0x7feb352d; x ^= x >> 15; x *= 0x846ca68b; x ^= x >> 16.
constexpr std::uint32_t lowbias32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Mean of the world tiles, (0, 0) for an empty ring.
std::pair<double, double> polygon_centroid(std::span<const Position> ring);

// Separating axes on integer tiles; rings that only touch do not overlap.
// An empty ring stops with "block polygon cannot be empty" when projected.
bool polygons_overlap(std::span<const Position> a, std::span<const Position> b);

// Hashes of the layout's hash containers; those containers are never
// iterated, so the hash only has to be consistent.
struct PositionHash {
    std::size_t operator()(const Position& p) const noexcept;
};
// A cache kept beside a plan's state, with T's fields: a copy starts empty,
// so its reader builds afresh; a move keeps the contents; any two compare
// equal, so it never shows in a plan's comparison or its dump.
template <class T>
struct Cached : T {
    Cached() = default;
    Cached(const Cached&) : T{} {}
    Cached(Cached&&) noexcept = default;
    Cached& operator=(const Cached&) {
        static_cast<T&>(*this) = T{};
        return *this;
    }
    Cached& operator=(Cached&&) noexcept = default;
    friend bool operator==(const Cached&, const Cached&) { return true; }
};

// How many changes a plan has seen: what its caches are kept at. Every
// function that may change the plan raises it, whether or not it ends up
// changing anything; any two compare equal, so a plan's comparison reads
// its content alone.
struct Revision {
    std::uint64_t value = 0;
    friend bool operator==(const Revision&, const Revision&) { return true; }
};

struct CellHash {
    std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& c) const noexcept;
};

}  // namespace halvane::city_layout

