#include "corvale/src/tectonic_plates/delaunay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace corvale {
namespace {

using Kind = DiagramEdgeKind;

struct ExpectedEdge {
    Kind kind;
    GridPoint site_a;
    GridPoint site_b;
};

struct TopologyCase {
    std::string name;
    std::vector<GridPoint> points;
    std::vector<ExpectedEdge> edges;  // in output order
};

std::vector<ExpectedEdge> topology(const std::vector<DiagramEdge>& edges) {
    std::vector<ExpectedEdge> out;
    for (const DiagramEdge& e : edges) out.push_back({e.kind, e.site_a, e.site_b});
    return out;
}

std::string describe(const std::vector<ExpectedEdge>& edges) {
    std::string s;
    for (const auto& e : edges) {
        s += fmt::format("[{} ({},{})-({},{})] ", static_cast<int>(e.kind), e.site_a.x, e.site_a.y, e.site_b.x,
                         e.site_b.y);
    }
    return s;
}

bool same_topology(const std::vector<ExpectedEdge>& l, const std::vector<ExpectedEdge>& r) {
    if (l.size() != r.size()) return false;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].kind != r[i].kind || l[i].site_a != r[i].site_a || l[i].site_b != r[i].site_b) return false;
    }
    return true;
}

TEST(Triangulate, EdgeKindsAndOrderForSmallConfigurations) {
    const std::vector<TopologyCase> cases = {
        {"no points", {}, {}},
        {"one point", {{3, 4}}, {}},
        {"two points", {{3, 4}, {5, 6}}, {}},
        // No triangle survives the removal of the enclosing corners: the
        // points are chained in (x, y) order.
        {"collinear", {{4, 0}, {0, 0}, {2, 0}},
         {{Kind::DelaunayOnly, {0, 0}, {2, 0}}, {Kind::DelaunayOnly, {2, 0}, {4, 0}}}},
        {"collinear vertical with repeat", {{1, 5}, {1, -3}, {1, 5}, {1, 0}},
         {{Kind::DelaunayOnly, {1, -3}, {1, 0}},
          {Kind::DelaunayOnly, {1, 0}, {1, 5}},
          {Kind::DelaunayOnly, {1, 5}, {1, 5}}}},
        // site_a is the point with the lower input index, so (6,0)-(2,5)
        // keeps the lower-index point first even though it sorts later.
        {"acute triangle", {{0, 0}, {6, 0}, {2, 5}},
         {{Kind::Ray, {0, 0}, {2, 5}}, {Kind::Ray, {0, 0}, {6, 0}}, {Kind::Ray, {6, 0}, {2, 5}}}},
        // The circumcentre of a right triangle is the hypotenuse's midpoint:
        // no direction for that hull edge.
        {"right triangle", {{0, 0}, {4, 0}, {0, 4}},
         {{Kind::Ray, {0, 0}, {0, 4}}, {Kind::Ray, {0, 0}, {4, 0}}, {Kind::DelaunayOnly, {4, 0}, {0, 4}}}},
        // A later duplicate gets no edges: the result is that of the three
        // distinct points.
        {"duplicate point", {{0, 0}, {6, 0}, {2, 5}, {6, 0}},
         {{Kind::Ray, {0, 0}, {2, 5}}, {Kind::Ray, {0, 0}, {6, 0}}, {Kind::Ray, {6, 0}, {2, 5}}}},
    };
    for (const auto& c : cases) {
        const auto got = topology(triangulate(c.points));
        EXPECT_TRUE(same_topology(got, c.edges)) << c.name << ": got " << describe(got);
    }
}

