/*
 * Checks the side panel's editor math with plain numbers, so no window or ImGui context is needed.
 * Positions, drags and texts are worked out from fixed inputs, and no state passes from one test
 * to the next. The cases concentrate on the ends of each range, where results are clamped, kept or
 * reported as none. Angles and curve outputs are compared with a tolerance, while texts must match
 * to the character.
 */
#include "corvale/src/viewer/controls/editor_logic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvale::viewer {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The bar's full width stands for 0.5, so 0.1 lands at 320 * 0.1 / 0.5 = 64 points from the left
// edge. Spans outside 0 to 0.5 stop at the nearer end.
TEST(InlandWaterBar, SpansFillTheBarUpToHalf) {
    // 0.1 and 0.2: segments of 20 %, 20 % and 60 %.
    EXPECT_FLOAT_EQ(inland_bar_x(0.1, 10.0f, 320.0f), 10.0f + 64.0f);
    EXPECT_FLOAT_EQ(inland_bar_x(0.2, 10.0f, 320.0f), 10.0f + 128.0f);
    EXPECT_FLOAT_EQ(inland_bar_x(0.7, 10.0f, 320.0f), 330.0f);
    EXPECT_FLOAT_EQ(inland_bar_x(-1.0, 10.0f, 320.0f), 10.0f);
    // Exactly 28 points is still too narrow, because the comparison is strict.
    EXPECT_FALSE(inland_segment_named(0.0f, 28.0f));
    EXPECT_TRUE(inland_segment_named(0.0f, 28.5f));
}

// A drag of 32 points on a 320-point bar is a tenth of 0.5, so the sea goes from 0.04 to 0.09. The
// other handle's value is the limit on the side where the two meet.
TEST(InlandWaterBar, HandlesMoveByHalfTheBarAndNeverCross) {
    struct Case {
        const char* name;
        // Chooses the function under test; `other` is then the lake for a sea drag and the sea for
        // a lake drag.
        bool sea;
        double value, other;
        float dx;
        double expected;
    };
    const Case cases[] = {
        {"sea moves", true, 0.04, 0.12, 32.0f, 0.09},
        {"sea stops at the lake", true, 0.04, 0.12, 320.0f, 0.12},
        {"sea stops at 0", true, 0.04, 0.12, -320.0f, 0.0},
        {"lake stops at 0.5", false, 0.12, 0.04, 640.0f, 0.5},
        {"lake stops at the sea", false, 0.12, 0.04, -320.0f, 0.04},
        // An empty interval from a loaded document keeps the value.
        {"sea past 0.5 keeps", false, 0.3, 0.6, 10.0f, 0.3},
        {"lake below 0 keeps", true, 0.1, -0.1, 10.0f, 0.1},
    };
    for (const Case& c : cases) {
        const double got = c.sea ? drag_inland_sea(c.value, c.other, c.dx, 320.0f)
                                 : drag_inland_lake(c.value, c.other, c.dx, 320.0f);
        // The tolerance is tight enough to notice dx / width being divided in float, whose
        // rounding of 0.1 alone is off by more than 1e-9.
        EXPECT_NEAR(got, c.expected, 1e-12) << c.name;
    }
}

// Screen y grows downward, so output 0 sits on the bottom edge 250 and output 1 on the top edge
// 50.
TEST(CurveEditor, MapsInputRightAndOutputUp) {
    EXPECT_EQ(curve_to_screen({0.0f, 0.0f}, 100.0f, 50.0f, 300.0f, 250.0f), (EditorPoint{100.0f, 250.0f}));
    EXPECT_EQ(curve_to_screen({1.0f, 1.0f}, 100.0f, 50.0f, 300.0f, 250.0f), (EditorPoint{300.0f, 50.0f}));
    EXPECT_EQ(curve_to_screen({0.25f, 0.5f}, 100.0f, 50.0f, 300.0f, 250.0f), (EditorPoint{150.0f, 150.0f}));
}

