#pragma once
// Small geometry on whole world tiles: projections onto segments, nearest
// points of polylines and rings, and inward edge normals. Deterministic,
// with fixed tie-breaks (the earlier segment wins a tie).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "halvane/src/lib/city_layout/spatial.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

struct SegmentProjection {
    Position point;         // the projected point, rounded to a tile
    double distance = 0.0;  // to the unrounded projection
};

SegmentProjection project_point_on_segment(const Position& p, const Position& a, const Position& b);

// The same on tiles, for callers that hold them.
struct TileProjection {
    WorldTile point;
    double distance = 0.0;
};
TileProjection project_tile_on_segment(WorldTile p, WorldTile a, WorldTile b);

struct PolylineHit {
    SegmentProjection projection;
    std::size_t segment = 0;
};

// Nothing for fewer than two points.
std::optional<PolylineHit> nearest_point_on_polyline(const Position& p, std::span<const Position> polyline);
// +infinity for fewer than two points.
double distance_to_polyline(const Position& p, std::span<const Position> polyline);

// The nearest point of the closed ring's boundary; p itself for an empty ring.
Position nearest_point_on_ring(const Position& p, std::span<const Position> ring);

struct EdgeNormal {
    TileF start;
    TileF normal;  // not normalised; points inward when ccw is the ring's orientation
};
std::vector<EdgeNormal> inward_edge_normals(std::span<const Position> ring, bool counter_clockwise);
// The same into `out`, of the ring's size.
void inward_edge_normals(std::span<const Position> ring, bool counter_clockwise, std::span<EdgeNormal> out);

// False only where segment_crosses_polygon is false for a segment within
// `segment` and a polygon whose corners span `polygon`: a point more than a
// tile inside every edge of a ring lies in its corners' hull, so a segment
// clear of their box cannot cross. A ring on a single tile has no edge and
// is left to the full test.
bool segment_may_cross_polygon(const TileBounds& segment, const TileBounds& polygon);

// Twice the signed area of the ring in 64-bit integers (positive: counter-clockwise).
std::int64_t ring_orientation_sum(std::span<const Position> ring);

}  // namespace halvane::city_layout