TEST(Triangulate, AcuteTriangleRaysLeaveTheCircumcentreOutwards) {
    const std::vector<GridPoint> pts = {{0, 0}, {6, 0}, {2, 5}};
    const auto edges = triangulate(pts);
    ASSERT_EQ(edges.size(), 3u);
    const DiagramPoint cc{3.0, 1.7};
    for (const auto& e : edges) {
        ASSERT_EQ(e.kind, Kind::Ray);
        EXPECT_NEAR(e.a.x, cc.x, 1e-12);
        EXPECT_NEAR(e.a.y, cc.y, 1e-12);
        EXPECT_NEAR(std::hypot(e.b.x, e.b.y), 1.0, 1e-15);
        const double ex = static_cast<double>(e.site_b.x - e.site_a.x);
        const double ey = static_cast<double>(e.site_b.y - e.site_a.y);
        EXPECT_NEAR(e.b.x * ex + e.b.y * ey, 0.0, 1e-12) << "along the perpendicular bisector";
        const double mx = (static_cast<double>(e.site_a.x) + static_cast<double>(e.site_b.x)) * 0.5;
        const double my = (static_cast<double>(e.site_a.y) + static_cast<double>(e.site_b.y)) * 0.5;
        EXPECT_GT(e.b.x * (mx - cc.x) + e.b.y * (my - cc.y), 0.0) << "away from the triangle";
    }
    EXPECT_EQ(edges[1].b, (DiagramPoint{0.0, -1.0}));  // below the edge (0,0)-(6,0)
}

TEST(Triangulate, SquareDiagonalIsAZeroLengthSegmentAtTheCentre) {
    const std::vector<GridPoint> pts = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    const auto edges = triangulate(pts);
    ASSERT_EQ(edges.size(), 5u);
    int segments = 0, rays = 0;
    for (const auto& e : edges) {
        if (e.kind == Kind::Segment) {
            ++segments;
            EXPECT_EQ(e.a, (DiagramPoint{2.0, 2.0}));
            EXPECT_EQ(e.b, (DiagramPoint{2.0, 2.0}));
            // a diagonal: the two sites differ in both coordinates
            EXPECT_NE(e.site_a.x, e.site_b.x);
            EXPECT_NE(e.site_a.y, e.site_b.y);
        } else if (e.kind == Kind::Ray) {
            ++rays;
            EXPECT_EQ(e.a, (DiagramPoint{2.0, 2.0}));
        }
    }
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(rays, 4);
}

TEST(Triangulate, CircumcentreOfDegenerateTriangleIsNone) {
    EXPECT_FALSE(circumcentre({0, 0}, {1, 1}, {2, 2}).has_value());
    EXPECT_FALSE(circumcentre({3, 3}, {3, 3}, {5, 1}).has_value());
    const auto c = circumcentre({0, 0}, {4, 0}, {0, 4});
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, (DiagramPoint{2.0, 2.0}));
}

// Small deterministic point clouds; coordinates below 150 keep the
// in-circle tolerance under 1, so on integer input the test is exact.
std::vector<GridPoint> cloud(std::uint64_t seed, std::size_t n, std::int64_t side) {
    std::vector<GridPoint> pts;
    std::uint64_t s = seed;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const auto x = static_cast<std::int64_t>((s >> 33) % static_cast<std::uint64_t>(side));
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const auto y = static_cast<std::int64_t>((s >> 33) % static_cast<std::uint64_t>(side));
        pts.push_back({x, y});
    }
    return pts;
}

