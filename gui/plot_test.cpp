/*
 * Checks the plot helpers with hand-computed numbers, then runs the whole widget once through
 * headless ImGui frames. The helper tests need no ImGui context, because bounds, mappings and hit
 * testing are plain arithmetic on their arguments. The mapping and hover tests use frames with
 * round scales, so expected screen positions can be worked out by hand.
 */
#include "gui/plot.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "gui/headless.hpp"

namespace {

TEST(PlotTicks, StepIsOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double span, pixels, min_pixels, want;
    };
    const Case cases[] = {
        {1.0, 400, 40, 0.1},    // raw 0.1
        {1.0, 400, 64, 0.2},    // raw 0.16
        {1.0, 100, 40, 0.5},    // raw 0.4
        {1000, 500, 64, 200},   // raw 128
        {7.3, 300, 28, 1},      // raw 0.68
        {0.0, 300, 28, 1},      // flat: a fallback step
        {NAN, 300, 28, 1},
    };
    // The span is printed on failure to tell the cases apart.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(gui::tick_step(c.span, c.pixels, c.min_pixels), c.want) << c.span;
}

TEST(PlotTicks, TicksAndLabels) {
    const auto t = gui::ticks(-0.05, 1.05, 0.2);
    // The first multiple of 0.2 at or above -0.05 is 0, and 1.2 lies past the end, which leaves 0,
    // 0.2, 0.4, 0.6, 0.8 and 1.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_NEAR(t.front(), 0.0, 1e-12);
    EXPECT_NEAR(t.back(), 1.0, 1e-12);
    // A zero step or a reversed range gives no ticks instead of looping.
    EXPECT_TRUE(gui::ticks(0, 1, 0).empty());
    EXPECT_TRUE(gui::ticks(1, 0, 0.1).empty());
    struct Case {
        double v, step;
        const char* want;
    };
    // The two values of 1e-17 in size are far below a billionth of the step, so both print as
    // plain zero, without a minus sign.
    const Case cases[] = {{0.4, 0.2, "0.4"}, {1e-17, 0.1, "0.0"}, {-1e-17, 0.1, "0.0"}, {200, 200, "200"}, {0.05, 0.05, "0.05"}};
    for (const Case& c : cases) EXPECT_EQ(gui::default_tick_label(c.v, c.step), c.want);
}

TEST(PlotBounds, FitEverythingWithAMargin) {
    std::vector<gui::PlotItem> items;
    // With no items both axes take the 0..1 default, and no margin is added to it.
    EXPECT_EQ(gui::fit_bounds(items), (gui::PlotBounds{0, 0, 1, 1}));

    items.push_back(gui::PlotPoints{"p", {{0.0, 0.0}, {1.0, 2.0}}, IM_COL32_WHITE, 2.0f, gui::MarkerShape::circle, true});
    // The margin is 5 % of each axis on its own: 0.05 for the x span of 1 and 0.1 for the y span
    // of 2.
    EXPECT_EQ(gui::fit_bounds(items), (gui::PlotBounds{-0.05, -0.1, 1.05, 2.1}));

    // A bar reaches from its base to base + value and spans its width.
    items.push_back(gui::PlotBars{"b", {{3.0, 1.0, 2.0, 4.0}}, 0, 0});
    const auto b = gui::fit_bounds(items);
    // The bar covers x 2..4 and y 4..5. Together with the points that makes 0..4 and 0..5, whose
    // margins are 0.2 and 0.25.
    EXPECT_DOUBLE_EQ(b.max_x, 4.0 + 0.2);
    EXPECT_DOUBLE_EQ(b.max_y, 5.0 + 0.25);
    // Hidden items do not count.
    EXPECT_EQ(gui::fit_bounds(items, {"b"}), (gui::PlotBounds{-0.05, -0.1, 1.05, 2.1}));

    // A single point: its flat extents widen by 0.5 each way.
    const std::vector<gui::PlotItem> one = {gui::PlotVLine{"v", 2.0, 0, 1.0f}};
    const auto v = gui::fit_bounds(one);
    EXPECT_DOUBLE_EQ(v.min_x, 1.5);
    EXPECT_DOUBLE_EQ(v.max_x, 2.5);
    EXPECT_DOUBLE_EQ(v.min_y, 0.0);  // no y extent at all
    EXPECT_DOUBLE_EQ(v.max_y, 1.0);

    const std::vector<gui::PlotItem> image = {gui::PlotImage{"rule regions", nullptr, {0.5, 0.5}, {1, 1}}};
    // A centre of 0.5 and a size of 1 cover exactly 0..1 before the margin.
    EXPECT_EQ(gui::fit_bounds(image), (gui::PlotBounds{-0.05, -0.05, 1.05, 1.05}));
}

