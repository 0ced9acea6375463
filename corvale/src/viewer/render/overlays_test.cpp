/*
 * Draws overlays onto small blank images and checks single pixels, whole-image equality or the
 * number of inked pixels. The cases build up from clipping and the 3 x 3 stamp to arrows, diagram
 * edges, warped lines, plate boundaries and plate vectors, so a fault in the stamp shows up in the
 * later tests too. Expected pixels follow from the stamp: ink reaches one pixel past a line or its
 * end, and many of the blank checks sit just beyond that. Tests share helpers but no state, and
 * most pass a straight warp to keep positions computable by hand.
 */
#include "corvale/src/viewer/render/overlays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "corvale/src/viewer/render/test_stages.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"

namespace corvale::viewer {
namespace {

using render_testing::pixel_at;

// Has to equal what new_rgba_image fills a fresh image with, since the tests compare untouched
// pixels against it.
constexpr Rgba kBlank{0, 0, 0, 0};
constexpr Rgba kInk{9, 9, 9, 255};

RgbaImage blank(std::uint32_t w, std::uint32_t h) { return std::move(*new_rgba_image(w, h)); }

// Counts exact matches on all four channels; the comparison yields 0 or 1, which is added
// directly. A pixel overdrawn by several stamps still counts once.
std::size_t inked(const RgbaImage& image, Rgba color = kInk) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < image.pixel_count(); ++i) n += load_pixel(image, i) == color;
    return n;
}

