#include "gui/testing/scripted_session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include <GLFW/glfw3.h>
#include <thread>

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
    // Without a separate release the click is a quick one: press and
    // release queued together, as a tap shorter than a frame.
    once("press on " + what, [this] {
        press();
        if (!options_.click.release) release();
    });
    if (options_.click.release) {
        wait_frames(1);
        once("release on " + what, [this] { release(); });
    }
    wait_frames(2);
}

void ScriptedSession::click(const std::string& widget) {
    click_at([this, widget] { return centre(widget); }, widget);
}

double ScriptedSession::event_time(double later) const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + later;
}

void ScriptedSession::push(const InputEvent& e) {
    if (frame_ == nullptr || frame_->input() == nullptr) {
        ADD_FAILURE() << "no input queue in this frame";
        return;
    }
    frame_->input()->push(e);
}

void ScriptedSession::move_to(float x, float y, double later) {
    push(pointer_inside_event(event_time(later), true));
    push(pointer_event(event_time(later), x, y));
}

void ScriptedSession::press(double later) { push(button_event(event_time(later), GLFW_MOUSE_BUTTON_LEFT, true)); }

void ScriptedSession::release(double later) { push(button_event(event_time(later), GLFW_MOUSE_BUTTON_LEFT, false)); }

void ScriptedSession::key(int glfw_key, int action, double later) {
    push(key_event(event_time(later), glfw_key, action != GLFW_RELEASE));
}

void ScriptedSession::type(const std::string& text, double later) {
    for (unsigned char c : text) push(character_event(event_time(later), c));
}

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
    // A script moves a step a frame: it keeps frames coming.
    frame.request_repaint();
    // A slow machine: input that comes during the frame waits for its end.
    if (options_.frame_delay.count() > 0) std::this_thread::sleep_for(options_.frame_delay);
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
