#pragma once
// Delaunay triangulation of integer points (Bowyer-Watson) and, for every
// Delaunay edge, the matching edge of the dual (Voronoi) diagram.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvale {

// An input point of the triangulation, in generation-grid cells.
struct GridPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

// A point of the dual diagram (a circumcentre or a direction).
struct DiagramPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const DiagramPoint&, const DiagramPoint&) = default;
};

enum class DiagramEdgeKind : std::uint64_t {
    Segment = 0,       // a and b are the circumcentres of the two triangles
    Ray = 1,           // a is the origin, b the unit direction
    DelaunayOnly = 2,  // no dual edge; a and b are zero
};

struct DiagramEdge {
    DiagramEdgeKind kind = DiagramEdgeKind::DelaunayOnly;
    DiagramPoint a;
    DiagramPoint b;
    GridPoint site_a;  // the input point with the lower index
    GridPoint site_b;  // the input point with the higher index
    friend bool operator==(const DiagramEdge&, const DiagramEdge&) = default;
};

// Every Delaunay edge once, sorted by (site_a.x, site_a.y, site_b.x,
// site_b.y). Fewer than 3 points give an empty list; when no triangle
// survives (collinear input) the points are chained in (x, y) order with
// DelaunayOnly edges. A point equal to an earlier one stays unconnected.
// The in-circle tolerance is M^4 * 1e-9 with M the largest absolute
// coordinate, so it grows with the distance from the origin rather than with
// the spacing: points spaced below roughly 0.5% of M are judged co-circular,
// later ones among them may stay unconnected, and a tight cluster far from
// the origin can fall back to the DelaunayOnly chain.
std::vector<DiagramEdge> triangulate(std::span<const GridPoint> points);

// Circumcentre of a triangle; none when it is degenerate.
std::optional<DiagramPoint> circumcentre(DiagramPoint a, DiagramPoint b, DiagramPoint c);

}  // namespace corvale
