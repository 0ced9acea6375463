/*
 * Draws the line overlays on top of a finished layer image: diagram edges, plate boundaries with
 * motion arrows, velocity arrows and the distortion grid. Each of them ends in draw_thick_segment,
 * which clips to the image and writes 3x3 stamps. Coordinates are pixels there;
 * draw_warped_segment and draw_overlay_lines accept grid cells and convert them with an
 * OverlayScale, after any warping. Pixels are overwritten without blending, so whatever is drawn
 * later covers what came before.
 */
#include "corvale/src/viewer/render/overlays.hpp"

#include <algorithm>
#include <cmath>

#include "platform/numeric.hpp"

namespace corvale::viewer {

namespace {

// Speeds at or below this count as standing still; it also guards the divisions by a speed further
// down.
constexpr float kF32Epsilon = 1.1920929e-7f;
constexpr double kF64Epsilon = 2.220446049250313e-16;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

Point scaled(Point p, OverlayScale s) { return Point{p.x * s.sx, p.y * s.sy}; }

// Paints the 3x3 block around (cx, cy) and skips the parts outside the image, so a stamp at (0, 0)
// writes four pixels. Coordinates are signed because cx - 1 may be -1, which would wrap to a huge
// value if unsigned.
void stamp(RgbaImage& image, Rgba color, std::int64_t cx, std::int64_t cy) {
    for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
        if (y < 0 || y >= static_cast<std::int64_t>(image.height)) continue;
        for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
            if (x < 0 || x >= static_cast<std::int64_t>(image.width)) continue;
            store_pixel(image, static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x), color);
        }
    }
}

// One Liang-Barsky boundary: false when the interval becomes empty.
bool clip_edge(double p, double q, double& t_in, double& t_out) {
    // The part of the line inside this boundary satisfies t * p <= q. With p = 0 the line runs
    // parallel to the boundary, so it is either wholly inside (q >= 0) or wholly outside, and the
    // division must be avoided.
    if (p == 0.0) return !(q < 0.0);
    const double r = q / p;
    // A negative p means the line enters at r, which can only raise t_in; a positive p means it
    // leaves at r, which can only lower t_out. Entering after the current exit, or leaving before
    // the current entry, leaves nothing.
    if (p < 0.0) {
        if (r > t_out) return false;
        if (r > t_in) t_in = r;
    } else {
        if (r < t_in) return false;
        if (r < t_out) t_out = r;
    }
    return true;
}

}  // namespace

Rgba boundary_class_color(PlateBoundaryClass c) {
    switch (c) {
        case PlateBoundaryClass::divergent: return kDivergentColor;
        case PlateBoundaryClass::convergent: return kConvergentColor;
        // Breaks to the shared return, so a value outside the enum also gets the transform colour.
        case PlateBoundaryClass::transform: break;
    }
    return kTransformColor;
}

OverlayScale overlay_scale(std::uint32_t image_width, std::uint32_t image_height, std::uint32_t grid_width,
                           std::uint32_t grid_height) {
    OverlayScale s;
    // A zero grid size leaves that axis at its default scale and avoids dividing by zero. An image
    // 1024 wide over a grid 256 wide gives 4 pixels per cell.
    if (grid_width != 0) s.sx = static_cast<double>(image_width) / static_cast<double>(grid_width);
    if (grid_height != 0) s.sy = static_cast<double>(image_height) / static_cast<double>(grid_height);
    return s;
}

// Narrows t from [0, 1] against the left, right, top and bottom edges in turn. From (-5, 5) to (5,
// 5) in a 10x10 area, the left edge raises t_in to 0.5 and the result runs from (0, 5) to (5, 5).
// The bounds are inclusive, so an end may lie exactly at x = width.
std::optional<Segment> clip_segment(double x0, double y0, double x1, double y1, double width, double height) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t_in = 0.0;
    double t_out = 1.0;
    if (!clip_edge(-dx, x0, t_in, t_out)) return std::nullopt;
    if (!clip_edge(dx, width - x0, t_in, t_out)) return std::nullopt;
    if (!clip_edge(-dy, y0, t_in, t_out)) return std::nullopt;
    if (!clip_edge(dy, height - y0, t_in, t_out)) return std::nullopt;
    return Segment{x0 + t_in * dx, y0 + t_in * dy, x0 + t_out * dx, y0 + t_out * dy};
}