TEST(CurveEditor, DragConvertsPointsToCurveUnitsAndStopsAtTheEdges) {
    // 20 of 200 points adds 0.1 to the input; 40 points down takes 0.2 from the output.
    const auto p = drag_curve_point({0.5f, 0.5f}, 20.0f, 40.0f, 200.0f, 200.0f);
    EXPECT_FLOAT_EQ(p[0], 0.6f);
    EXPECT_FLOAT_EQ(p[1], 0.3f) << "dragging down lowers the output";
    EXPECT_EQ(drag_curve_point({0.9f, 0.1f}, 500.0f, 500.0f, 200.0f, 200.0f), (std::array<float, 2>{1.0f, 0.0f}));
    // With no movement at all the result is still clamped, so 1.7 becomes 1 and -0.4 becomes 0.
    EXPECT_EQ(drag_curve_point({1.7f, -0.4f}, 0.0f, 0.0f, 200.0f, 200.0f), (std::array<float, 2>{1.0f, 0.0f}))
        << "a loaded point outside the plot comes back in";
}

// 48 segments need 49 points. Inputs are expected at even steps of 1/48, and the output must equal
// the input to within 1e-5.
TEST(CurveEditor, IdentityControlPointsGiveTheIdentityCurve) {
    const auto line = curve_polyline({0.0f, 0.0f}, {1.0f, 1.0f});
    ASSERT_EQ(line.size(), 49u);
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_FLOAT_EQ(line[i][0], static_cast<float>(i) / 48.0f);
        EXPECT_NEAR(line[i][1], line[i][0], 1e-5f) << i;
    }
    // Control outputs of 2 and -1 lie outside the plot, yet no sampled output may leave it.
    for (const auto& p : curve_polyline({0.2f, 2.0f}, {0.8f, -1.0f})) {
        EXPECT_GE(p[1], 0.0f);
        EXPECT_LE(p[1], 1.0f);
    }
}

// With y growing downward, a pointer at dy = -30 is above the centre and reads 0 degrees. Pointers
// to the left must wrap to 270 or 315 rather than come out negative.
TEST(WindDial, PointerDirectionIsDegreesClockwiseFromNorth) {
    const struct {
        float dx, dy, degrees;
    } cases[] = {{0.0f, -30.0f, 0.0f}, {30.0f, 0.0f, 90.0f}, {0.0f, 30.0f, 180.0f},
                 {-30.0f, 0.0f, 270.0f}, {20.0f, -20.0f, 45.0f}, {-20.0f, -20.0f, 315.0f}};
    for (const auto& c : cases) {
        const auto d = wind_direction_from_pointer(c.dx, c.dy);
        ASSERT_TRUE(d);
        EXPECT_NEAR(*d, c.degrees, 1e-4f) << c.dx << "," << c.dy;
        // The tolerance above would let a value just below 0 through, so the half-open range is
        // checked separately.
        EXPECT_GE(*d, 0.0f);
        EXPECT_LT(*d, 360.0f);
    }
    // The distance is about 0.71 points, inside the 1-point dead zone.
    EXPECT_FALSE(wind_direction_from_pointer(0.5f, 0.5f)) << "too near the centre";
    EXPECT_FALSE(wind_direction_from_pointer(kNan, 3.0f));
    EXPECT_EQ(wind_direction_text(89.6f), "90°");
    EXPECT_NEAR(kWindDialRadius, 50.0f, 0.0f);
}

// 24 steps give 25 rim points, and the centre in front makes 26. A spread of 180 around north runs
// from -90 to 90 degrees in steps of 7.5, so index 13, twelve steps in, points straight up.
TEST(WindDial, WedgeSpansTheSpreadAroundTheNeedle) {
    const EditorPoint c{60.0f, 60.0f};
    EXPECT_TRUE(wind_wedge(c, 50.0f, 90.0f, 0.0f).empty());
    const auto half = wind_wedge(c, 50.0f, 0.0f, 180.0f);
    ASSERT_EQ(half.size(), 26u);
    EXPECT_EQ(half[0], c);
    // From due west through north to due east: the upper half disc.
    EXPECT_NEAR(half[1].x, 10.0f, 1e-4f);
    EXPECT_NEAR(half[1].y, 60.0f, 1e-4f);
    EXPECT_NEAR(half[13].x, 60.0f, 1e-4f);
    EXPECT_NEAR(half[13].y, 10.0f, 1e-4f);
    EXPECT_NEAR(half[25].x, 110.0f, 1e-4f);
    const EditorPoint tip = dial_point(c, 48.0f, 90.0f);
    EXPECT_NEAR(tip.x, 108.0f, 1e-4f);
    EXPECT_NEAR(tip.y, 60.0f, 1e-4f);
}