TEST(PlotMapping, RoundTripAndZoomKeepsTheAnchor) {
    const gui::PlotBounds b{0, 0, 10, 5};
    const ImVec4 rect(100, 50, 300, 150);  // 200 x 100 points
    // Halfway along x is 100 of the 200 points, added to the left edge at 100.
    const ImVec2 s = gui::to_screen(b, rect, {5, 0});
    EXPECT_FLOAT_EQ(s.x, 200);
    EXPECT_FLOAT_EQ(s.y, 150);  // y grows upwards: 0 at the bottom
    EXPECT_FLOAT_EQ(gui::to_screen(b, rect, {0, 5}).y, 50);
    // 50 of 200 points across is a quarter of 10, and 75 of 100 points up from the bottom is three
    // quarters of 5.
    const gui::PlotPoint p = gui::to_plot(b, rect, ImVec2(150, 75));
    EXPECT_DOUBLE_EQ(p.x, 2.5);
    EXPECT_DOUBLE_EQ(p.y, 3.75);

    const gui::PlotPoint anchor{2.5, 3.75};
    const gui::PlotBounds z = gui::zoom_about(b, anchor, 2.0);
    EXPECT_DOUBLE_EQ(z.max_x - z.min_x, 5);
    // The same plot point is mapped through the old and the new bounds; equal results mean it did
    // not move on screen.
    const ImVec2 before = gui::to_screen(b, rect, anchor);
    const ImVec2 after = gui::to_screen(z, rect, anchor);
    EXPECT_FLOAT_EQ(before.x, after.x);
    EXPECT_FLOAT_EQ(before.y, after.y);
    // A factor of 0 would divide by zero, so the bounds come back unchanged.
    EXPECT_EQ(gui::zoom_about(b, anchor, 0), b);
}

