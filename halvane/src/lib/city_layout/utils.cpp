/*
 * Hands out ids, rounds coordinates to tiles, and does the layout's polygon arithmetic and
 * hashing. The polygon code first turns positions into world tiles, so a ring may mix world and
 * chunk-local points. The overlap test takes the edge normals of both rings as axes, projects the
 * two rings on them and stops at the first axis that separates them. Its answer is exact for
 * convex rings that enclose some area.
 */
#include "halvane/src/lib/city_layout/utils.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {

std::uint32_t take_id(std::uint32_t& counter) {
    // Checked before the increment, so the counter cannot wrap to 0 and repeat old ids; the last
    // id given is 4294967294.
    if (counter == std::numeric_limits<std::uint32_t>::max()) {
        platform::fatal("city layout exhausted its u32 identifier space");
    }
    return counter++;
}

std::int32_t tile_round(double v) {
    // The largest double below one half, so that x.5 - ulp stays below.
    const double half = std::copysign(0.49999999999999994, v);
    // 2.5 goes to 3 and -2.5 to -3, while 0.49999999999999994 doubles to just under 1 and gives 0;
    // adding a plain 0.5 would round that sum up to 1.
    return platform::saturating_cast<std::int32_t>(std::trunc(v + half));
}

std::pair<double, double> polygon_centroid(std::span<const Position> ring) {
    double sx = 0.0;
    double sy = 0.0;
    for (const Position& p : ring) {
        const WorldTile t = position_to_world_tile(p);
        sx += static_cast<double>(t.x);
        sy += static_cast<double>(t.y);
    }
    const double n = static_cast<double>(std::max<std::size_t>(ring.size(), 1));
    return {sx / n, sy / n};
}

namespace {

struct Extent {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
};

Extent extent_along(std::span<const Position> ring, std::int64_t ax, std::int64_t ay) {
    if (ring.empty()) platform::fatal("block polygon cannot be empty");
    Extent e{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    for (const Position& p : ring) {
        const WorldTile t = position_to_world_tile(p);
        const std::int64_t d = t.x * ax + t.y * ay;
        e.lo = std::min(e.lo, d);
        e.hi = std::max(e.hi, d);
    }
    return e;
}

// True when some edge of `edges_of` separates the two rings.
bool separated_by_edges_of(std::span<const Position> edges_of, std::span<const Position> a,
                           std::span<const Position> b) {
    const std::size_t n = edges_of.size();
    for (std::size_t i = 0; i < n; ++i) {
        const WorldTile p = position_to_world_tile(edges_of[i]);
        const WorldTile q = position_to_world_tile(edges_of[(i + 1) % n]);
        // A repeated vertex gives the axis (0, 0), on which everything projects to 0, and 0 <= 0
        // would pass for a gap.
        if (p == q) continue;
        const std::int64_t ax = -(static_cast<std::int64_t>(q.y) - p.y);
        const std::int64_t ay = static_cast<std::int64_t>(q.x) - p.x;
        const Extent ea = extent_along(a, ax, ay);
        const Extent eb = extent_along(b, ax, ay);
        // Squares spanning x 0..1 and 1..2 project on (-1, 0) to -1..0 and -2..-1; meeting at -1
        // counts as apart.
        if (ea.hi <= eb.lo || eb.hi <= ea.lo) return true;
    }
    return false;
}

}  // namespace

bool polygons_overlap(std::span<const Position> a, std::span<const Position> b) {
    if (separated_by_edges_of(a, a, b)) return false;
    if (separated_by_edges_of(b, a, b)) return false;
    return true;
}

std::size_t PositionHash::operator()(const Position& p) const noexcept {
    // Seeded with the variant's index, so the world and chunk-local forms of one tile start from
    // different values.
    std::uint64_t h = p.index() * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; h ^= h >> 29; };
    if (const auto* w = std::get_if<World>(&p)) {
        mix(static_cast<std::uint32_t>(w->x));
        mix(static_cast<std::uint32_t>(w->y));
    } else {
        const auto& l = std::get<LocalInChunk>(p);
        mix(static_cast<std::uint32_t>(l.chunk.x));
        mix(static_cast<std::uint32_t>(l.chunk.y));
        mix(l.chunk_size);
        mix(l.local_x);
        mix(l.local_y);
    }
    return static_cast<std::size_t>(h);
}

std::size_t CellHash::operator()(const std::pair<std::int32_t, std::int32_t>& c) const noexcept {
    // Without the unsigned cast a negative second would sign-extend over first; (1, -1) packs to
    // 0x00000001FFFFFFFF.
    const std::uint64_t k = (std::uint64_t{static_cast<std::uint32_t>(c.first)} << 32) |
                            static_cast<std::uint32_t>(c.second);
    return static_cast<std::size_t>((k ^ (k >> 31)) * 0x9E3779B97F4A7C15ull);
}

}  // namespace halvane::city_layout