// The clip rectangle is 10 x 10 for each case. The coordinates and the clipped ends are exactly
// representable as doubles, which is why plain equality works without a tolerance.
TEST(ClipSegment, KeepsThePartInsideTheClosedRectangle) {
    struct Case {
        const char* name;
        Segment in;
        std::optional<Segment> want;
    };
    const Case cases[] = {
        {"enters from the left", {-5, 5, 5, 5}, Segment{0, 5, 5, 5}},
        {"inside", {1, 2, 3, 4}, Segment{1, 2, 3, 4}},
        {"crosses both sides", {-10, 5, 20, 5}, Segment{0, 5, 10, 5}},
        {"on the border counts as inside", {0, 10, 10, 10}, Segment{0, 10, 10, 10}},
        {"vertical left of the image", {-1, 0, -1, 10}, std::nullopt},
        {"vertical right of the image", {10.5, 0, 10.5, 10}, std::nullopt},
        {"diagonal outside", {11, 0, 20, 5}, std::nullopt},
        {"point inside", {3, 3, 3, 3}, Segment{3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        const auto got = clip_segment(c.in.x0, c.in.y0, c.in.x1, c.in.y1, 10, 10);
        // An assertion rather than an expectation: if only one side held a segment, the comparison
        // below could dereference an empty optional.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.want) << c.name;
        }
    }
}

// Clipping turns the first segment into (0, 5) to (5, 5), length 5, so floor(10) + 2 = 12 points
// are stamped about 0.45 apart and no column is skipped. Their centres cover columns 0 to 5; the
// stamps add column 6, while column -1 falls off the image. That gives 7 columns of 3 rows.
TEST(ThickSegment, StampsThreeByThreeAlongTheClippedSegment) {
    RgbaImage image = blank(10, 10);
    draw_thick_segment(image, kInk, -5, 5, 5, 5);
    for (std::uint32_t x = 0; x <= 6; ++x) {
        for (std::uint32_t y = 4; y <= 6; ++y) EXPECT_EQ(pixel_at(image, x, y), kInk) << x << "," << y;
    }
    EXPECT_EQ(pixel_at(image, 7, 5), kBlank);
    EXPECT_EQ(pixel_at(image, 3, 3), kBlank);
    EXPECT_EQ(inked(image), 7u * 3u);

    RgbaImage edge = blank(10, 10);
    // The border x = 10 survives clipping but lies in pixel column 10, outside the image. Of the
    // stamp's columns 9 to 11 only 9 exists, and rows 2 to 4 widen to 1 to 5.
    draw_thick_segment(edge, kInk, 10, 2, 10, 4);  // on the right border
    EXPECT_EQ(inked(edge), 5u) << "column 9, rows 1..5 only";
    for (std::uint32_t y = 1; y <= 5; ++y) EXPECT_EQ(pixel_at(edge, 9, y), kInk);

    RgbaImage point = blank(5, 5);
    // Length 0 gives floor(0) + 2 = 2 points at the same place, both stamping pixels 1 to 3 on
    // each axis.
    draw_thick_segment(point, kInk, 2.5, 2.5, 2.5, 2.5);
    EXPECT_EQ(inked(point), 9u) << "a zero-length segment is one stamp";
}

TEST(Arrow, HeadOnlyFromLengthTwo) {
    RgbaImage shaft_only = blank(20, 20);
    // The length is 1.5, below the limit of 2, so the result must match the bare shaft pixel for
    // pixel.
    draw_arrow(shaft_only, kInk, 5, 5, 6.5, 5);
    RgbaImage line = blank(20, 20);
    draw_thick_segment(line, kInk, 5, 5, 6.5, 5);
    EXPECT_TRUE(render_testing::same_image(shaft_only, line));

    // A 50-cell arrow: head 10 long, wings 4 either side of the shaft.
    RgbaImage arrow = blank(100, 100);
    // The wings end at (50, 46) and (50, 54). The stamp around the lower-numbered end covers
    // columns 49 to 51, so column 48 stays blank; the other end reaches row 55, so row 56 does.
    draw_arrow(arrow, kInk, 10, 50, 60, 50);
    EXPECT_EQ(pixel_at(arrow, 50, 54), kInk);
    EXPECT_EQ(pixel_at(arrow, 50, 46), kInk);
    EXPECT_EQ(pixel_at(arrow, 50, 56), kBlank);
    EXPECT_EQ(pixel_at(arrow, 49, 46), kInk) << "stamp around the wing's end";
    EXPECT_EQ(pixel_at(arrow, 48, 46), kBlank);
}

// For a ray, a is the origin and b a direction, not a second end point.
DiagramEdge ray(double x, double y, double dx, double dy) {
    DiagramEdge e;
    e.kind = DiagramEdgeKind::Ray;
    e.a = {x, y};
    e.b = {dx, dy};
    return e;
}

// One edge yields both lines: the ray along row 10 and the site line down column 2. The ray's far
// end is clipped to x = 40, whose stamp still inks column 39. At the origin the stamp covers
// columns 9 to 11, leaving column 8 blank.
TEST(OverlayLines, RaysRunToTheBorderAndDelaunayJoinsSites) {
    RgbaImage image = blank(40, 20);
    DiagramEdge r = ray(10, 10, 1, 0);
    r.site_a = {2, 2};
    r.site_b = {2, 17};
    const std::vector<DiagramEdge> edges{r};
    draw_overlay_lines(image, edges, true, true, straight_boundary_warp());
    EXPECT_EQ(pixel_at(image, 39, 10), kVoronoiColor);
    EXPECT_EQ(pixel_at(image, 10, 10), kVoronoiColor);
    EXPECT_EQ(pixel_at(image, 8, 10), kBlank) << "starts at its origin";
    EXPECT_EQ(pixel_at(image, 2, 9), kDelaunayColor);

    RgbaImage none = blank(40, 20);
    DiagramEdge only;
    only.kind = DiagramEdgeKind::DelaunayOnly;
    const std::vector<DiagramEdge> delaunay_only{only};
    draw_overlay_lines(none, delaunay_only, false, true, straight_boundary_warp());
    EXPECT_EQ(inked(none, kVoronoiColor), 0u);
}

TEST(OverlayLines, ScaledToALargerImage) {
    // Generation cells 10 x 5 shown on a 40 x 20 image: x = 5 is column 20.
    RgbaImage image = blank(40, 20);
    DiagramEdge e;
    e.kind = DiagramEdgeKind::Segment;
    e.a = {5, 0};
    e.b = {5, 5};
    e.site_a = {1, 1};
    e.site_b = {9, 1};
    const std::vector<DiagramEdge> edges{e};
    const OverlayScale scale = overlay_scale(40, 20, 10, 5);
    EXPECT_EQ(scale, (OverlayScale{4.0, 4.0}));
    // Sites (1, 1) and (9, 1) become (4, 4) and (36, 4), so the two lines cross at column 20. The
    // loop over that column also relies on Voronoi edges being drawn after Delaunay edges.
    draw_overlay_lines(image, edges, true, true, straight_boundary_warp(), scale);
    for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(pixel_at(image, 20, y), kVoronoiColor) << y;
    EXPECT_EQ(pixel_at(image, 5, 10), kBlank);
    EXPECT_EQ(pixel_at(image, 30, 4), kDelaunayColor) << "sites scaled as well";
}

TEST(WarpedLines, StraightWithoutStrengthAndBentWithIt) {
    const BoundaryWarp straight = straight_boundary_warp();
    EXPECT_EQ(straight.boundary_warp_offset(12.5, 7.25), (std::pair<double, double>{0.0, 0.0}));
    EXPECT_EQ(straight.unwarp_point(12.5, 7.25), (std::pair<double, double>{12.5, 7.25}));
    RgbaImage warped = blank(64, 64);
    RgbaImage line = blank(64, 64);
    draw_warped_segment(warped, straight, kInk, 3, 3, 60, 40);
    draw_thick_segment(line, kInk, 3, 3, 60, 40);
    EXPECT_TRUE(render_testing::same_image(warped, line));

    TectonicPlatesSettings settings;
    settings.boundary_warp_strength = 0.1;
    settings.boundary_warp_scale = 0.3;
    const BoundaryWarp strong = plate_view_warp(7, settings, 64.0);
    // Without a positive strength draw_warped_segment would take its straight path, and the checks
    // below would say nothing about bending.
    ASSERT_GT(strong.warp_strength, 0.0);
    RgbaImage bent = blank(64, 64);
    draw_warped_segment(bent, strong, kInk, 3, 32, 60, 32);
    EXPECT_FALSE(render_testing::same_image(bent, line));
    // The drawn line passes through the unwarped points.
    const auto [mx, my] = strong.unwarp_point(31.5, 32.0);
    EXPECT_EQ(pixel_at(bent, static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my)), kInk);

    RgbaImage no_grid = blank(32, 32);
    draw_distortion_grid(no_grid, straight);
    EXPECT_EQ(inked(no_grid, kDistortionGridColor), 0u) << "no grid without a warp";
    RgbaImage grid = blank(32, 32);
    draw_distortion_grid(grid, strong);
    EXPECT_GT(inked(grid, kDistortionGridColor), 0u);
}

