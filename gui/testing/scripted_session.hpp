#pragma once
// A test's session in the real window: a list of steps, each called once a
// frame until it reports done, with input fed through ImGui's GLFW backend
// and widgets found through the widget probe. A step that takes more than
// its frames, or a session that outlives its time limit, fails the test and
// closes the window.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "gui/runner.hpp"
#include "gui/widget_probe.hpp"

struct GLFWwindow;

namespace gui::testing {

// How a click is fed: frames between pointing and pressing, and whether the
// release follows a frame after the press (else it is queued with it).
struct ClickTiming {
    int settle_frames = 1;
    bool release = true;
};

struct ScriptOptions {
    int max_frames = 600;  // a step's default
    std::optional<std::chrono::seconds> time_limit;
    ClickTiming click;
    // Added to every frame, as on a machine without a GPU.
    std::chrono::milliseconds frame_delay{0};
};

struct ScriptStep {
    std::string name;
    std::function<bool()> run;
    int max_frames = 600;
    // While this step waits the session asks for no frame of its own but
    // one after this long: the window idles until input wakes it.
    std::optional<std::chrono::milliseconds> idle;
};

// Base of a test's application: the probe is installed while it lives.
class ScriptedSession : public App {
public:
    explicit ScriptedSession(ScriptOptions options);
    ~ScriptedSession() override;

    // The script ended, by running out of steps or by a failure.
    bool finished() const { return finished_; }
    // Every step ran.
    bool completed() const { return step_ >= script_.size(); }

protected:
    // ---- building the script ----
    void add(std::string name, std::function<bool()> run);
    void add(std::string name, std::function<bool()> run, int max_frames);
    void once(std::string name, std::function<void()> fn);
    void check(std::string name, std::function<void()> fn) { once(std::move(name), std::move(fn)); }
    void wait_frames(int n);
    // A step that lets the window idle while it waits (ScriptStep::idle).
    void idle_until(std::string name, std::function<bool()> run, std::chrono::milliseconds heartbeat, int max_frames);
    void click(const std::string& widget);
    void click_at(std::function<ImVec2()> where, const std::string& what);

    // ---- real input through the X server ----
    // Runs `xdotool ARGS` from another thread once no frame has begun for
    // `quiet` (the window idles, or has been inside one frame that long),
    // so that the input wakes the window or comes in the middle of a frame
    // as a user's would. A step after it waits with idle_until.
    void xdotool_when_quiet(std::string args, std::chrono::milliseconds quiet);
    // Waits for the last xdotool_when_quiet; whether it found the window quiet.
    bool join_xdotool();
    // One step: the gesture sent by xdotool_when_quiet while the window
    // idles, again (up to `attempts` tries in all) while `done` does not
    // hold. On a loaded machine the X server itself may hand a gesture's
    // events over late and apart, which no window can tell from a slow
    // hand; a try that fails so is not the window's fault. A try whose
    // xdotool ran too long to send a quick gesture is not counted. The
    // tries taken are written to the test's log.
    void idle_xdotool_until(std::string name, std::string args, std::function<bool()> done, int attempts);

    // ---- input as the window system gives it, from inside a step ----
    // Each event is queued now and stamped `later` seconds from now, so one
    // step can play a whole gesture with its own timing.
    void move_to(float x, float y, double later = 0.0);
    void move_to(ImVec2 p, double later = 0.0) { move_to(p.x, p.y, later); }
    void press(double later = 0.0);
    void release(double later = 0.0);
    void key(int glfw_key, int action, double later = 0.0);
    void type(const std::string& text, double later = 0.0);
    void push(const InputEvent& e);
    double event_time(double later) const;
    // The centre of a widget drawn in the latest frame; a failure if none.
    ImVec2 centre(const std::string& name);

    // From the next frame on, every frame takes this much longer.
    void set_frame_delay(std::chrono::milliseconds delay) { options_.frame_delay = delay; }

    // Runs this frame's step; call once a frame after the UI has drawn.
    void run_script(Frame& frame);
    // Appended to a stalled step's failure.
    virtual std::string stalled_state() { return {}; }

    WidgetProbe probe_;
    GLFWwindow* glfw_ = nullptr;
    Frame* frame_ = nullptr;

private:
    void stop(Frame& frame);

    ScriptOptions options_;
    std::vector<ScriptStep> script_;
    std::size_t step_ = 0;
    int frames_in_step_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::chrono::steady_clock::time_point> last_frame_{std::chrono::steady_clock::now()};
    std::atomic<bool> found_quiet_{false};
    std::atomic<bool> xdotool_running_{false};
    std::atomic<double> xdotool_seconds_{0.0};  // how long the last xdotool ran
    std::thread xdotool_thread_;
};

// Real input through the X server: `xdotool ARGS`, a failure unless it succeeds.
void xdotool(const std::string& args);

}  // namespace gui::testing
