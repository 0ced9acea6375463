/*
 * Projects whole world tiles onto segments and answers the polyline, ring and edge-normal
 * questions from that. Positions become tiles first, the projection runs in doubles, and only the
 * resulting point is rounded back to a tile, while the distance keeps the unrounded value. The
 * polyline and ring searches take the segments in order and replace the best one only on a
 * strictly smaller distance. The loops over ring edges join the last corner to the first by taking
 * the index modulo the size.
 */
#include "halvane/src/lib/city_layout/geometry.hpp"

#include <cmath>
#include <limits>

#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

constexpr double kEps = 2.220446049250313e-16;

}  // namespace

SegmentProjection project_point_on_segment(const Position& p, const Position& a, const Position& b) {
    const TileProjection t =
        project_tile_on_segment(position_to_world_tile(p), position_to_world_tile(a), position_to_world_tile(b));
    return SegmentProjection{world_position(t.point.x, t.point.y), t.distance};
}

TileProjection project_tile_on_segment(WorldTile p, WorldTile a, WorldTile b) {
    const TileF pf = to_f64(p);
    const TileF af = to_f64(a);
    const TileF bf = to_f64(b);
    const double dx = bf.x - af.x;
    const double dy = bf.y - af.y;
    const double l2 = dx * dx + dy * dy;
    double t = 0.0;
    // Corners are whole tiles, so the squared length is either 0 or at least 1, and the threshold
    // only singles out a segment whose ends share a tile. There t stays 0, which avoids the
    // division and projects onto a.
    if (l2 > kEps) {
        t = ((pf.x - af.x) * dx + (pf.y - af.y) * dy) / l2;
        t = std::max(0.0, t);
        t = std::min(1.0, t);
    }
    // For p (1, 1) and the segment (0, 0) to (1, 2), t is 3 / 5 = 0.6 and q is (0.6, 1.2): the
    // point returned is tile (1, 1), yet the distance is hypot(0.4, -0.2), not 0.
    const double qx = std::fma(t, dx, af.x);
    const double qy = std::fma(t, dy, af.y);
    return TileProjection{WorldTile{tile_round(qx), tile_round(qy)}, std::hypot(pf.x - qx, pf.y - qy)};
}

std::optional<PolylineHit> nearest_point_on_polyline(const Position& p, std::span<const Position> polyline) {
    if (polyline.size() < 2) return std::nullopt;
    std::optional<PolylineHit> best;
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        SegmentProjection s = project_point_on_segment(p, polyline[i], polyline[i + 1]);
        if (!best || platform::total_less(s.distance, best->projection.distance)) best = PolylineHit{std::move(s), i};
    }
    return best;
}

double distance_to_polyline(const Position& p, std::span<const Position> polyline) {
    const auto hit = nearest_point_on_polyline(p, polyline);
    return hit ? hit->projection.distance : std::numeric_limits<double>::infinity();
}

Position nearest_point_on_ring(const Position& p, std::span<const Position> ring) {
    const std::size_t n = ring.size();
    if (n == 0) return p;
    // A single corner is projected onto itself as a segment, and the loop below then has no turns.
    SegmentProjection best = project_point_on_segment(p, ring[0], n == 1 ? ring[0] : ring[1]);
    for (std::size_t i = 1; i < n; ++i) {
        SegmentProjection s = project_point_on_segment(p, ring[i], ring[(i + 1) % n]);
        if (platform::total_less(s.distance, best.distance)) best = std::move(s);
    }
    return best.point;
}

void inward_edge_normals(std::span<const Position> ring, bool counter_clockwise, std::span<EdgeNormal> out) {
    const std::size_t n = ring.size();
    if (out.size() != n) platform::fatal("edge normals need one slot per ring corner");
    for (std::size_t i = 0; i < n; ++i) {
        const WorldTile a = position_to_world_tile(ring[i]);
        const WorldTile b = position_to_world_tile(ring[(i + 1) % n]);
        // Widened before the subtraction, since the difference of two 32-bit coordinates may not
        // fit in 32 bits.
        const double dx = static_cast<double>(static_cast<std::int64_t>(b.x) - a.x);
        const double dy = static_cast<double>(static_cast<std::int64_t>(b.y) - a.y);
        const TileF normal = counter_clockwise ? TileF{-dy, dx} : TileF{dy, -dx};
        out[i] = EdgeNormal{to_f64(a), normal};
    }
}

std::vector<EdgeNormal> inward_edge_normals(std::span<const Position> ring, bool counter_clockwise) {
    std::vector<EdgeNormal> out(ring.size());
    inward_edge_normals(ring, counter_clockwise, out);
    return out;
}

bool segment_may_cross_polygon(const TileBounds& segment, const TileBounds& polygon) {
    if (polygon.min_x == polygon.max_x && polygon.min_y == polygon.max_y) return true;
    return segment.max_x >= polygon.min_x && segment.min_x <= polygon.max_x && segment.max_y >= polygon.min_y &&
           segment.min_y <= polygon.max_y;
}

std::int64_t ring_orientation_sum(std::span<const Position> ring) {
    const std::size_t n = ring.size();
    std::uint64_t sum = 0;  // wraps as the 64-bit sum would
    for (std::size_t i = 0; i < n; ++i) {
        const WorldTile a = position_to_world_tile(ring[i]);
        const WorldTile b = position_to_world_tile(ring[(i + 1) % n]);
        // The square (0, 0), (4, 0), (4, 4), (0, 4) adds 0, 16, 16 and 0: 32, twice its area.
        sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(a.x) * b.y - static_cast<std::int64_t>(b.x) * a.y);
    }
    return static_cast<std::int64_t>(sum);
}

}  // namespace halvane::city_layout
