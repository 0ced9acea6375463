/*
 * Runs the range slider's math on a 260-point bar, from value to position, from press to grabbed
 * handle, and from drag to new bound. Several tests chain the functions as a widget would: the
 * span and the handle track come first, then positions and drags computed from them. Special
 * attention goes to equal, inverted and NaN limits and to handles lying on top of each other.
 */
#include "corvale/src/viewer/controls/range_slider_logic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace corvale::viewer {
namespace {

TEST(RangeSlider, PositionsStayOnTheBarAndNeverDivideByZero) {
    struct Case {
        float v, min, max, x;
    };
    // With equal limits the span is the float epsilon, so 2.0 gives 0 / epsilon and stays left,
    // while 2.5 gives a huge ratio that is clamped to the right end. Inverted limits fall back to
    // the same epsilon.
    const std::vector<Case> cases = {
        {0.5f, 0.0f, 1.0f, 130.0f},  {0.0f, 0.0f, 1.0f, 0.0f},     {1.0f, 0.0f, 1.0f, 260.0f},
        {-3.0f, 0.0f, 1.0f, 0.0f},   {7.0f, 0.0f, 1.0f, 260.0f},    // outside: nearest end
        {2.0f, 2.0f, 2.0f, 0.0f},    {2.5f, 2.0f, 2.0f, 260.0f},    // equal limits
        {1.0f, 3.0f, 1.0f, 0.0f},                                   // inverted limits
    };
    for (const Case& c : cases) {
        const float span = range_slider_span(c.min, c.max);
        EXPECT_GT(span, 0.0f);
        EXPECT_FLOAT_EQ(range_slider_x(c.v, c.min, span, 0.0f, 260.0f), c.x) << c.v << " in " << c.min << ".." << c.max;
    }
}

// The other bound acts as the limit when it is present, and the slider's own end when it is not.
// Half the width would take 0.2 to 0.7, but the upper bound stops it at 0.6.
TEST(RangeSlider, HandlesCannotCross) {
    const float span = range_slider_span(0.0f, 1.0f);
    // 260 points of drag move a bound by the whole span.
    EXPECT_FLOAT_EQ(drag_lower_bound(0.2f, 0.6f, 130.0f, 260.0f, span, 0.0f, 1.0f), 0.6f);
    EXPECT_FLOAT_EQ(drag_lower_bound(0.2f, 0.6f, 26.0f, 260.0f, span, 0.0f, 1.0f), 0.3f);
    EXPECT_FLOAT_EQ(drag_lower_bound(0.2f, std::nullopt, 500.0f, 260.0f, span, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(drag_upper_bound(0.6f, 0.2f, -200.0f, 260.0f, span, 0.0f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(drag_upper_bound(0.6f, std::nullopt, -500.0f, 260.0f, span, 0.0f, 1.0f), 0.0f);
}

TEST(RangeSlider, EmptyOrNanClampIntervalKeepsTheBound) {
    const float span = range_slider_span(0.0f, 1.0f);
    // The upper bound lies below the slider's minimum: [0, -1] is empty.
    EXPECT_FLOAT_EQ(drag_lower_bound(0.5f, -1.0f, 26.0f, 260.0f, span, 0.0f, 1.0f), 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lower bound is present but NaN, so it is used as the limit and the interval check fails;
    // the old value 0.5 comes back.
    EXPECT_FLOAT_EQ(drag_upper_bound(0.5f, nan, 26.0f, 260.0f, span, 0.0f, 1.0f), 0.5f);
}

// The sign appears for a lone bound, since with two handles their order already tells which is
// which.
TEST(RangeSlider, HandleTexts) {
    EXPECT_EQ(range_handle_text(0.25f, true, true), "0.250");
    EXPECT_EQ(range_handle_text(0.25f, true, false), "≥ 0.250");
    EXPECT_EQ(range_handle_text(1.5f, false, false), "≤ 1.500");
}

// A press hits a handle within 6 points of its centre. At 103 both 100 and 105 are in reach, so
// the direction of the drag decides and not the nearer centre.
TEST(RangeSlider, HandlesThatSitTogetherAreTakenBySideOfTheDrag) {
    struct Case {
        const char* what;
        float press;
        std::optional<float> lower, upper;
        float dx;
        HandleGrab grab;
    };
    const std::vector<Case> cases = {
        {"lower alone", 50.0f, 50.0f, 150.0f, 4.0f, HandleGrab::lower},
        {"upper alone", 148.0f, 50.0f, 150.0f, -4.0f, HandleGrab::upper},
        {"between, far apart", 100.0f, 50.0f, 150.0f, 4.0f, HandleGrab::none},
        // Together at the left end: only the upper one can go anywhere.
        {"together at the minimum, drag right", 6.0f, 6.0f, 6.0f, 3.0f, HandleGrab::upper},
        {"together at the minimum, drag left", 6.0f, 6.0f, 6.0f, -3.0f, HandleGrab::lower},
        // Together at the right end: only the lower one can.
        {"together at the maximum, drag left", 254.0f, 254.0f, 254.0f, -3.0f, HandleGrab::lower},
        {"overlapping in the middle, drag right", 103.0f, 100.0f, 105.0f, 2.0f, HandleGrab::upper},
        {"lone lower bound", 6.0f, 6.0f, std::nullopt, 3.0f, HandleGrab::lower},
        {"lone upper bound", 254.0f, std::nullopt, 254.0f, -3.0f, HandleGrab::upper},
    };
    for (const Case& c : cases) {
        const HandleGrab pressed = grab_at(c.press, c.lower, c.upper, kRangeSliderHandleRadius);
        EXPECT_EQ(settle_grab(pressed, c.dx), c.grab) << c.what;
        // Until the pointer moves, the press waits.
        EXPECT_EQ(settle_grab(pressed, 0.0f), pressed) << c.what;
    }
}

TEST(RangeSlider, BoundsAtOneEndCanBePartedBothWays) {
    // Both bounds at the minimum: the settled upper handle moves right, and
    // from there each handle reaches every value of the slider again.
    const HandleTrack track = handle_track(0.0f, 260.0f, kRangeSliderHandleRadius);
    const float span = range_slider_span(0.0f, 0.5f);
    float lower = 0.0f, upper = 0.0f;
    const float x = range_slider_x(lower, 0.0f, span, track.left, track.width);
    // The press lies on both centres, so the rightward movement alone selects the upper handle.
    ASSERT_EQ(settle_grab(grab_at(x, x, x, kRangeSliderHandleRadius), 24.8f), HandleGrab::upper);
    upper = drag_upper_bound(upper, lower, 24.8f, track.width, span, 0.0f, 0.5f);
    EXPECT_NEAR(upper, 0.05f, 1e-6f);
    lower = drag_lower_bound(lower, upper, 12.4f, track.width, span, 0.0f, 0.5f);
    EXPECT_NEAR(lower, 0.025f, 1e-6f);
    // Both at the maximum: the lower one comes back.
    lower = upper = 0.5f;
    const float end = range_slider_x(0.5f, 0.0f, span, track.left, track.width);
    ASSERT_EQ(settle_grab(grab_at(end, end, end, kRangeSliderHandleRadius), -1.0f), HandleGrab::lower);
    // 10 points left takes about 0.02 off, giving roughly 0.48.
    EXPECT_LT(drag_lower_bound(lower, upper, -10.0f, track.width, span, 0.0f, 0.5f), 0.5f);
}

// The centres run from 106 to 354, and a radius of 6 on either side reaches exactly the widget's
// edges at 100 and 360.
TEST(RangeSlider, HandlesAtTheEndsLieWhollyInside) {
    const HandleTrack track = handle_track(100.0f, 260.0f, kRangeSliderHandleRadius);
    const float span = range_slider_span(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(range_slider_x(0.0f, 0.0f, span, track.left, track.width) - kRangeSliderHandleRadius, 100.0f);
    EXPECT_FLOAT_EQ(range_slider_x(1.0f, 0.0f, span, track.left, track.width) + kRangeSliderHandleRadius, 360.0f);
    EXPECT_FLOAT_EQ(handle_track(0.0f, 8.0f, 6.0f).width, 0.0f);  // never negative
}

// Centred texts are kept when they leave the gap; otherwise both are placed as one 66-point block.
// For centres 100 and 120 the block is centred on 110 and starts at 77, with the second text 36
// points further on. At the ends the whole block shifts inward, so the right end starts at 260 -
// 66 = 194.
TEST(RangeSlider, ValueTextsNeverOverlapAndStayInside) {
    struct Case {
        const char* what;
        float lower_centre, upper_centre;
        LabelLefts expected;
    };
    // Two 30-point texts on a slider from 0 to 260, 6 points apart at least.
    const std::vector<Case> cases = {
        {"far apart: centred", 60.0f, 200.0f, {45.0f, 185.0f}},
        {"together in the middle", 130.0f, 130.0f, {97.0f, 133.0f}},
        {"together at the left end", 6.0f, 6.0f, {0.0f, 36.0f}},
        {"together at the right end", 254.0f, 254.0f, {194.0f, 230.0f}},
        {"close", 100.0f, 120.0f, {77.0f, 113.0f}},
    };
    for (const Case& c : cases) {
        const LabelLefts at = value_label_lefts(c.lower_centre, 30.0f, c.upper_centre, 30.0f, 0.0f, 260.0f, 6.0f);
        EXPECT_FLOAT_EQ(at.lower, c.expected.lower) << c.what;
        EXPECT_FLOAT_EQ(at.upper, c.expected.upper) << c.what;
        // 36 is the text width of 30 plus the gap of 6.
        EXPECT_GE(at.upper, at.lower + 36.0f) << c.what;
    }
    EXPECT_FLOAT_EQ(value_label_left(2.0f, 40.0f, 0.0f, 260.0f), 0.0f);
    // Centring would put the left edge at 238, so it is pulled back to 260 - 40 = 220.
    EXPECT_FLOAT_EQ(value_label_left(258.0f, 40.0f, 0.0f, 260.0f), 220.0f);
}

}  // namespace
}  // namespace corvale::viewer
