// The viewer's real window under Xvfb (see CMakeLists.txt): a scripted
// session that feeds the pointer through the GLFW input backend, checks the
// state after each step and saves a screenshot; and the built program
// started, closed as a window manager would, ending with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "gui/widget_probe.hpp"
#include "halvane/src/bin/window/viewer_app.hpp"
#include "halvane/src/bin/window/xvfb/x11_window.hpp"

extern "C" void* glfwGetX11Display(void);
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace halvane::viewer {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct ScriptStep {
    std::string name;
    std::function<bool()> run;
    int max_frames = 900;
};

class ScriptedViewer : public gui::App {
public:
    ScriptedViewer(gui::CreationContext& context, Cli cli) : viewer_(create_viewer_app(context, std::move(cli))) {
        gui::set_widget_probe(&probe_);
        // Events reach the viewer one per frame, so that every status it
        // passes through is on screen for at least one frame.
        auto [sender, receiver] = platform::make_channel<WorkerEvent>();
        worker_events_.emplace(std::move(viewer_->state().events));
        viewer_->state().events = std::move(receiver);
        relay_.emplace(std::move(sender));
        build_script();
    }
    ~ScriptedViewer() override { gui::set_widget_probe(nullptr); }

    void update(gui::Frame& frame) override {
        frame_ = &frame;
        glfw_ = glfwGetCurrentContext();
        if (auto e = worker_events_->try_receive()) relay_->send(std::move(*e));
        viewer_->update(frame);
        ViewerState& s = viewer_->state();
        if (statuses_.empty() || statuses_.back() != s.status) statuses_.push_back(s.status);
        run_script(frame);
        frame.request_repaint();
    }

    const std::vector<std::string>& statuses() const { return statuses_; }

private:
    ViewerState& state() { return viewer_->state(); }

    ImVec2 centre(const std::string& name) {
        const auto it = probe_.rects.find(name);
        if (it == probe_.rects.end()) {
            ADD_FAILURE() << "no widget " << name << " on screen";
            return ImVec2(0, 0);
        }
        const auto& r = it->second;
        return ImVec2((r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f);
    }

    void add(std::string name, std::function<bool()> run, int max_frames = 900) {
        script_.push_back(ScriptStep{std::move(name), std::move(run), max_frames});
    }
    void once(std::string name, std::function<void()> fn) {
        add(std::move(name), [fn] {
            fn();
            return true;
        });
    }
    void wait_frames(int n) {
        auto left = std::make_shared<int>(n);
        add("wait", [left] { return (*left)-- <= 0; });
    }
    void click(const std::string& widget) {
        once("point at " + widget, [this, widget] {
            ImGui_ImplGlfw_CursorEnterCallback(glfw_, GLFW_TRUE);
            const ImVec2 p = centre(widget);
            glfwSetCursorPos(glfw_, p.x, p.y);
        });
        wait_frames(1);
        once("press " + widget, [this] { ImGui_ImplGlfw_MouseButtonCallback(glfw_, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0); });
        wait_frames(1);
        once("release " + widget, [this] { ImGui_ImplGlfw_MouseButtonCallback(glfw_, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0); });
        wait_frames(2);
    }

    void build_script() {
        add("first frame", [] { return true; });
        once("title and size", [this] {
            const auto title = xvfb::window_title(glfwGetX11Display(), glfwGetX11Window(glfw_));
            EXPECT_EQ(title, std::string(kViewerAppName));
            int w = 0, h = 0;
            glfwGetWindowSize(glfw_, &w, &h);
            EXPECT_EQ(w, 1500);
            EXPECT_EQ(h, 900);
        });
        add("day 0", [this] { return state().snapshot != nullptr; });
        once("status went from generating to day 0", [this] {
            const auto n = state().snapshot->settlements.size();
            EXPECT_GT(n, 0u);
            EXPECT_EQ(state().status, fmt::format("Day 0 · 0.00 years · {} settlements", n));
            EXPECT_NE(std::find(statuses_.begin(), statuses_.end(),
                                "Generating 64×64 chunks (32×32 tiles each) for seed 1…"),
                      statuses_.end());
            EXPECT_FALSE(state().generating);
            EXPECT_EQ(state().speed, SimSpeed::Paused);
        });
        wait_frames(3);
        once("left panel", [this] {
            for (const char* w : {"status", "play_pause", "step_one_day", "speed", "industry_graph", "Seed", "Settlements",
                                  "World chunks", "Chunk tiles", "Generation cap", "regenerate", "randomize",
                                  "fit_whole_world", "focus_settlement", "world_readout", "territory_borders", "legend"}) {
                ASSERT_TRUE(probe_.rects.contains(w)) << w;
                EXPECT_LT(probe_.rects.at(w)[2], 266.0f) << w;  // inside the 265-point panel
            }
            EXPECT_EQ(state().regeneration.seed, 1u);
            EXPECT_EQ(state().regeneration.world_chunks, 64u);
            EXPECT_EQ(state().regeneration.chunk_size, 32u);
            EXPECT_TRUE(state().overview_texture);
            EXPECT_TRUE(state().territory_texture);
            EXPECT_TRUE(state().selection.has_value());
        });
        once("screenshot paused", [this] { shoot("/tmp/halvane_viewer_paused.png"); });
        wait_frames(2);
        click("play_pause");
        once("playing", [this] {
            EXPECT_EQ(state().speed, SimSpeed::ThirtyDays);
            EXPECT_EQ(state().last_running_speed, SimSpeed::ThirtyDays);
        });
        add("days pass", [this] { return state().snapshot && state().snapshot->day >= 30; });
        once("screenshot running", [this] { shoot("/tmp/halvane_viewer_running.png"); });
        wait_frames(2);
        click("play_pause");
        once("paused again", [this] { EXPECT_EQ(state().speed, SimSpeed::Paused); });
        // Whatever was stepped before the pause has arrived by now.
        add("settle", [this] {
            if (settle_start_ == Clock::time_point{}) settle_start_ = Clock::now();
            return Clock::now() - settle_start_ > 600ms;
        }, 2000);
        once("remember the day", [this] { paused_day_ = state().snapshot->day; });
        click("step_one_day");
        add("one day later", [this] { return state().snapshot->day == paused_day_ + 1; });
        once("close", [this] { frame_->request_close(); });
        add("closing", [] { return false; });
    }

    void shoot(const std::string& path) {
        frame_->request_screenshot([path](gui::RgbaImage im) {
            EXPECT_TRUE(xvfb::write_png(path, im.bytes.data(), im.width, im.height)) << path;
        });
    }

    void run_script(gui::Frame& frame) {
        if (step_ >= script_.size()) return;
        ScriptStep& s = script_[step_];
        if (s.run()) {
            ++step_;
            frames_in_step_ = 0;
        } else if (++frames_in_step_ > s.max_frames) {
            ADD_FAILURE() << "step " << s.name << " did not finish in " << s.max_frames << " frames";
            step_ = script_.size();
            frame.request_close();
        }
    }

    std::unique_ptr<ViewerApp> viewer_;
    std::optional<EventReceiver> worker_events_;
    std::optional<EventSender> relay_;
    gui::WidgetProbe probe_;
    std::vector<ScriptStep> script_;
    std::size_t step_ = 0;
    int frames_in_step_ = 0;
    std::vector<std::string> statuses_;
    GLFWwindow* glfw_ = nullptr;
    gui::Frame* frame_ = nullptr;
    Clock::time_point settle_start_{};
    std::uint64_t paused_day_ = 0;
};

TEST(XvfbViewer, ScriptedSession) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    Cli cli;
    cli.seed = 1;
    cli.world_chunks = 64;
    cli.paused = true;
    ScriptedViewer* session = nullptr;
    const auto status = gui::run_native(kViewerAppName, viewer_window_options(), [&](gui::CreationContext& context) {
        auto app = std::make_unique<ScriptedViewer>(context, cli);
        session = app.get();
        return app;
    });
    ASSERT_TRUE(status) << status.error().full();
}

TEST(XvfbViewer, ProgramClosesCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(HALVANE_VIEWER_BINARY, HALVANE_VIEWER_BINARY, "--seed", "1", "--world-chunks", "64", "--paused",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The window appears; give it time to show its first world.
    bool sent = false;
    const auto end = Clock::now() + 30s;
    while (!sent && Clock::now() < end) {
        std::this_thread::sleep_for(200ms);
        sent = xvfb::request_close_by_title(kViewerAppName);
    }
    EXPECT_TRUE(sent);
    std::this_thread::sleep_for(300ms);
    if (!sent) kill(pid, SIGKILL);
    int raw = 0;
    const auto waited = Clock::now();
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (Clock::now() - waited > 20s) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the program did not end after the close request";
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
}

}  // namespace
}  // namespace halvane::viewer
