// What the shell relies on in ImGui 1.86's input handling and window
// bookkeeping, checked in headless frames: should a newer ImGui change
// either, these fail before the window does.
#include "gui/imgui_input.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <imgui.h>

#include "gui/frame_change.hpp"
#include "gui/headless.hpp"

namespace gui {
namespace {

// The queue's frames handed over one by one, each frame seeing whether
// ImGui reports a double click.
std::vector<bool> double_clicks_seen(const std::vector<InputEvent>& events, float frame_seconds) {
    HeadlessGui gui;
    InputQueue queue;
    for (const InputEvent& e : events) queue.push(e);
    std::vector<bool> seen;
    while (queue.waiting()) {
        gui.io().DeltaTime = frame_seconds;
        apply_frame_input(queue.take_frame(), queue);
        bool dbl = false;
        gui.frame([&](Frame&) { dbl = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left); }, frame_seconds);
        seen.push_back(dbl);
    }
    return seen;
}

// The queue decides what is a double click; ImGui's own clock, which moves
// a frame per frame, must neither add one nor take one away.
TEST(ImGuiInput, ImGuiSeesADoubleClickExactlyWhereTheQueueCountedOne) {
    const std::vector<InputEvent> double_click = {pointer_event(0, 20, 20), button_event(0.00, 0, true),
                                                  button_event(0.05, 0, false), button_event(0.10, 0, true),
                                                  button_event(0.15, 0, false)};
    // Frames of 400 ms: by ImGui's clock the presses lie 800 ms apart.
    EXPECT_EQ(double_clicks_seen(double_click, 0.4f), (std::vector<bool>{false, false, false, true, false}));
    // Two presses a second apart, handed over in quick frames.
    const std::vector<InputEvent> two_clicks = {pointer_event(0, 20, 20), button_event(0.0, 0, true),
                                                button_event(0.1, 0, false), button_event(1.0, 0, true),
                                                button_event(1.1, 0, false)};
    EXPECT_EQ(double_clicks_seen(two_clicks, 0.01f), (std::vector<bool>{false, false, false, false, false}));
}

// The runner draws one more frame while ImGui measures a window that has
// just appeared and keeps it hidden: the frame after shows it.
TEST(ImGuiInput, AWindowThatAppearsCountsAsAppearingForItsFirstFrameOnly) {
    HeadlessGui gui;
    std::vector<bool> appearing;
    for (int i = 0; i < 4; ++i) {
        gui.frame([&](Frame&) {
            if (i >= 1) ImGui::SetTooltip("a tooltip");
        });
        appearing.push_back(imgui_window_appearing());
    }
    EXPECT_EQ(appearing, (std::vector<bool>{false, true, false, false}));
    std::vector<bool> popup;
    for (int i = 0; i < 3; ++i) {
        gui.frame([&](Frame&) {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            ImGui::TextUnformatted(i == 0 ? "short" : "a line that is wider");
            ImGui::End();
        });
        popup.push_back(imgui_window_appearing());
    }
    EXPECT_EQ(popup, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace gui