// One multiplier unit is 70 / 20 = 3.5 points. The position function takes the whole height of 84
// and leaves out the label strip itself, while the drag takes the plot height of 70 directly.
TEST(RiverThresholdEditor, MultipliersMapOverThePlotAndDragUpRaises) {
    // The plot is 70 points high (84 - 14).
    EXPECT_FLOAT_EQ(river_threshold_y(0.0f, 0.0f, 84.0f), 70.0f);
    EXPECT_FLOAT_EQ(river_threshold_y(20.0f, 0.0f, 84.0f), 0.0f);
    EXPECT_FLOAT_EQ(river_threshold_y(1.0f, 0.0f, 84.0f), 70.0f - 3.5f);
    EXPECT_FLOAT_EQ(river_threshold_y(50.0f, 0.0f, 84.0f), 0.0f);
    // 7 points up is a tenth of the plot, which adds 2.
    EXPECT_FLOAT_EQ(drag_river_threshold(1.0f, -7.0f, 70.0f), 3.0f);
    EXPECT_FLOAT_EQ(drag_river_threshold(1.0f, -700.0f, 70.0f), 20.0f) << "to the top";
    EXPECT_FLOAT_EQ(drag_river_threshold(1.0f, 700.0f, 70.0f), 0.0f) << "to the bottom";
    EXPECT_EQ(river_handle_text("flat", 1.0f), "flat 1.00");
    EXPECT_EQ(river_handle_text("steep", 12.345f), "steep 12.35");
}

// The count is capped by the concurrent streams and does not fall below 1, even for a budget
// smaller than one surface. Dividing 16 by the printed 5 would suggest 3, so the expected 2 cannot
// be derived from the rounded size in the text.
TEST(DropletStreams, ReadOutCountsTheStreamsTheBudgetHolds) {
    const struct {
        std::uint32_t budget, concurrent;
        const char* text;
    } cases[] = {
        {1024, 64, "→ 64 of 64 streams fit (5 MiB per surface)"},
        {16, 64, "→ 2 of 64 streams fit (5 MiB per surface)"},
        {1, 64, "→ 1 of 64 streams fit (5 MiB per surface)"},
        {1024, 8, "→ 8 of 8 streams fit (5 MiB per surface)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(droplet_streams_text(16000, 16000, 1200, c.budget, c.concurrent), c.text);
    }
}

TEST(ShareBars, SharesAreCountsOverTheirSum) {
    const std::vector<std::uint32_t> counts{1, 3, 0, 4};
    EXPECT_DOUBLE_EQ(*biome_share(counts, 1), 3.0 / 8.0);
    // Index 4 is one past the last count and gives none, unlike index 2, whose count of 0 is a
    // real share.
    EXPECT_FALSE(biome_share(counts, 4));
    EXPECT_DOUBLE_EQ(*biome_share({0, 0}, 0), 0.0) << "an empty map divides by 1";
    double sum = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) sum += *biome_share(counts, i);
    EXPECT_EQ(share_text(sum), "100.0%");
    EXPECT_EQ(share_text(3.0 / 8.0), "37.5%");
    EXPECT_FLOAT_EQ(share_fill_width(0.25), 20.0f);
    // A share above 1 fills the bar's 80 points and no more.
    EXPECT_FLOAT_EQ(share_fill_width(1.5), 80.0f);
}

TEST(SectionTexts, LabelsOfThePlatesLandValueAndResourcesSections) {
    // The text shows the complement, 1 - 0.9.
    EXPECT_EQ(oceanic_text(0.9), "(oceanic 0.10)");
    EXPECT_EQ(seed_plates_text(37), "Using 37 seed plates");
    EXPECT_EQ(seed_plates_text(1), "Using 1 seed plate");
    EXPECT_EQ(resource_summary_text(15, 11), "15 reusable profiles · 11 resources");
    EXPECT_EQ(resource_profiles_text({}), "Profiles: ");
    EXPECT_EQ(resource_profiles_text({"alluvial", "craton"}), "Profiles: alluvial, craton");
}

}  // namespace
}  // namespace corvale::viewer
