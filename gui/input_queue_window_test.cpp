// The input queue in a real window under Xvfb, with every frame forced to
// take 350 ms as on a machine without a GPU: gestures much shorter than a
// frame still arrive whole, judged by frames and events only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "gui/panels.hpp"
#include "gui/runner.hpp"
#include "gui/testing/scripted_session.hpp"
#include "gui/widget_probe.hpp"

// Drives a real window through scripted gestures and compares what its widgets recorded with what
// the gestures should give. run_session owns a Seen and lends it to SlowFrames, whose constructor
// lists the steps; on each frame, update draws the widgets, records into Seen and then runs the
// script. Gestures are either events made by the script or real ones sent by xdotool through the X
// server. Their order matters, as each gesture is followed by a condition on what the widgets have
// seen of it.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {

using namespace std::chrono_literals;

// Lives on run_session's stack, so it can still be read after run_native returns. Clicks are
// counted, not flagged, so one delivered twice fails as well.
struct Seen {
    int quick_clicks = 0;
    int idle_double_clicks = 0;
    int double_clicks = 0;
    float dragged_x = 0.0f;
    std::string committed;
    bool field_active = false;
    bool completed = false;
};

class SlowFrames : public gui::testing::ScriptedSession {
public:
    // A 350 ms frame is longer than ClickRule's default 0.30 s, so presses timed by the frames
    // that deliver them could not make a double click.
    explicit SlowFrames(Seen& seen, bool real_pointer, bool idle_double_click)
        : ScriptedSession({.max_frames = 40, .time_limit = std::nullopt, .click = {}, .frame_delay = 350ms}), seen_(seen) {
        add("first frame", [] { return true; });
        wait_frames(1);
        if (real_pointer) {
            // Through the X server: xdotool sends each gesture while the
            // program is inside one frame.
            once("quick click", [this] { x_at("quick", "click 1"); });
            add("quick click arrived", [this] { return seen_.quick_clicks == 1; });
            once("double click", [this] { x_at("area", "click --repeat 2 --delay 40 1"); });
            add("double click arrived", [this] { return seen_.double_clicks == 1; });
            // The window idles when the double click comes: its first press
            // wakes it and the frame it starts, 350 ms long, is drawn while
            // the second comes 90 ms on (the gesture that failed over a
            // costly view). It still counts as a double click.
            if (idle_double_click) {
                // The pointer moves first and frames pass, so the double click that follows brings
                // no move of its own.
                once("point for the idle double click", [this] { x_at("idle_area", ""); });
                wait_frames(2);
                idle_xdotool_until("double click while idle", "click --repeat 2 --delay 90 1",
                                   [this] { return seen_.idle_double_clicks >= 1; }, 4);
            }
        } else {
            once("quick click", [this] {
                move_to(centre("quick"));
                press(0.01);
                release(0.02);
            });
            add("quick click arrived", [this] { return seen_.quick_clicks == 1; });
            // The presses lie 80 ms apart. The queue spreads move, press, release, press, release
            // over five frames, which puts the second press two frames, or 700 ms, after the
            // first.
            once("double click", [this] {
                move_to(centre("area"));
                press(0.01);
                release(0.05);
                press(0.09);
                release(0.13);
            });
            add("double click arrived", [this] { return seen_.double_clicks == 1; });
            once("short drag", [this] {
                const ImVec2 c = centre("area");
                move_to(c);
                press(0.01);
                move_to(c.x + 30.0f, c.y, 0.02);
                move_to(c.x + 60.0f, c.y, 0.03);
                release(0.04);
            });
            // The moves add up to 60 points; 59 leaves room for rounding. Waiting for the release
            // keeps the next step from moving with the button still held.
            add("drag arrived", [this] { return seen_.dragged_x >= 59.0f && !ImGui::IsMouseDown(0); });
            once("edit the field", [this] {
                move_to(centre("field"));
                press(0.01);
                release(0.02);
            });
            add("field active", [this] { return seen_.field_active; });
            // By the queue's rules this takes four frames: 4 down with its character; 4 up, 2 down
            // with its character; 2 up, Enter down; Enter up.
            once("type and Enter", [this] {
                key(GLFW_KEY_4, GLFW_PRESS);
                type("4");
                key(GLFW_KEY_4, GLFW_RELEASE, 0.01);
                key(GLFW_KEY_2, GLFW_PRESS, 0.02);
                type("2", 0.02);
                key(GLFW_KEY_2, GLFW_RELEASE, 0.03);
                key(GLFW_KEY_ENTER, GLFW_PRESS, 0.04);
                key(GLFW_KEY_ENTER, GLFW_RELEASE, 0.05);
            });
            add("Enter arrived", [this] { return seen_.committed == "42" && !seen_.field_active; });
        }
        // Stays false if the session ends before the script does, for instance at max_frames.
        once("done", [this] { seen_.completed = true; });
    }

