// The panel drawn in headless ImGui frames: what stays put and what wraps.
#include "halvane/src/bin/panel/control_panel_ui.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gui/fonts.hpp"
#include "gui/headless.hpp"
#include "gui/panels.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/report/headless_panel_test.hpp"
#include "halvane/src/bin/shell/test_viewer_state.hpp"

namespace halvane::viewer {
namespace {

class PanelUi : public ::testing::Test {
protected:
    std::array<float, 4> rect(const std::string& name) { return panel_.probe().rects.at(name); }

    viewer_testing::StateRig rig_;
    testing::HeadlessPanel panel_{ImVec2(265, 900), [this] { control_panel_ui(*rig_.state); }};
};

TEST_F(PanelUi, PlayAndPauseKeepOneWidthSoStepStaysPut) {
    ViewerState& s = *rig_.state;
    s.generating = false;
    s.speed = SimSpeed::Paused;
    panel_.frame();
    const auto play = rect("play_pause");
    const auto step = rect("step_one_day");
    s.speed = SimSpeed::ThirtyDays;
    panel_.frame();
    EXPECT_FLOAT_EQ(rect("play_pause")[2] - rect("play_pause")[0], play[2] - play[0]);
    EXPECT_FLOAT_EQ(rect("step_one_day")[0], step[0]);
}

TEST_F(PanelUi, ALongStatusWrapsInsideThePanel) {
    ViewerState& s = *rig_.state;
    s.generating = false;
    s.status = "Generation failed: loading business definitions: data/halvane/businesses/bakery.json: business "
               "`bakery` references unknown world resource `clay`";
    panel_.frame();
    const auto r = rect("status");
    EXPECT_LE(r[2], 265.0f);
    EXPECT_GT(r[3] - r[1], 3.0f * gui::kBodyFontSize);  // several lines
}

// The panel as the viewer lays it out, 265 points wide along the left edge,
// in a window of 960 x 600 points: too low for the panel, which scrolls.
TEST(PanelInASmallWindow, LabelsAndTheLargestSeedAreShownWhole) {
    viewer_testing::StateRig rig;
    rig.state->regeneration.seed = UINT64_MAX;
    gui::HeadlessGui gui(ImVec2(960, 600));
    gui::WidgetProbe probe;
    gui::set_widget_probe(&probe);
    float right = 0.0f;  // the right edge of the panel's visible content
    for (int i = 0; i < 3; ++i) {
        gui.frame([&](gui::Frame&) {
            gui::SidePanelOptions left;
            left.default_width = left.min_width = left.max_width = 265.0f;
            left.resizable = false;
            gui::side_panel(gui::Side::left, "control_panel", left, [&] {
                control_panel_ui(*rig.state);
                right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            });
        });
    }
    gui::set_widget_probe(nullptr);
    ASSERT_LT(right, 265.0f - ImGui::GetStyle().ScrollbarSize + 1.0f);  // the panel scrolls
    // The combo's rectangle holds its label.
    EXPECT_LE(probe.rects.at("speed")[2], right);
    // The seed field holds all twenty digits of the largest seed.
    const auto& seed = probe.rects.at("Seed");
    EXPECT_LE(seed[2], right);
    // Measured with the body font the field draws in.
    float digits = 0.0f;
    gui.frame([&](gui::Frame&) { digits = ImGui::CalcTextSize(std::to_string(UINT64_MAX).c_str()).x; });
    EXPECT_GE(seed[2] - seed[0], digits + 2.0f * ImGui::GetStyle().FramePadding.x);
}

}  // namespace
}  // namespace halvane::viewer
