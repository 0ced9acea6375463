/*
 * Checks fit, placement and zoom limits against hand-computed numbers, and the pointer rule by
 * inverting image_rect before and after each zoom.
 */
#include "corvale/src/viewer/preview/view_transform.hpp"

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

TEST(ViewTransform, FitKeepsTheAspectRatio) {
    EXPECT_FLOAT_EQ(fit_scale({400, 300}, {100, 100}), 3.0f);
    // The smaller of 400 / 200 = 2 and 300 / 50 = 6 wins.
    EXPECT_FLOAT_EQ(fit_scale({400, 300}, {200, 50}), 2.0f);
    // The centre moves to (210, 145) and the half size is 100 * 3 / 2 = 150 on both axes.
    const ScreenRect r = image_rect({200, 150}, {10, -5}, 1.0f, {100, 100}, 3.0f);
    EXPECT_FLOAT_EQ(r.min_x, 60.0f);
    EXPECT_FLOAT_EQ(r.max_x, 360.0f);
    EXPECT_FLOAT_EQ(r.min_y, -5.0f);
    EXPECT_FLOAT_EQ(r.max_y, 295.0f);
}

// The texture position under the pointer before and after a zoom.
Point2 texel_under(const PanZoom& v, Point2 p, Point2 centre, Point2 size, float base) {
    const ScreenRect r = image_rect(centre, v.pan, v.zoom, size, base);
    const float s = base * v.zoom;
    return {(p[0] - r.min_x) / s, (p[1] - r.min_y) / s};
}

TEST(ViewTransform, ZoomKeepsThePointUnderThePointer) {
    const Point2 centre{200, 150}, size{128, 64}, pointer{260, 120};
    const float base = fit_scale({400, 300}, size);
    PanZoom v{{15.0f, -8.0f}, 1.0f};
    // The view carries over between rounds, so later ones start from a pan already moved. The
    // zooms 1.3, 0.91 and 2.275 stay inside the limits.
    for (float factor : {1.3f, 0.7f, 2.5f}) {
        const Point2 before = texel_under(v, pointer, centre, size, base);
        v = zoom_about_pointer(v, factor, pointer, centre, size, base);
        const Point2 after = texel_under(v, pointer, centre, size, base);
        EXPECT_NEAR(after[0], before[0], 1e-3f);
        EXPECT_NEAR(after[1], before[1], 1e-3f);
    }
}

TEST(ViewTransform, ZoomStopsAtItsLimits) {
    PanZoom v{{0, 0}, 30.0f};
    // 30 * 3 = 90 is cut to 40; after that 40 * 0.001 = 0.04 is raised to 0.2.
    v = zoom_about_pointer(v, 3.0f, {10, 10}, {0, 0}, {8, 8}, 1.0f);
    EXPECT_FLOAT_EQ(v.zoom, 40.0f);
    v = zoom_about_pointer(v, 0.001f, {10, 10}, {0, 0}, {8, 8}, 1.0f);
    EXPECT_FLOAT_EQ(v.zoom, 0.2f);
    // A factor of exactly 1 takes the early return, so the pan can be compared exactly.
    const PanZoom same = zoom_about_pointer(PanZoom{{3, 4}, 2.0f}, 1.0f, {10, 10}, {0, 0}, {8, 8}, 1.0f);
    EXPECT_EQ(same.pan, (Point2{3, 4}));
    EXPECT_FLOAT_EQ(same.zoom, 2.0f);
}

TEST(ViewTransform, ScrollFactor) {
    EXPECT_FLOAT_EQ(scroll_zoom_factor(0.0f, 1.0f), 1.0f);
    EXPECT_NEAR(scroll_zoom_factor(100.0f, 1.0f), std::exp(0.15f), 1e-6f);
    EXPECT_NEAR(scroll_zoom_factor(-100.0f, 2.0f), 2.0f * std::exp(-0.15f), 1e-6f);
}

}  // namespace
}  // namespace corvale::viewer