    void update(gui::Frame& frame) override {
        gui::central_panel([&] {
            if (ImGui::Button("Quick")) ++seen_.quick_clicks;
            gui::probe_last_widget("quick");
            ImGui::InvisibleButton("##area", ImVec2(300, 200));
            gui::probe_last_widget("area");
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++seen_.double_clicks;
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
                seen_.dragged_x += ImGui::GetIO().MouseDelta.x;
            }
            ImGui::SameLine();
            // A separate area, so the idle double click leaves double_clicks at the 1 run_session
            // expects.
            ImGui::InvisibleButton("##idle_area", ImVec2(120, 200));
            gui::probe_last_widget("idle_area");
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++seen_.idle_double_clicks;
            ImGui::SetNextItemWidth(120);
            // True only on Enter, so committed stays empty while the text is merely being typed.
            if (ImGui::InputText("##field", buffer_, sizeof buffer_, ImGuiInputTextFlags_EnterReturnsTrue)) {
                seen_.committed = buffer_;
            }
            seen_.field_active = ImGui::IsItemActive();
            gui::probe_last_widget("field");
        });
        run_script(frame);
    }

private:
    // Moves the pointer to the widget's centre, relative to the window, before acting; an empty
    // action only moves it.
    void x_at(const std::string& widget, const std::string& action) {
        const ImVec2 c = centre(widget);
        gui::testing::xdotool("mousemove --window " + std::to_string(glfwGetX11Window(glfw_)) + " " +
                              std::to_string(static_cast<int>(c.x)) + " " + std::to_string(static_cast<int>(c.y)));
        if (!action.empty()) gui::testing::xdotool(action);
    }

    Seen& seen_;
    char buffer_[16] = {};
};

gui::WindowOptions small_window() {
    gui::WindowOptions o;
    o.inner_size = gui::WindowSize{480, 360};
    return o;
}

// idle_double_click needs real_pointer: the constructor adds its steps only then. The drag and the
// text are checked by the script's own steps, hence through completed.
void run_session(bool real_pointer, bool idle_double_click = false) {
    Seen seen;
    const auto status = gui::run_native("Tarnhollow slow frames", small_window(), [&](gui::CreationContext&) {
        return std::make_unique<SlowFrames>(seen, real_pointer, idle_double_click);
    });
    ASSERT_TRUE(status.has_value()) << status.error().full();
    EXPECT_TRUE(seen.completed);
    EXPECT_EQ(seen.quick_clicks, 1);
    EXPECT_EQ(seen.double_clicks, 1);
    if (idle_double_click) {
        EXPECT_EQ(seen.idle_double_clicks, 1);
    }
}

TEST(WindowSlowFrames, QuickClickDoubleClickDragAndEnterAllArrive) { run_session(false); }

TEST(WindowSlowFrames, RealPointerClicksArriveWhole) {
    // Stops the test before a window opens if the shell cannot find xdotool.
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
    run_session(true);
}

TEST(WindowSlowFrames, RealPointerDoubleClickWhileIdle) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
    run_session(true, true);
}

}  // namespace