double orient(GridPoint a, GridPoint b, GridPoint c) {
    return static_cast<double>((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

bool properly_cross(const DiagramEdge& e, const DiagramEdge& f) {
    const GridPoint p = e.site_a, q = e.site_b, r = f.site_a, s = f.site_b;
    if (p == r || p == s || q == r || q == s) return false;
    const double d1 = orient(p, q, r), d2 = orient(p, q, s), d3 = orient(r, s, p), d4 = orient(r, s, q);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

TEST(Triangulate, RandomCloudsGiveAValidDelaunayDiagram) {
    for (const std::uint64_t seed : {1ull, 7ull, 12345ull}) {
        const auto pts = cloud(seed, 120, 140);
        const auto edges = triangulate(pts);
        ASSERT_FALSE(edges.empty());

        std::set<std::pair<std::int64_t, std::int64_t>> distinct, connected;
        for (const auto& p : pts) distinct.insert({p.x, p.y});
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const auto& e = edges[i];
            connected.insert({e.site_a.x, e.site_a.y});
            connected.insert({e.site_b.x, e.site_b.y});
            if (i > 0) {
                const auto& prev = edges[i - 1];
                EXPECT_LT(std::tie(prev.site_a.x, prev.site_a.y, prev.site_b.x, prev.site_b.y),
                          std::tie(e.site_a.x, e.site_a.y, e.site_b.x, e.site_b.y));
            }
            if (e.kind == Kind::Segment) {
                for (const DiagramPoint& c : {e.a, e.b}) {
                    // a circumcentre of the edge's triangles: equidistant from
                    // both sites, and its circle holds no input point
                    const double ra = std::hypot(c.x - e.site_a.x, c.y - e.site_a.y);
                    const double rb = std::hypot(c.x - e.site_b.x, c.y - e.site_b.y);
                    EXPECT_NEAR(ra, rb, 1e-9 * (1.0 + ra));
                    for (const auto& p : pts) {
                        EXPECT_GE(std::hypot(c.x - p.x, c.y - p.y), ra * (1.0 - 1e-9)) << "seed " << seed;
                    }
                }
            }
            for (std::size_t j = i + 1; j < edges.size(); ++j) {
                EXPECT_FALSE(properly_cross(e, edges[j])) << "seed " << seed;
            }
        }
        EXPECT_EQ(connected, distinct) << "every distinct point is connected, seed " << seed;
    }
}

// The in-circle tolerance is (M^2)(M^2) * 1e-9 with M the largest absolute
// coordinate: it grows with the distance from the origin, not with the
// spacing of the points. The same six points (a 4 x 4 square and two inside
// it), shifted away from the origin, show what that does: up to a shift of
// about 100 the diagram is the true one; at 1000 (tolerance about 1e3) the
// in-circle determinants of the small triangles fall below it, so the two
// inner points find no bad triangle and stay unconnected, like duplicates;
// at 5000 (tolerance about 6e5) every triangle that survives also touches an
// enclosing corner, so the result degrades to the sorted DelaunayOnly chain.
TEST(Triangulate, AbsoluteInCircleToleranceDropsCloselySpacedPointsFarFromOrigin) {
    const std::vector<GridPoint> shape = {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 1}, {1, 3}};
    struct Case {
        std::int64_t shift;
        std::size_t edges;
        std::size_t connected_points;
        bool chain;
    };
    const std::vector<Case> cases = {
        {0, 11, 6, false},
        {100, 11, 6, false},
        {1000, 5, 4, false},
        {5000, 5, 6, true},
    };
    const auto at_origin = triangulate(shape);
    for (const auto& c : cases) {
        std::vector<GridPoint> pts = shape;
        for (auto& p : pts) {
            p.x += c.shift;
            p.y += c.shift;
        }
        const auto edges = triangulate(pts);
        EXPECT_EQ(edges.size(), c.edges) << "shift " << c.shift;
        std::set<std::pair<std::int64_t, std::int64_t>> connected;
        bool all_delaunay_only = true;
        for (const auto& e : edges) {
            connected.insert({e.site_a.x, e.site_a.y});
            connected.insert({e.site_b.x, e.site_b.y});
            all_delaunay_only = all_delaunay_only && e.kind == Kind::DelaunayOnly;
        }
        EXPECT_EQ(connected.size(), c.connected_points) << "shift " << c.shift;
        EXPECT_EQ(all_delaunay_only, c.chain) << "shift " << c.shift;
        if (c.shift == 1000) {
            EXPECT_EQ(connected.count({c.shift + 2, c.shift + 1}), 0u);
            EXPECT_EQ(connected.count({c.shift + 1, c.shift + 3}), 0u);
        }
        if (c.edges == at_origin.size() && !c.chain) {
            // the true diagram, shifted
            for (std::size_t i = 0; i < edges.size(); ++i) {
                EXPECT_EQ(edges[i].kind, at_origin[i].kind) << "shift " << c.shift;
                EXPECT_EQ(edges[i].site_a.x - c.shift, at_origin[i].site_a.x);
                EXPECT_EQ(edges[i].site_b.y - c.shift, at_origin[i].site_b.y);
            }
        }
    }
}

}  // namespace
}  // namespace corvale
