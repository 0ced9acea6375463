/*
 * Turns a set of grid points into a sorted list of edges, each with its dual segment or ray where
 * one can be computed. Points are inserted one at a time into a triangle list that starts as a
 * single enclosing triangle; once its corners are removed, sorting the remaining triangles' edges
 * brings together those that share one, and their circumcentres give the dual edge. Vertices are
 * passed around as indices, and an input point has the same index in the input and in the working
 * array. If no triangle remains, the points are linked in sorted order instead.
 */
#include "corvale/src/tectonic_plates/delaunay.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <tuple>

#include "platform/error.hpp"

namespace corvale {

namespace {

using Triangle = std::array<std::uint32_t, 3>;

// An unordered edge (lo < hi) with the triangle it came from.
struct EdgeRef {
    // Both ends are vertex indices; the triangle is a position in the final triangle list, or a
    // constant 0 while a cavity is being collected.
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    std::uint32_t triangle = 0;
};

// Neighbouring triangles walk their shared edge in opposite directions, so ordering the ends makes
// the two copies equal: (5, 2) and (2, 5) both become lo 2, hi 5.
EdgeRef make_edge(std::uint32_t u, std::uint32_t v, std::uint32_t triangle) {
    return u < v ? EdgeRef{u, v, triangle} : EdgeRef{v, u, triangle};
}

bool edge_less(const EdgeRef& l, const EdgeRef& r) {
    return std::tie(l.lo, l.hi, l.triangle) < std::tie(r.lo, r.hi, r.triangle);
}

bool site_less(const GridPoint& l, const GridPoint& r) { return std::tie(l.x, l.y) < std::tie(r.x, r.y); }

bool diagram_less(const DiagramEdge& l, const DiagramEdge& r) {
    return std::tie(l.site_a.x, l.site_a.y, l.site_b.x, l.site_b.y) <
           std::tie(r.site_a.x, r.site_a.y, r.site_b.x, r.site_b.y);
}

// The in-circle determinant of p against a positively oriented triangle:
// positive when p lies inside its circumcircle.
double in_circle(DiagramPoint A, DiagramPoint B, DiagramPoint C, DiagramPoint p) {
    // Moving p to the origin reduces the test to a 3x3 determinant. For (0,0), (4,0), (0,4) and p
    // = (1,1) it is 2*8 + 10*4 + 10*4 = 96, inside; p = (4,4) lies on the circle and gives 0.
    const double ax = A.x - p.x, ay = A.y - p.y;
    const double bx = B.x - p.x, by = B.y - p.y;
    const double cx = C.x - p.x, cy = C.y - p.y;
    const double a2 = ax * ax + ay * ay;
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    return a2 * (bx * cy - by * cx) + b2 * (cx * ay - cy * ax) + c2 * (ax * by - ay * bx);
}

// Needs at least one point, because the reserve subtracts one from the size. Equal points become
// neighbours after sorting and get an edge of zero length. Here site_a is the earlier point in (x,
// y) order, whatever its input index.
std::vector<DiagramEdge> fallback_chain(std::span<const GridPoint> points) {
    std::vector<GridPoint> sorted(points.begin(), points.end());
    std::sort(sorted.begin(), sorted.end(), site_less);
    std::vector<DiagramEdge> out;
    out.reserve(sorted.size() - 1);
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        DiagramEdge e;
        e.kind = DiagramEdgeKind::DelaunayOnly;
        e.site_a = sorted[i];
        e.site_b = sorted[i + 1];
        out.push_back(e);
    }
    return out;
}

}  // namespace

std::optional<DiagramPoint> circumcentre(DiagramPoint A, DiagramPoint B, DiagramPoint C) {
    // Four times the signed area, so zero means collinear or repeated vertices and would divide by
    // zero below. The sign cancels in the quotients, so either orientation works. For (0,0),
    // (4,0), (0,4), g is 32 and both coordinates are 64 / 32 = 2.
    const double g = 2.0 * (A.x * (B.y - C.y) + B.x * (C.y - A.y) + C.x * (A.y - B.y));
    if (g == 0.0) return std::nullopt;
    const double a2 = A.x * A.x + A.y * A.y;
    const double b2 = B.x * B.x + B.y * B.y;
    const double c2 = C.x * C.x + C.y * C.y;
    const double x = (a2 * (B.y - C.y) + b2 * (C.y - A.y) + c2 * (A.y - B.y)) / g;
    const double y = (a2 * (C.x - B.x) + b2 * (A.x - C.x) + c2 * (B.x - A.x)) / g;
    return DiagramPoint{x, y};
}

