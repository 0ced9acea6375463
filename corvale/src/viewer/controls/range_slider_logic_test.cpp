#include "corvale/src/viewer/controls/range_slider_logic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvale::viewer {
namespace {

TEST(RangeSlider, PositionsStayOnTheBarAndNeverDivideByZero) {
    struct Case {
        float v, min, max, x;
    };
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
    EXPECT_FLOAT_EQ(drag_upper_bound(0.5f, nan, 26.0f, 260.0f, span, 0.0f, 1.0f), 0.5f);
}

TEST(RangeSlider, HandleTexts) {
    EXPECT_EQ(range_handle_text(0.25f, true, true), "0.250");
    EXPECT_EQ(range_handle_text(0.25f, true, false), "≥ 0.250");
    EXPECT_EQ(range_handle_text(1.5f, false, false), "≤ 1.500");
}

}  // namespace
}  // namespace corvale::viewer