void draw_thick_segment(RgbaImage& image, Rgba color, double x0, double y0, double x1, double y1) {
    // Clipping comes first so that the number of stamps depends on the visible part alone, however
    // far the ends lie outside.
    const auto clipped = clip_segment(x0, y0, x1, y1, image.width, image.height);
    if (!clipped) return;
    const Segment s = *clipped;
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    const std::uint64_t steps = platform::saturating_cast<std::uint64_t>(std::floor(2.0 * length));
    // Keeps the stamps less than half a pixel apart: a length of 3 gives n = 7 and a spacing of 3
    // / 7. A zero length gives n = 1, so a single point is still drawn and nd is never 0. A
    // saturated count is not incremented, as it would wrap to 0.
    const std::uint64_t n = steps == std::numeric_limits<std::uint64_t>::max() ? steps : steps + 1;
    const double nd = static_cast<double>(n);
    for (std::uint64_t t = 0; t <= n; ++t) {
        const double td = static_cast<double>(t);
        const double px = s.x0 + dx * td / nd;
        const double py = s.y0 + dy * td / nd;
        stamp(image, color, platform::saturating_cast<std::int64_t>(px), platform::saturating_cast<std::int64_t>(py));
        // With n at the largest value t <= n can never fail, so the loop has to end before t
        // wraps.
        if (t == n) break;
    }
}

void draw_arrow(RgbaImage& image, Rgba color, double x0, double y0, double x1, double y1) {
    draw_thick_segment(image, color, x0, y0, x1, y1);
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A shaft shorter than 2 gets no head, which also keeps the division below away from zero; the
    // negated test catches a NaN length as well.
    if (!(length >= 2.0)) return;
    const double ux = dx / length;
    const double uy = dy / length;
    // The head reaches back at most 10 pixels and opens by 0.4 of that to each side. An arrow from
    // (0, 0) to (20, 0) gets strokes from (10, 4) and (10, -4) to the tip; one of length 5 has its
    // head start level with the tail.
    const double h = std::min(length, 10.0);
    const double bx = x1 - h * ux;
    const double by = y1 - h * uy;
    const double w = 0.4 * h;
    const double nx = -uy * w;
    const double ny = ux * w;
    draw_thick_segment(image, color, bx + nx, by + ny, x1, y1);
    draw_thick_segment(image, color, bx - nx, by - ny, x1, y1);
}