std::vector<DiagramEdge> triangulate(std::span<const GridPoint> points) {
    const std::size_t n = points.size();
    if (n < 3) return {};
    // The enclosing corners take indices up to count + 2, which must still fit in 32 bits.
    if (n > 0xFFFFFFF0u) platform::fatal("triangulate: too many points");
    const auto count = static_cast<std::uint32_t>(n);

    std::vector<DiagramPoint> P;
    P.reserve(n + 3);
    double min_x = static_cast<double>(points[0].x), max_x = min_x;
    double min_y = static_cast<double>(points[0].y), max_y = min_y;
    double largest = 0.0;
    for (const GridPoint& q : points) {
        const double x = static_cast<double>(q.x), y = static_cast<double>(q.y);
        P.push_back({x, y});
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        largest = std::max(largest, std::max(std::fabs(x), std::fabs(y)));
    }
    double d = std::max(max_x - min_x, max_y - min_y);
    // Keeps the enclosing triangle from collapsing when all points coincide.
    d = std::max(d, 1.0);
    // Lower left, lower right, top: this order is positively oriented, as in_circle requires.
    // Points spanning 0..6 by 0..5 give d = 6 and corners (-60,-60), (66,-60), (3,125).
    P.push_back({min_x - 10.0 * d, min_y - 10.0 * d});
    P.push_back({max_x + 10.0 * d, min_y - 10.0 * d});
    P.push_back({(max_x + min_x) * 0.5, max_y + 20.0 * d});
    // The tolerance grows with the coordinates' magnitude, not with the
    // spacing of the points (see the closely-spaced test).
    const double eps = (largest * largest) * (largest * largest) * 1e-9;

    std::vector<Triangle> triangles{{count, count + 1, count + 2}};
    std::vector<Triangle> next;
    std::vector<EdgeRef> cavity;
    // Each pass removes the triangles whose circumcircle holds p and fills the hole with triangles
    // that meet at p. When none qualifies, the list is unchanged and p stays without edges.
    for (std::uint32_t pi = 0; pi < count; ++pi) {
        const DiagramPoint p = P[pi];
        next.clear();
        cavity.clear();
        for (const Triangle& t : triangles) {
            if (in_circle(P[t[0]], P[t[1]], P[t[2]], p) > eps) {
                cavity.push_back(make_edge(t[0], t[1], 0));
                cavity.push_back(make_edge(t[1], t[2], 0));
                cavity.push_back(make_edge(t[2], t[0], 0));
            } else {
                next.push_back(t);
            }
        }
        // Edges seen once bound the cavity; shared ones are interior.
        std::sort(cavity.begin(), cavity.end(), edge_less);
        for (std::size_t i = 0; i < cavity.size();) {
            std::size_t j = i + 1;
            while (j < cavity.size() && cavity[j].lo == cavity[i].lo && cavity[j].hi == cavity[i].hi) ++j;
            // Removing triangles (0,1,2) and (0,2,3) lists edge 0-2 twice, so it is dropped, and
            // the four outer edges each form a new triangle with p.
            if (j - i == 1) {
                const std::uint32_t e0 = cavity[i].lo, e1 = cavity[i].hi;
                const DiagramPoint a = P[e0], b = P[e1];
                // Sorting the ends lost the edge's direction, so the orientation is worked out
                // again. A negatively oriented triangle would flip the sign of in_circle in later
                // passes.
                const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                next.push_back(cross >= 0.0 ? Triangle{e0, e1, pi} : Triangle{e1, e0, pi});
            }
            i = j;
        }
        triangles.swap(next);
    }

    // Indices from count upwards are the enclosing corners. Edges that lose a neighbour here are
    // left with one triangle, which the output loop handles separately.
    std::erase_if(triangles, [count](const Triangle& t) { return t[0] >= count || t[1] >= count || t[2] >= count; });
    if (triangles.empty()) return fallback_chain(points);

    // Runs parallel to the triangle list, so that list must keep its order from here on.
    std::vector<std::optional<DiagramPoint>> centres;
    centres.reserve(triangles.size());
    std::vector<EdgeRef> edges;
    edges.reserve(triangles.size() * 3);
    for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
        const Triangle& t = triangles[ti];
        centres.push_back(circumcentre(P[t[0]], P[t[1]], P[t[2]]));
        const auto pos = static_cast<std::uint32_t>(ti);
        edges.push_back(make_edge(t[0], t[1], pos));
        edges.push_back(make_edge(t[1], t[2], pos));
        edges.push_back(make_edge(t[2], t[0], pos));
    }
    // Grouped by edge, each group's triangles in triangle-list order.
    std::sort(edges.begin(), edges.end(), edge_less);

    std::vector<DiagramEdge> out;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j].lo == edges[i].lo && edges[j].hi == edges[i].hi) ++j;
        DiagramEdge e;
        e.kind = DiagramEdgeKind::DelaunayOnly;
        e.site_a = points[edges[i].lo];
        e.site_b = points[edges[i].hi];
        if (j - i == 2) {
            const auto& c0 = centres[edges[i].triangle];
            const auto& c1 = centres[edges[i + 1].triangle];
            if (c0 && c1) {
                e.kind = DiagramEdgeKind::Segment;
                e.a = *c0;
                e.b = *c1;
            }
        } else if (j - i == 1) {
            const Triangle& t = triangles[edges[i].triangle];
            if (const auto& cc = centres[edges[i].triangle]) {
                const std::uint32_t lo = edges[i].lo, hi = edges[i].hi;
                const std::uint32_t* third = std::find_if(t.begin(), t.end(), [&](std::uint32_t v) { return v != lo && v != hi; });
                if (third == t.end()) platform::fatal("triangle has three distinct vertices");
                const DiagramPoint T = P[*third];
                // The edge's midpoint and the circumcentre both lie on its perpendicular bisector,
                // so their difference gives the ray's line.
                const double mx = (static_cast<double>(e.site_a.x) + static_cast<double>(e.site_b.x)) * 0.5;
                const double my = (static_cast<double>(e.site_a.y) + static_cast<double>(e.site_b.y)) * 0.5;
                const double ux = cc->x - mx, uy = cc->y - my;
                const double length = std::hypot(ux, uy);
                if (length > 0.0) {
                    DiagramPoint dir{ux / length, uy / length};
                    if (ux * (T.x - cc->x) + uy * (T.y - cc->y) > 0.0) dir = {-dir.x, -dir.y};
                    e.kind = DiagramEdgeKind::Ray;
                    e.a = *cc;
                    e.b = dir;
                }
            }
        }
        out.push_back(e);
        i = j;
    }
    // The loop emitted edges by vertex index, which follows input order, so they are sorted again
    // by coordinates.
    std::sort(out.begin(), out.end(), diagram_less);
    return out;
}

}  // namespace corvale
