#pragma once
// Lines drawn over the layer images: Delaunay and Voronoi edges, plate
// boundaries with their motion arrows, plate vectors and the warp's
// distortion grid, and the primitives they are built from. Coordinates are
// generation cells as doubles; the point (x, y) lies in pixel (floor x,
// floor y). Overlays draw sequentially, later lines over earlier ones.

#include <cstdint>
#include <optional>
#include <span>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/noise/boundary_warp.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"

namespace corvale::viewer {

inline constexpr Rgba kDelaunayColor{255, 84, 84, 255};
inline constexpr Rgba kVoronoiColor{84, 255, 255, 255};
inline constexpr Rgba kDivergentColor{64, 156, 255, 255};
inline constexpr Rgba kConvergentColor{255, 120, 40, 255};
inline constexpr Rgba kTransformColor{210, 210, 210, 255};
inline constexpr Rgba kPlateVectorColor{0, 0, 0, 255};
inline constexpr Rgba kDistortionGridColor{255, 220, 60, 255};

// Rays are drawn this far along their direction.
inline constexpr double kRayLength = 10'000'000.0;

Rgba boundary_class_color(PlateBoundaryClass c);

// Generation cells to image pixels: x * sx, y * sy. The identity for images
// at the generation size; an image of another size (a regions image rendered
// at the world size) draws its generation-cell lines where the cells are.
struct OverlayScale {
    double sx = 1.0;
    double sy = 1.0;
    friend bool operator==(const OverlayScale&, const OverlayScale&) = default;
};

// image size / grid size per axis; 1 on an axis whose grid side is 0.
OverlayScale overlay_scale(std::uint32_t image_width, std::uint32_t image_height, std::uint32_t grid_width,
                           std::uint32_t grid_height);

struct Segment {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// The part of the segment inside 0 <= x <= width, 0 <= y <= height
// (Liang-Barsky; the border counts as inside), or nothing.
std::optional<Segment> clip_segment(double x0, double y0, double x1, double y1, double width, double height);

// Not anti-aliased: 3 x 3 stamps at floor(2 L) + 2 points along the clipped
// segment, both ends included.
void draw_thick_segment(RgbaImage& image, Rgba color, double x0, double y0, double x1, double y1);

// Shaft plus a two-stroke head at (x1, y1); no head below length 2.
void draw_arrow(RgbaImage& image, Rgba color, double x0, double y0, double x1, double y1);

// The boundary whose unwarped image runs p0 -> p1, drawn through the
// inverse warp in pieces of four cells; straight when the warp's strength
// is not above 0.
void draw_warped_segment(RgbaImage& image, const BoundaryWarp& warp, Rgba color, double x0, double y0, double x1,
                         double y1, OverlayScale scale = {});

// The diagram's Voronoi edge as a segment (rays made long); none for a
// Delaunay-only edge.
std::optional<Segment> voronoi_segment(const DiagramEdge& edge);

// Delaunay edges (site to site, straight) when show_delaunay, then the
// clipped Voronoi edges through the warp when show_voronoi.
void draw_overlay_lines(RgbaImage& image, std::span<const DiagramEdge> edges, bool show_delaunay, bool show_voronoi,
                        const BoundaryWarp& warp, OverlayScale scale = {});

// The elevation view's plate boundaries in their class colours, with arrows
// of the relative motion on both sides of each boundary's midpoint.
void draw_plate_boundaries(RgbaImage& image, std::span<const PlateBoundary> boundaries, const BoundaryWarp& warp);

// One arrow per moving plate from its position; the fastest is
// min(width, height) * 0.04 cells long. Plates without a position are
// skipped.
void draw_plate_vectors(RgbaImage& image, std::span<const PlateVector> velocities,
                        std::span<const PlateCentroid> positions);

// Straight grid lines moved forward by the warp; nothing when the warp's
// strength is not above 0.
void draw_distortion_grid(RgbaImage& image, const BoundaryWarp& warp);

}  // namespace corvale::viewer