void draw_warped_segment(RgbaImage& image, const BoundaryWarp& warp, Rgba color, double x0, double y0, double x1,
                         double y1, OverlayScale scale) {
    // Without a warp the line stays straight, so one segment is enough. The negated test sends a
    // NaN strength this way too.
    if (!(warp.warp_strength > 0.0)) {
        const Point a = scaled({x0, y0}, scale);
        const Point b = scaled({x1, y1}, scale);
        draw_thick_segment(image, color, a.x, a.y, b.x, b.y);
        return;
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // One piece per 4 units of unscaled length, rounded up: a length of 10 gives 3 pieces. The
    // minimum of 1 keeps nd from being 0 when both ends coincide.
    const std::uint64_t pieces = std::max<std::uint64_t>(
        platform::saturating_cast<std::uint64_t>(std::ceil(length * 0.25)), 1);
    const double nd = static_cast<double>(pieces);
    auto [qx, qy] = warp.unwarp_point(x0, y0);
    Point prev = scaled({qx, qy}, scale);
    for (std::uint64_t i = 1; i <= pieces; ++i) {
        const double f = static_cast<double>(i) / nd;
        // The warp is evaluated in the unscaled coordinates and the result is scaled afterwards;
        // scaling first would sample it at other places. Each piece starts where the last one
        // ended, so the curve has no gaps.
        const auto [nx, ny] = warp.unwarp_point(x0 + dx * f, y0 + dy * f);
        const Point next = scaled({nx, ny}, scale);
        draw_thick_segment(image, color, prev.x, prev.y, next.x, next.y);
        prev = next;
    }
}

std::optional<Segment> voronoi_segment(const DiagramEdge& edge) {
    switch (edge.kind) {
        case DiagramEdgeKind::Segment: return Segment{edge.a.x, edge.a.y, edge.b.x, edge.b.y};
        case DiagramEdgeKind::Ray:
            // For a ray, b is a direction and not a point, so the far end is a plus kRayLength
            // times b. Callers clip the result before drawing.
            return Segment{edge.a.x, edge.a.y, edge.a.x + kRayLength * edge.b.x, edge.a.y + kRayLength * edge.b.y};
        case DiagramEdgeKind::DelaunayOnly: break;
    }
    return std::nullopt;
}

void draw_overlay_lines(RgbaImage& image, std::span<const DiagramEdge> edges, bool show_delaunay, bool show_voronoi,
                        const BoundaryWarp& warp, OverlayScale scale) {
    // Delaunay lines are drawn first and never warped, so Voronoi lines lie on top where they
    // cross.
    if (show_delaunay) {
        for (const DiagramEdge& e : edges) {
            const Point a = scaled({static_cast<double>(e.site_a.x), static_cast<double>(e.site_a.y)}, scale);
            const Point b = scaled({static_cast<double>(e.site_b.x), static_cast<double>(e.site_b.y)}, scale);
            draw_thick_segment(image, kDelaunayColor, a.x, a.y, b.x, b.y);
        }
    }
    if (!show_voronoi) return;
    // The edges live in generation cells: clip against the image's extent
    // in those cells.
    const double width = static_cast<double>(image.width) / scale.sx;
    const double height = static_cast<double>(image.height) / scale.sy;
    for (const DiagramEdge& e : edges) {
        const auto segment = voronoi_segment(e);
        if (!segment) continue;
        // draw_warped_segment splits by length, so an unclipped ray would be cut into pieces far
        // beyond the image. Pieces that the warp pushes over the border are clipped again when
        // drawn.
        const auto clipped = clip_segment(segment->x0, segment->y0, segment->x1, segment->y1, width, height);
        if (!clipped) continue;
        draw_warped_segment(image, warp, kVoronoiColor, clipped->x0, clipped->y0, clipped->x1, clipped->y1, scale);
    }
}

void draw_plate_boundaries(RgbaImage& image, std::span<const PlateBoundary> boundaries, const BoundaryWarp& warp) {
    auto speed = [](const std::array<float, 2>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); };
    float m = 0.0f;
    // The fastest boundary is found first because arrow lengths are relative to it. A NaN speed
    // never replaces m here, and its own arrows are skipped below.
    for (const PlateBoundary& b : boundaries) m = std::max(m, speed(b.relative_motion));
    const double reach = static_cast<double>(std::min(image.width, image.height)) * 0.025;
    for (const PlateBoundary& b : boundaries) {
        DiagramEdge edge;
        edge.kind = static_cast<DiagramEdgeKind>(b.kind);
        edge.a = DiagramPoint{b.a[0], b.a[1]};
        edge.b = DiagramPoint{b.b[0], b.b[1]};
        // kind is a raw number cast to the enum above; values over 1 are dropped and have neither
        // line nor arrows.
        const auto segment = b.kind <= 1 ? voronoi_segment(edge) : std::nullopt;
        if (!segment) continue;
        // The ends are taken as pixels: the clip uses the image size and no scale is passed on, so
        // the image must have the resolution of the plate grid.
        const auto c = clip_segment(segment->x0, segment->y0, segment->x1, segment->y1, image.width, image.height);
        if (!c) continue;
        const Rgba color = boundary_class_color(b.class_);
        draw_warped_segment(image, warp, color, c->x0, c->y0, c->x1, c->y1);

        const float s = speed(b.relative_motion);
        // The line is already drawn at this point, so a boundary without relative motion keeps its
        // line and just lacks arrows.
        if (!(m > kF32Epsilon) || !(s > kF32Epsilon)) continue;
        const double cx = c->x1 - c->x0;
        const double cy = c->y1 - c->y0;
        const double clipped_length = std::sqrt(cx * cx + cy * cy);
        // The fastest boundary gets 2.5 percent of the shorter image side, others proportionally
        // less, and none more than 0.45 of its visible line. In a 400x300 image the reach is 7.5,
        // but a boundary 10 pixels long is held to 4.5.
        const double length = std::min(static_cast<double>(s / m) * reach, 0.45 * clipped_length);
        if (!(length > 0.0)) continue;
        const double mx = (c->x0 + c->x1) * 0.5;
        const double my = (c->y0 + c->y1) * 0.5;
        const double ax = static_cast<double>(b.site_a[0]) - mx;
        const double ay = static_cast<double>(b.site_a[1]) - my;
        const double a_len = std::sqrt(ax * ax + ay * ay);
        double ox = 0.0;
        double oy = 4.0;
        // Moves the arrows 4 pixels off the line's midpoint towards site_a. If the midpoint
        // coincides with the site there is no direction to normalise, and the offset stays at (0,
        // 4).
        if (a_len > kF64Epsilon) {
            ox = ax / a_len * 4.0;
            oy = ay / a_len * 4.0;
        }
        const double vx = static_cast<double>(b.relative_motion[0] / s) * length;
        const double vy = static_cast<double>(b.relative_motion[1] / s) * length;
        // The arrow on site_a's side follows relative_motion, and its mirror image on the other
        // side points the opposite way.
        draw_arrow(image, color, mx + ox, my + oy, mx + ox + vx, my + oy + vy);
        draw_arrow(image, color, mx - ox, my - oy, mx - ox - vx, my - oy - vy);
    }
}

