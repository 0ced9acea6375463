#include "gui/testing/scripted_session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

namespace gui::testing {

ScriptedSession::ScriptedSession(ScriptOptions options) : options_(std::move(options)) { set_widget_probe(&probe_); }

ScriptedSession::~ScriptedSession() { set_widget_probe(nullptr); }

void ScriptedSession::add(std::string name, std::function<bool()> run) {
    add(std::move(name), std::move(run), options_.max_frames);
}

void ScriptedSession::add(std::string name, std::function<bool()> run, int max_frames) {
    script_.push_back(ScriptStep{std::move(name), std::move(run), max_frames});
}

void ScriptedSession::once(std::string name, std::function<void()> fn) {
    add(std::move(name), [fn = std::move(fn)] {
        fn();
        return true;
    });
}

void ScriptedSession::wait_frames(int n) {
    auto left = std::make_shared<int>(n);
    add("wait", [left] { return (*left)-- <= 0; });
}

void ScriptedSession::click_at(std::function<ImVec2()> where, const std::string& what) {
    once("point at " + what, [this, where = std::move(where)] { move_to(where()); });
    wait_frames(options_.click.settle_frames);
    once("press on " + what, [this] { press(); });
    if (options_.click.release) {
        wait_frames(1);
        once("release on " + what, [this] { release(); });
    }
    wait_frames(2);
}

void ScriptedSession::click(const std::string& widget) {
    click_at([this, widget] { return centre(widget); }, widget);
}

void ScriptedSession::move_to(float x, float y) {
    ImGui_ImplGlfw_CursorEnterCallback(glfw_, GLFW_TRUE);
    glfwSetCursorPos(glfw_, x, y);
}

void ScriptedSession::press() { ImGui_ImplGlfw_MouseButtonCallback(glfw_, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0); }

void ScriptedSession::release() { ImGui_ImplGlfw_MouseButtonCallback(glfw_, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0); }

void ScriptedSession::key(int glfw_key, int action) { ImGui_ImplGlfw_KeyCallback(glfw_, glfw_key, 0, action, 0); }

ImVec2 ScriptedSession::centre(const std::string& name) {
    const auto it = probe_.rects.find(name);
    if (it == probe_.rects.end()) {
        ADD_FAILURE() << "no widget " << name << " on screen";
        return ImVec2(0, 0);
    }
    const auto& r = it->second;
    return ImVec2((r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f);
}

void ScriptedSession::stop(Frame& frame) {
    finished_ = true;
    frame.request_close();
}

void ScriptedSession::run_script(Frame& frame) {
    frame_ = &frame;
    glfw_ = glfwGetCurrentContext();
    if (finished_) return;
    const bool late = options_.time_limit && std::chrono::steady_clock::now() - start_ > *options_.time_limit;
    if (completed() || late) {
        if (!completed()) ADD_FAILURE() << "timed out in step " << script_[step_].name;
        stop(frame);
        return;
    }
    ScriptStep& s = script_[step_];
    if (s.run()) {
        ++step_;
        frames_in_step_ = 0;
    } else if (++frames_in_step_ > s.max_frames) {
        const std::string state = stalled_state();
        ADD_FAILURE() << "step " << s.name << " did not finish in " << s.max_frames << " frames"
                      << (state.empty() ? "" : " ") << state;
        stop(frame);
    }
}

void xdotool(const std::string& args) {
    const std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace gui::testing
