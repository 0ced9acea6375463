// The panel drawn in headless ImGui frames: what stays put and what wraps.
#include "halvane/src/bin/panel/control_panel_ui.hpp"

#include <gtest/gtest.h>

#include "gui/fonts.hpp"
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

}  // namespace
}  // namespace halvane::viewer
