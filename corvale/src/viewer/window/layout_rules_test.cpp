/*
 * Pins the layout arithmetic with plain numbers and no GUI: the narrow threshold, the bounds at
 * ordinary and degenerate lengths, clamping per layout, splitter drags and the leftover layer
 * width. NaN cases recur because a comparison with NaN is false, which makes the outcome depend on
 * how each condition is written.
 */
#include "corvale/src/viewer/window/layout_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvale::viewer {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(LayoutRules, NarrowBelow700Points) {
    const std::vector<std::pair<float, LayoutKind>> cases = {
        {700.0f, LayoutKind::Wide}, {699.5f, LayoutKind::Narrow}, {1280.0f, LayoutKind::Wide},
        {0.0f, LayoutKind::Narrow}, {-5.0f, LayoutKind::Narrow}, {kNan, LayoutKind::Wide},
    };
    for (const auto& [w, kind] : cases) EXPECT_EQ(choose_layout(w), kind) << w;
}

TEST(LayoutRules, Bounds) {
    struct Case {
        const char* name;
        PanelBounds got;
        float lo, hi;
    };
    // At 1280 the upper bounds are 0.55 * 1280 = 704 and 0.30 * 1280 = 384. For the length -10, lo
    // is -10 and hi is -3, so the order holds even below zero.
    const std::vector<Case> cases = {
        {"settings width at 1280", settings_width_bounds(1280.0f), 120.0f, 704.0f},
        {"pipeline width at 1280", pipeline_width_bounds(1280.0f), 150.0f, 384.0f},
        {"settings height at 100", settings_height_bounds(100.0f), 72.0f, 72.0f},
        {"settings height at 800", settings_height_bounds(800.0f), 72.0f, 520.0f},
        {"tiny window", settings_width_bounds(50.0f), 50.0f, 50.0f},
        {"negative length", pipeline_width_bounds(-10.0f), -10.0f, -3.0f},
        {"length not a number", settings_height_bounds(kNan), 72.0f, 72.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.got.lo, c.lo);
        EXPECT_FLOAT_EQ(c.got.hi, c.hi);
        EXPECT_GE(c.got.hi, c.got.lo);
    }
}

// The calls share one array, so each expectation builds on the one before: the wide call leaves
// 500 alone, and the narrow call then takes it to 72 while 704 and 150 stay.
TEST(LayoutRules, ClampingTouchesOnlyTheChosenLayout) {
    std::array<float, 3> widths{900.0f, 500.0f, 20.0f};
    clamp_panel_widths(widths, LayoutKind::Wide, 1280.0f, 800.0f);
    EXPECT_EQ(widths, (std::array<float, 3>{704.0f, 500.0f, 150.0f}));
    clamp_panel_widths(widths, LayoutKind::Narrow, 600.0f, 100.0f);
    EXPECT_EQ(widths, (std::array<float, 3>{704.0f, 72.0f, 150.0f}));
    widths[0] = kNan;
    clamp_panel_widths(widths, LayoutKind::Wide, 1280.0f, 800.0f);
    EXPECT_FLOAT_EQ(widths[0], 120.0f);
}

// The bounds are 120 to 704, so 740 stops at the upper end and 90 at the lower.
TEST(LayoutRules, SplitterDragsStayInBounds) {
    const PanelBounds b = settings_width_bounds(1280.0f);
    EXPECT_FLOAT_EQ(drag_panel_size(320.0f, 40.0f, b), 360.0f);
    EXPECT_FLOAT_EQ(drag_panel_size(700.0f, 40.0f, b), 704.0f);
    EXPECT_FLOAT_EQ(drag_panel_size(130.0f, -40.0f, b), 120.0f);
}

TEST(LayoutRules, LayerColumnIsNeverNegative) {
    // 700 points wide with both columns at their largest: 81 points less spacing.
    EXPECT_FLOAT_EQ(layer_column_width(700.0f - 385.0f - 12.0f, 210.0f), 81.0f);
    // 100 - 210 - 12 is -122, which is cut to 0.
    EXPECT_FLOAT_EQ(layer_column_width(100.0f, 210.0f), 0.0f);
    EXPECT_FLOAT_EQ(layer_column_width(kNan, 210.0f), 0.0f);
}

}  // namespace
}  // namespace corvale::viewer