// Covers both outcomes: 17 octaves stand for settings the generator refuses, where the strength
// must fall to 0, and 3 octaves for accepted ones, where the view must use the generator's warp
// unchanged.
TEST(PlateViewWarp, RefusedSettingsGiveStraightLines) {
    TectonicPlatesSettings settings;
    settings.boundary_warp_octaves = 17;
    EXPECT_EQ(plate_view_warp(1, settings, 100.0).warp_strength, 0.0);
    settings.boundary_warp_octaves = 3;
    auto generator = new_boundary_warp(1, settings, 100.0);
    ASSERT_TRUE(generator.has_value());
    EXPECT_EQ(plate_view_warp(1, settings, 100.0), *generator);
}

PlateBoundary boundary(double x0, double y0, double x1, double y1, PlateBoundaryClass c,
                       std::array<float, 2> motion, std::array<float, 2> site_a) {
    PlateBoundary b;
    b.kind = 0;
    b.a = {x0, y0};
    b.b = {x1, y1};
    b.class_ = c;
    b.relative_motion = motion;
    b.site_a = site_a;
    return b;
}

// Site A at x = 40 puts its side left of the boundary, at column 46. Its arrow runs from y = 50 to
// 52.5 and the stamp reaches row 53; the arrow at column 54 runs to 47.5 and reaches row 46.
TEST(PlateBoundaries, ClassColoursAndMotionArrows) {
    // The fastest boundary's arrows are min(A, 0.45 x clipped length) long:
    // A = 100 * 0.025 = 2.5, four cells either side of the midpoint.
    const std::vector<PlateBoundary> boundaries{
        boundary(50, 0, 50, 100, PlateBoundaryClass::convergent, {0.0f, 1.0f}, {40.0f, 50.0f}),
    };
    RgbaImage image = blank(100, 100);
    draw_plate_boundaries(image, boundaries, straight_boundary_warp());
    EXPECT_EQ(pixel_at(image, 50, 10), kConvergentColor);
    EXPECT_EQ(pixel_at(image, 46, 53), kConvergentColor) << "site A's side moves with +y";
    EXPECT_EQ(pixel_at(image, 46, 46), kBlank);
    EXPECT_EQ(pixel_at(image, 54, 46), kConvergentColor) << "the other side moves the opposite way";
    EXPECT_EQ(pixel_at(image, 54, 54), kBlank);

    // Crossing boundaries: the later one is on top.
    const std::vector<PlateBoundary> crossing{
        boundary(0, 20, 40, 20, PlateBoundaryClass::divergent, {0.0f, 0.0f}, {0.0f, 0.0f}),
        boundary(20, 0, 20, 40, PlateBoundaryClass::transform, {0.0f, 0.0f}, {0.0f, 0.0f}),
    };
    RgbaImage cross = blank(40, 40);
    draw_plate_boundaries(cross, crossing, straight_boundary_warp());
    EXPECT_EQ(pixel_at(cross, 20, 20), kTransformColor);
    EXPECT_EQ(pixel_at(cross, 5, 20), kDivergentColor);
}

// The speeds are 2, 1, 0 and about 1.41, and the longest arrow is 100 * 0.04 = 4 cells, so one
// unit of speed is 2 cells. The first arrow ends at x = 14 with ink to 15, the second at y = 32
// with ink to 33. The fourth plate has no position and must be skipped without reading past the
// list.
TEST(PlateVectors, FastestIsFourPercentOfTheShortSide) {
    const std::vector<PlateVector> velocities{{2.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    const std::vector<PlateCentroid> positions{{10.0f, 10.0f}, {30.0f, 30.0f}, {5.0f, 5.0f}};  // one short
    RgbaImage image = blank(200, 100);
    draw_plate_vectors(image, velocities, positions);
    EXPECT_EQ(pixel_at(image, 14, 10), kPlateVectorColor) << "4 cells long";
    EXPECT_EQ(pixel_at(image, 16, 10), kBlank);
    EXPECT_EQ(pixel_at(image, 30, 32), kPlateVectorColor) << "half as fast";
    EXPECT_EQ(pixel_at(image, 30, 34), kBlank);
    EXPECT_EQ(pixel_at(image, 5, 5), kBlank) << "a resting plate draws nothing";
}

}  // namespace
}  // namespace corvale::viewer