void draw_plate_vectors(RgbaImage& image, std::span<const PlateVector> velocities,
                        std::span<const PlateCentroid> positions) {
    auto speed = [](const PlateVector& v) { return std::sqrt(v.x * v.x + v.y * v.y); };
    float m = 0.0f;
    for (const PlateVector& v : velocities) m = std::max(m, speed(v));
    // If nothing moves there is no scale for the arrows, and dividing by m would fail.
    if (!(m > kF32Epsilon)) return;
    // The fastest plate gets an arrow of 4 percent of the shorter side: 12 pixels in a 500x300
    // image, and a plate at half that speed gets 6.
    const double reach = static_cast<double>(std::min(image.width, image.height)) * 0.04;
    // Velocities and positions are paired by index; extra entries in the longer list are not
    // drawn, though an extra velocity still counts towards m.
    const std::size_t drawn = std::min(velocities.size(), positions.size());
    for (std::size_t i = 0; i < drawn; ++i) {
        const PlateVector& v = velocities[i];
        if (!(speed(v) > kF32Epsilon)) continue;
        const double px = positions[i].x;
        const double py = positions[i].y;
        draw_arrow(image, kPlateVectorColor, px, py, px + static_cast<double>(v.x / m) * reach,
                   py + static_cast<double>(v.y / m) * reach);
    }
}

void draw_distortion_grid(RgbaImage& image, const BoundaryWarp& warp) {
    if (!(warp.warp_strength > 0.0)) return;
    const double width = image.width;
    const double height = image.height;
    // Twelve intervals span the longer side, with a step of at least one pixel for tiny images. A
    // 1200x600 image gets lines every 100 pixels, 13 vertical and 7 horizontal, each bent at
    // points 25 pixels apart.
    const double step = std::max(std::max(width, height) / 12.0, 1.0);
    const double spacing = step * 0.25;
    auto moved = [&](double x, double y) {
        const auto [dx, dy] = warp.boundary_warp_offset(x, y);
        return Point{x + dx, y + dy};
    };
    // Positions are computed as i * step and not summed up, so rounding errors do not accumulate
    // along the image. A line ends at the last multiple of spacing that fits: with a height of 610
    // and a spacing of 25 it stops at 600.
    for (std::uint64_t i = 0; static_cast<double>(i) * step <= width; ++i) {
        const double x = static_cast<double>(i) * step;
        Point prev = moved(x, 0.0);
        for (std::uint64_t j = 1; static_cast<double>(j) * spacing <= height; ++j) {
            const Point next = moved(x, static_cast<double>(j) * spacing);
            draw_thick_segment(image, kDistortionGridColor, prev.x, prev.y, next.x, next.y);
            prev = next;
        }
    }
    for (std::uint64_t j = 0; static_cast<double>(j) * step <= height; ++j) {
        const double y = static_cast<double>(j) * step;
        Point prev = moved(0.0, y);
        for (std::uint64_t i = 1; static_cast<double>(i) * spacing <= width; ++i) {
            const Point next = moved(static_cast<double>(i) * spacing, y);
            draw_thick_segment(image, kDistortionGridColor, prev.x, prev.y, next.x, next.y);
            prev = next;
        }
    }
}

}  // namespace corvale::viewer