TEST(PlotHover, FindsTheItemUnderThePointer) {
    const gui::PlotBounds b{0, 0, 10, 10};
    const ImVec4 rect(0, 0, 100, 100);  // 10 points a unit, y flipped
    const std::vector<gui::PlotItem> items = {
        gui::PlotImage{"rule regions", nullptr, {5, 5}, {10, 10}},
        gui::PlotBars{"low", {{2, 3, 2, 0}}, 0, 0},  // x 1..3, y 0..3
        gui::PlotBars{"high", {{2, 2, 2, 3}}, 0, 0},  // stacked: y 3..5
        gui::PlotVLine{"desert min", 7, 0, 1.0f},
        gui::PlotPoints{"tundra", {{9, 9}}, 0, 2.5f, gui::MarkerShape::square, true},
    };
    struct Case {
        const char* what;
        ImVec2 mouse;
        std::optional<std::size_t> want;
    };
    // The wanted numbers are positions in `items`. The line sits at screen x 70 with a reach of 4,
    // so 73 hits and 75 misses. The marker is centred at (90, 10) with a reach of 2.5 + 3 = 5.5,
    // so an offset of 6 misses. At y 70 both bars contain the pointer at distance 0, and the later
    // one wins.
    const Case cases[] = {
        {"inside the lower bar", {20, 80}, 1},
        {"inside the stacked bar", {20, 55}, 2},
        {"on the shared edge: the later item", {20, 70}, 2},
        {"near the vertical line", {73, 40}, 3},
        {"beyond the line's reach", {75, 40}, std::nullopt},
        {"on the marker", {91, 11}, 4},
        {"just outside the marker's reach", {90 + 6, 10}, std::nullopt},
        {"only the image there", {50, 20}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::hovered_item(items, b, rect, c.mouse), c.want) << c.what;
    // With its bar hidden, the same spot has only the image under it, which does not count as a
    // hit.
    EXPECT_EQ(gui::hovered_item(items, b, rect, ImVec2(20, 80), {"low"}), std::nullopt);
}

TEST(PlotBars, StackOnPutsEachBarOnTheOneBelow) {
    gui::PlotBars a{"a", {{0, 1, 1, 0}, {1, 2, 1, 0}}, 0, 0};
    gui::PlotBars b{"b", {{0, 5, 1, 0}, {1, 1, 1, 0}, {2, 1, 1, 0}}, 0, 0};
    // This has to happen before `c` is stacked on `b`, as `c` reads the base set here: 1 + 5 = 6.
    // In the other order it would get 5.
    gui::stack_on(b, a);
    gui::PlotBars c{"c", {{0, 1, 1, 0}}, 0, 0};
    gui::stack_on(c, b);
    EXPECT_DOUBLE_EQ(b.bars[0].base, 1);
    EXPECT_DOUBLE_EQ(b.bars[1].base, 2);
    EXPECT_DOUBLE_EQ(b.bars[2].base, 0);  // nothing below it
    EXPECT_DOUBLE_EQ(c.bars[0].base, 6);
}

// The widget itself, driven through ImGui without a window: the hover
// formatter hears the bar under the pointer, the tick formatter is used.
TEST(PlotWidget, HoverAndTickFormattersAreCalled) {
    gui::HeadlessGui gui;
    // Records each call of the hover formatter, with a dash when no item was hit.
    std::vector<std::string> hovered;
    bool y_formatter_used = false;
    auto draw = [&](gui::Frame&) {
        // Pinning the window to the origin makes the mouse position below fall at a known place in
        // the plot.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("plot host", nullptr, ImGuiWindowFlags_NoDecoration);
        gui::Plot plot;
        plot.id = "biome-elevation-profile";
        plot.x_label = "Elevation";
        plot.y_label = "Cells (log scale)";
        plot.y_ticks = [&](double v, double) {
            y_formatter_used = true;
            // Undoes a log(n + 1) scale, so the labels show counts.
            return std::to_string(static_cast<long long>(std::exp(v) - 1));
        };
        plot.hover = [&](const std::string* name, gui::PlotPoint) {
            hovered.push_back(name ? *name : std::string("-"));
            return name ? *name : std::string();
        };
        // The bar covers 0..1 on both axes. The fitted view is only 5 % larger on each side, so
        // the middle of the plot lies well inside the bar.
        plot.add(gui::PlotBars{"tundra", {{0.5, 1.0, 1.0, 0.0}}, IM_COL32(100, 100, 255, 51), IM_COL32(100, 100, 255, 255)});
        gui::show_plot(plot, ImVec2(380, 280));
        ImGui::End();
    };
    gui.io().MousePos = ImVec2(200, 150);  // the middle of the plot: the one bar fills it
    // ImGui decides which window is hovered from the windows of the frame before, so the hover is
    // only certain in the second frame. That is why the last recorded name is the one checked.
    gui.frame(draw);
    gui.frame(draw);
    EXPECT_TRUE(y_formatter_used);
    ASSERT_FALSE(hovered.empty());
    EXPECT_EQ(hovered.back(), "tundra");
}

}  // namespace
