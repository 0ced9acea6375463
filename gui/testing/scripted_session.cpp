#include "gui/testing/scripted_session.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include <GLFW/glfw3.h>
#include <thread>

namespace gui::testing {

ScriptedSession::ScriptedSession(ScriptOptions options) : options_(std::move(options)) { set_widget_probe(&probe_); }

ScriptedSession::~ScriptedSession() {
    join_xdotool();
    set_widget_probe(nullptr);
}

void ScriptedSession::xdotool_when_quiet(std::string args, std::chrono::milliseconds quiet) {
    join_xdotool();
    found_quiet_ = false;
    xdotool_running_ = true;
    xdotool_thread_ = std::thread([this, args = std::move(args), quiet] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() - last_frame_.load() < quiet) {
            if (std::chrono::steady_clock::now() > give_up) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        found_quiet_ = std::chrono::steady_clock::now() - last_frame_.load() >= quiet;
        const auto sent = std::chrono::steady_clock::now();
        xdotool(args);
        xdotool_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        xdotool_running_ = false;
    });
}

void ScriptedSession::idle_xdotool_until(std::string name, std::string args, std::function<bool()> done, int attempts) {
    struct Tries {
        int taken = 0;
        int stretched = 0;     // tries not counted: xdotool itself sent them too slowly
        int frames_since = 0;  // frames since the last try's xdotool ended
    };
    auto tries = std::make_shared<Tries>();
    constexpr auto kHeartbeat = std::chrono::seconds(5);
    constexpr auto kQuiet = std::chrono::milliseconds(1500);
    // A gesture whose xdotool ran longer than this (its start and its
    // connection to the server included) may have had its events sent
    // further apart than a double click's time: starved of the processor,
    // it is no quick hand, and its try says nothing of the window.
    constexpr double kLongestGesture = 0.25;
    constexpr int kMostStretched = 16;
    auto step = [this, name, args = std::move(args), done = std::move(done), attempts, tries] {
        if (done()) {
            join_xdotool();
            std::fprintf(stderr, "%s: done after %d tr%s (%d more sent too slowly)\n", name.c_str(), tries->taken,
                         tries->taken == 1 ? "y" : "ies", tries->stretched);
            return true;
        }
        if (xdotool_running_) return false;
        // The frames its input brings come first: a frame for each button
        // change of a double click, and two for what it sets off (a field
        // opened for typing reads as such a frame after it opens).
        if (tries->taken > 0 && ++tries->frames_since < 6) return false;
        join_xdotool();
        if (tries->taken > 0 && xdotool_seconds_.load() > kLongestGesture && tries->stretched < kMostStretched) {
            ++tries->stretched;
            --tries->taken;
        }
        if (tries->taken >= attempts) {
            ADD_FAILURE() << name << ": no effect after " << attempts << " tries";
            return true;
        }
        ++tries->taken;
        tries->frames_since = 0;
        xdotool_when_quiet(args, kQuiet);
        return false;
    };
    idle_until(std::move(name), std::move(step), kHeartbeat, (attempts + kMostStretched) * 30);
}

bool ScriptedSession::join_xdotool() {
    if (xdotool_thread_.joinable()) xdotool_thread_.join();
    return found_quiet_;
}

void ScriptedSession::add(std::string name, std::function<bool()> run) {
    add(std::move(name), std::move(run), options_.max_frames);
}

void ScriptedSession::add(std::string name, std::function<bool()> run, int max_frames) {
    script_.push_back(ScriptStep{std::move(name), std::move(run), max_frames, std::nullopt});
}

void ScriptedSession::idle_until(std::string name, std::function<bool()> run, std::chrono::milliseconds heartbeat,
                                 int max_frames) {
    script_.push_back(ScriptStep{std::move(name), std::move(run), max_frames, heartbeat});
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
    last_frame_ = std::chrono::steady_clock::now();
    frame_ = &frame;
    glfw_ = glfwGetCurrentContext();
    if (finished_) return;
    // A script moves a step a frame: it keeps frames coming, but for a step
    // that waits for the window to idle.
    if (step_ < script_.size() && script_[step_].idle) {
        frame.request_repaint_after(*script_[step_].idle);
    } else {
        frame.request_repaint();
    }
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
        if (step_ >= script_.size() || !script_[step_].idle) frame.request_repaint();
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
