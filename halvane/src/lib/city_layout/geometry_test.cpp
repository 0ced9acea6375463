#include "halvane/src/lib/city_layout/geometry.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "halvane/src/lib/city_layout/road_split.hpp"

namespace halvane::city_layout {
namespace {

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

TEST(ProjectPointOnSegment, RoundsThePointNotTheDistance) {
    struct Case {
        Position p, a, b, point;
        double distance;
    };
    const Case cases[] = {
        {P(0, 1), P(0, 0), P(3, 0), P(0, 0), 1.0},
        {P(1, 1), P(0, 0), P(1, 2), P(1, 1), std::hypot(0.4, -0.2)},
        {P(5, 5), P(2, 2), P(2, 2), P(2, 2), std::hypot(3.0, 3.0)},   // degenerate segment
        {P(-4, 3), P(0, 0), P(10, 0), P(0, 0), 5.0},                  // before the start
        {P(13, -4), P(0, 0), P(10, 0), P(10, 0), 5.0},                // past the end
    };
    for (const Case& c : cases) {
        const SegmentProjection s = project_point_on_segment(c.p, c.a, c.b);
        EXPECT_EQ(s.point, c.point);
        EXPECT_DOUBLE_EQ(s.distance, c.distance);
    }
}

TEST(NearestPoint, TiesKeepTheEarlierSegment) {
    // (5, 5) is 5 from both the first and the last segment.
    const std::vector<Position> line{P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    const auto hit = nearest_point_on_polyline(P(5, 5), line);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->segment, 0u);
    EXPECT_EQ(hit->projection.point, P(5, 0));
    EXPECT_FALSE(nearest_point_on_polyline(P(0, 0), std::vector<Position>{P(1, 1)}).has_value());
    EXPECT_EQ(distance_to_polyline(P(0, 0), std::vector<Position>{P(1, 1)}), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(distance_to_polyline(P(5, 7), line), 3.0);

    // A ring tries its closing edge last: (0, 5) is 0 from the closing edge only.
    const std::vector<Position> ring{P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    EXPECT_EQ(nearest_point_on_ring(P(-1, 5), ring), P(0, 5));
    // Equal distance to the first edge and the closing edge: the first wins.
    EXPECT_EQ(nearest_point_on_ring(P(-3, -3), ring), P(0, 0));
    EXPECT_EQ(nearest_point_on_ring(P(2, 7), std::vector<Position>{}), P(2, 7));
    EXPECT_EQ(nearest_point_on_ring(P(2, 7), std::vector<Position>{P(4, 4)}), P(4, 4));
}

TEST(InwardEdgeNormals, PointIntoTheRingEitherWay) {
    const std::vector<Position> ccw{P(0, 0), P(4, 0), P(4, 4), P(0, 4)};
    const std::vector<Position> cw{P(0, 0), P(0, 4), P(4, 4), P(4, 0)};
    for (const auto* ring : {&ccw, &cw}) {
        const bool flag = ring_orientation_sum(*ring) > 0;
        for (const EdgeNormal& e : inward_edge_normals(*ring, flag)) {
            // The ring's centre lies on the inner side of every edge.
            EXPECT_GT((2.0 - e.start.x) * e.normal.x + (2.0 - e.start.y) * e.normal.y, 0.0);
        }
    }
    EXPECT_GT(ring_orientation_sum(ccw), 0);
    EXPECT_EQ(inward_edge_normals(ccw, true)[0].normal, (TileF{-0.0, 4.0}));
}

TEST(SegmentMayCrossPolygon, NeverRulesOutACrossing) {
    // Every segment between two tiles of a window around each ring: where the
    // box test rules a crossing out, the full test finds none.
    const std::vector<std::vector<Position>> rings{
        {P(2, 2), P(10, 2), P(10, 9), P(2, 9)},                 // counter-clockwise
        {P(2, 2), P(2, 9), P(10, 9), P(10, 2)},                 // clockwise
        {P(3, 1), P(11, 5), P(8, 11), P(0, 7)},                 // turned
        {P(1, 1), P(11, 1), P(6, 4), P(6, 11)},                 // not convex
        {P(1, 1), P(10, 10), P(10, 1), P(1, 10)},               // crossed over itself
        {P(2, 2), P(6, 6), P(10, 10), P(4, 4)},                 // on one line
        {P(3, 3), P(9, 4)},                                     // two corners
        {P(5, 5), P(5, 5), P(5, 5), P(5, 5)},                   // one tile: crosses everything
        {P(4, 4), P(5, 4), P(5, 5), P(4, 5)},                   // one tile wide
    };
    std::size_t ruled_out = 0;
    std::size_t crossings = 0;
    for (const auto& ring : rings) {
        const TileBounds box = polygon_bounds(ring);
        for (std::int32_t ay = -2; ay <= 13; ++ay) {
            for (std::int32_t ax = -2; ax <= 13; ++ax) {
                for (std::int32_t by = -2; by <= 13; ++by) {
                    for (std::int32_t bx = -2; bx <= 13; ++bx) {
                        const WorldTile a{ax, ay};
                        const WorldTile b{bx, by};
                        const bool crosses = segment_crosses_polygon(a, b, ring);
                        crossings += crosses ? 1 : 0;
                        if (segment_may_cross_polygon(segment_bounds(a, b), box)) continue;
                        ++ruled_out;
                        ASSERT_FALSE(crosses) << "ring " << (&ring - rings.data()) << " segment (" << ax << ", " << ay
                                              << ") to (" << bx << ", " << by << ")";
                    }
                }
            }
        }
    }
    EXPECT_GT(ruled_out, 0u);
    EXPECT_GT(crossings, 0u);
}

}  // namespace
}  // namespace halvane::city_layout
