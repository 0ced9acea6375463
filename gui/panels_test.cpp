/*
 * Drives the panels through headless ImGui frames and reads available_rect() after each one to see
 * what area it took. In these rectangles x is the left edge and z the right. The drag test also
 * feeds mouse input across several frames, since a width has to carry over from one frame to the
 * next.
 */
#include "gui/panels.hpp"

#include <gtest/gtest.h>

#include "gui/headless.hpp"

namespace {

TEST(Panels, SidePanelsTakeTheEdgesAndTheCentreTheRest) {
    gui::HeadlessGui gui(ImVec2(1500, 900));
    std::vector<ImVec4> seen;
    gui.frame([&](gui::Frame&) {
        gui::SidePanelOptions left;
        left.default_width = 265;
        left.resizable = false;
        gui::side_panel(gui::Side::left, "control", left, [] {});
        seen.push_back(gui::available_rect());
        gui::SidePanelOptions right;
        right.default_width = 355;
        right.min_width = 280;
        right.max_width = 390;
        gui::side_panel(gui::Side::right, "report", right, [] {});
        seen.push_back(gui::available_rect());
        gui::central_panel([&] { seen.push_back(ImVec4(ImGui::GetWindowPos().x, 0, ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), 0)); });
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0].x, 265);
    EXPECT_FLOAT_EQ(seen[1].x, 265);
    EXPECT_FLOAT_EQ(seen[1].z, 1500 - 355);
    EXPECT_FLOAT_EQ(seen[2].x, 265);
    EXPECT_FLOAT_EQ(seen[2].z, 1145);
    // The next frame starts from the whole window again.
    gui.frame([&](gui::Frame&) { EXPECT_FLOAT_EQ(gui::available_rect().z, 1500); });
}

TEST(Panels, WidthClampedIntoItsRange) {
    gui::SidePanelOptions o;
    o.min_width = 280;
    o.max_width = 390;
    struct Case {
        float in, want;
    };
    // The cases cover a width inside the range, one below it, one above it and one exactly on the
    // lower bound.
    for (const Case c : {Case{355, 355}, Case{100, 280}, Case{1000, 390}, Case{280, 280}}) EXPECT_FLOAT_EQ(gui::clamp_panel_width(c.in, o), c.want);
}

TEST(Panels, DraggingTheInnerEdgeResizesWithinBounds) {
    gui::HeadlessGui gui(ImVec2(1000, 600));
    gui::SidePanelOptions o;
    o.default_width = 300;
    o.min_width = 200;
    o.max_width = 340;
    float width = 0;
    auto draw = [&](gui::Frame&) {
        gui::side_panel(gui::Side::left, "settings", o, [] {});
        width = gui::available_rect().x;
        gui::central_panel([] {});
    };
    ImGuiIO& io = gui.io();
    // The panel is 300 wide, so its inner edge lies 2 points right of the pointer.
    io.MousePos = ImVec2(298, 300);  // on the grip
    // A frame with the button still up lets ImGui register the hover before the press.
    gui.frame(draw);
    io.MouseDown[0] = true;
    gui.frame(draw);
    // The drag asks for 300 + 100 = 400, which max_width cuts to 340.
    for (int i = 0; i < 5; ++i) {  // drag 100 points right: stops at 340
        io.MousePos.x += 20;
        gui.frame(draw);
    }
    io.MouseDown[0] = false;
    gui.frame(draw);
    gui.frame(draw);
    EXPECT_FLOAT_EQ(width, 340);
}

}  // namespace
