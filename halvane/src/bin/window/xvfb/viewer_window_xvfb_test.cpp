// The viewer's real window under Xvfb (see CMakeLists.txt): a scripted
// session that feeds the pointer through the GLFW input backend, checks the
// state after each step and saves a screenshot; and the built program
// started, closed as a window manager would, ending with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/testing/screenshot_png.hpp"
#include "gui/testing/scripted_session.hpp"
#include "halvane/src/bin/graph/inspector_model.hpp"
#include "halvane/src/bin/map/map_model.hpp"
#include "halvane/src/bin/panel/control_panel.hpp"
#include "halvane/src/bin/window/viewer_app.hpp"
#include "halvane/src/bin/window/xvfb/x11_window.hpp"

extern "C" void* glfwGetX11Display(void);
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace halvane::viewer {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Frames a step may wait for a world to be generated: the generator runs
// beside the frames, and on a busy machine it falls further behind them.
constexpr int kGenerationFrames = 6000;

class ScriptedViewer : public gui::testing::ScriptedSession {
public:
    enum class Script { Panel, Map, Regenerate, Report };
    ScriptedViewer(gui::CreationContext& context, Cli cli, Script script = Script::Panel)
        : ScriptedSession({.max_frames = 900, .time_limit = std::nullopt, .click = {.settle_frames = 1, .release = true}}),
          viewer_(create_viewer_app(context, std::move(cli))) {
        // Events reach the viewer one per frame, so that every status it
        // passes through is on screen for at least one frame.
        auto [sender, receiver] = platform::make_channel<WorkerEvent>();
        worker_events_.emplace(std::move(viewer_->state().events));
        viewer_->state().events = std::move(receiver);
        relay_.emplace(std::move(sender));
        if (script == Script::Panel) build_script();
        else if (script == Script::Map) build_map_script();
        else if (script == Script::Report) build_report_script();
        else build_regenerate_script();
    }

    void update(gui::Frame& frame) override {
        // Every event waits in `held_`; one a frame goes on unless held.
        while (auto e = worker_events_->try_receive()) held_.push_back(std::move(*e));
        if (!hold_ && !held_.empty()) {
            relay_->send(std::move(held_.front()));
            held_.pop_front();
        }
        viewer_->update(frame);
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++double_clicks_;
        ViewerState& s = viewer_->state();
        if (statuses_.empty() || statuses_.back() != s.status) statuses_.push_back(s.status);
        if (regenerated_ && s.snapshot && s.snapshot->world_id != 2) ++stale_frames_;
        run_script(frame);
        frame.request_repaint();
    }

    const std::vector<std::string>& statuses() const { return statuses_; }

private:
    ViewerState& state() { return viewer_->state(); }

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
        add("day 0", [this] { return state().snapshot != nullptr; }, kGenerationFrames);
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
        // Snapshots stepped before the pause may still be on their way, so
        // the step is told apart by its day, not by waiting: at 30 days a
        // second the worker steps three days at a time, so every day it
        // reached by itself is a multiple of three and one step lands one
        // past such a day.
        once("remember the day", [this] { paused_day_ = state().snapshot->day; });
        click("step_one_day");
        add("one day later", [this] { return state().snapshot->day % 3 != 0; });
        once("stepped by one day", [this] {
            EXPECT_EQ(state().snapshot->day % 3, 1u) << state().snapshot->day;
            EXPECT_GT(state().snapshot->day, paused_day_);
        });
        once("close", [this] { frame_->request_close(); });
        add("closing", [] { return false; });
    }

    // Real pointer input through the X server.
    void xdotool(const std::string& args) { gui::testing::xdotool(args); }
    std::string wid() { return std::to_string(glfwGetX11Window(glfw_)); }
    Vec2 map_centre() {
        const auto& r = probe_.rects.at("map_area");
        return {(r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f};
    }
    Vec2 marker_on_screen(std::size_t i) {
        const auto& v = state().snapshot->settlements.at(i);
        return map_to_screen(marker_centre(v, state().snapshot->chunk_size), map_centre(), state().pan, state().zoom);
    }
    void pointer_to(Vec2 p) { xdotool(fmt::format("mousemove --window {} {} {}", wid(), int(p[0]), int(p[1]))); }

    void build_map_script() {
        add("first frame", [] { return true; });
        add("fitted", [this] { return state().snapshot != nullptr && state().zoom_set && probe_.rects.contains("map_area"); },
            kGenerationFrames);
        // Half a year at full speed, so that the towns have grown plans.
        once("full speed", [this] { choose_speed(state(), SimSpeed::Full); });
        add("half a year", [this] { return state().snapshot->day >= 180; }, 3000);
        once("pause", [this] { choose_speed(state(), SimSpeed::Paused); });
        wait_frames(3);
        once("wheel zoom at the centre", [this] {
            fitted_zoom_ = state().zoom;
            pointer_to(map_centre());
        });
        wait_frames(2);
        once("three notches", [this] { xdotool("click --repeat 3 --delay 30 4"); });
        add("zoomed in", [this] { return state().zoom > fitted_zoom_ * 1.2f; }, 300);
        once("zoom checked", [this] {
            EXPECT_NEAR(state().zoom / fitted_zoom_, std::pow(zoom_factor(kPointsPerNotch, 1.0f), 3.0f), 0.02f);
            EXPECT_FALSE(state().auto_fit);
            pan_before_ = state().pan;
        });
        once("press", [this] {
            drag_from_ = map_centre();
            pointer_to(drag_from_);
            xdotool("mousedown 1");
        });
        wait_frames(3);
        for (int i = 1; i <= 6; ++i) {
            once("move", [this, i] { pointer_to({drag_from_[0] + 20.0f * i, drag_from_[1] + 10.0f * i}); });
            wait_frames(2);
        }
        once("release", [this] { xdotool("mouseup 1"); });
        add("dragged", [this] { return state().pan[0] < pan_before_[0] - 1.0f && !ImGui::IsMouseDown(0); }, 300);
        once("drag checked", [this] {
            EXPECT_NEAR(state().pan[0], pan_before_[0] - 120.0f / state().zoom, 2.0f / state().zoom);
            EXPECT_NEAR(state().pan[1], pan_before_[1] - 60.0f / state().zoom, 2.0f / state().zoom);
        });
        once("fit again", [this] { state().fit_pending = true; });
        wait_frames(2);
        once("rest on a marker", [this] {
            probe_.rects.erase("map_tooltip");
            pointer_to(marker_on_screen(0));
        });
        add("tooltip", [this] { return probe_.rects.contains("map_tooltip"); }, 300);
        once("screenshot tooltip", [this] { shoot("/tmp/halvane_viewer_tooltip.png"); });
        wait_frames(2);
        once("double click the marker", [this] {
            zoom_before_focus_ = state().zoom;
            pointer_to(marker_on_screen(1));
            // Two clicks 60 ms apart, as a hand makes them: however long the
            // frames take, the queue sees a double click.
            xdotool("click --repeat 2 --delay 60 1");
        });
        add("focused", [this] {
            return state().selection == SettlementId(1) && !state().auto_fit && state().zoom > zoom_before_focus_;
        }, 300);
        once("pointer off the map", [this] { pointer_to({100.0f, 850.0f}); });
        once("focus checked", [this] {
            const auto& v = state().snapshot->settlements.at(1);
            const Vec2 m = marker_centre(v, state().snapshot->chunk_size);
            // The town is in the middle of the view.
            EXPECT_NEAR(state().pan[0], m[0], 400.0f);
            EXPECT_NEAR(state().pan[1], m[1], 400.0f);
        });
        wait_frames(10);
        once("screenshot focus", [this] { shoot("/tmp/halvane_viewer_focus.png"); });
        wait_frames(2);
        once("zoom further in", [this] {
            pointer_to(map_centre());
            xdotool("click --repeat 6 --delay 30 4");
        });
        wait_frames(20);
        once("pointer off the map again", [this] { pointer_to({100.0f, 850.0f}); });
        wait_frames(3);
        once("screenshot close up", [this] { shoot("/tmp/halvane_viewer_close.png"); });
        wait_frames(2);
        once("double click empty map", [this] {
            pointer_to({map_centre()[0], probe_.rects.at("map_area")[3] - 4.0f});
            xdotool("click --repeat 2 --delay 60 1");
        });
        add("refitted", [this] { return state().auto_fit && std::abs(state().zoom - fitted_zoom_) < 1e-4f; }, 300);
        once("close", [this] { frame_->request_close(); });
        add("closing", [] { return false; });
    }

    // Regenerate while the old world still streams snapshots: nothing of it
    // shows once the button is pressed, and the map says what is coming.
    void build_regenerate_script() {
        add("first world", [this] { return state().snapshot != nullptr && state().snapshot->world_id == 1; },
            kGenerationFrames);
        once("full speed", [this] { choose_speed(state(), SimSpeed::Full); });
        add("days pass", [this] { return state().snapshot->day >= 60; }, 3000);
        // The old world's snapshots pile up on their way, as they would
        // behind a slow frame.
        once("hold the events", [this] { hold_ = true; });
        add("snapshots queue up", [this] {
            return std::count_if(held_.begin(), held_.end(),
                                 [](const WorkerEvent& e) { return std::holds_alternative<SnapshotReady>(e); }) >= 2;
        }, 3000);
        once("a bigger world", [this] { state().regeneration.world_chunks = 256; });
        click("regenerate");
        once("let them come", [this] { hold_ = false; });
        once("pressed", [this] {
            regenerated_ = true;
            EXPECT_FALSE(state().snapshot);
            EXPECT_EQ(state().status, "Generating 256×256 chunks (32×32 tiles each) for seed 1…");
        });
        wait_frames(2);
        once("screenshot generating", [this] { shoot("/tmp/halvane_viewer_generating.png"); });
        add("the new world", [this] {
            if (!state().snapshot) return false;
            check_only_the_new_world();
            return true;
        }, kGenerationFrames);
        wait_frames(3);
        once("screenshot new world", [this] { shoot("/tmp/halvane_viewer_new_world.png"); });
        wait_frames(2);
        once("close", [this] { frame_->request_close(); });
        add("closing", [] { return false; });
    }

    // Scrolls the report panel until the widget lies well inside the window.
    void show_in_report(const std::string& widget) {
        add("scroll the report to " + widget, [this, widget] {
            const auto it = probe_.rects.find(widget);
            if (it == probe_.rects.end()) return false;
            const float cy = (it->second[1] + it->second[3]) / 2.0f;
            const float height = ImGui::GetIO().DisplaySize.y;
            if (cy >= 0.15f * height && cy <= 0.85f * height) return true;
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                if (std::string_view(w->Name).starts_with("report_panel/")) {
                    ImGui::SetScrollY(w, std::max(0.0f, w->Scroll.y + (cy - height / 2.0f)));
                }
            }
            return false;
        });
        wait_frames(2);
    }

    // The report changes under a press: in the frame that hands the press
    // to the window a new relationship card comes, which would push the
    // lists below it down. The press and its release act on the header
    // that was under the pointer when the button went down.
    void build_report_script() {
        add("day 0", [this] { return state().snapshot != nullptr && state().selection.has_value(); },
            kGenerationFrames);
        wait_frames(3);
        show_in_report("report_section/Colonies");
        once("point at Colonies", [this] { move_to(centre("report_section/Colonies")); });
        wait_frames(2);
        once("a new card, and the press", [this] {
            auto next = std::make_shared<ViewSnapshot>(*state().snapshot);
            for (SettlementView& v : next->settlements) {
                if (v.id != *state().selection) continue;
                SettlementRelationView card = v.relations.empty() ? SettlementRelationView{} : v.relations.front();
                card.name = "Settlement #10 (Free Northeast of the Aldmark Dominion)";
                v.relations.push_back(card);
                v.relations.push_back(card);
            }
            state().snapshot = next;
            press();
            probe_.rects.clear();
        });
        wait_frames(1);
        once("release", [this] { release(); });
        wait_frames(3);
        once("Colonies opened", [this] {
            EXPECT_TRUE(probe_.rects.contains("report_none/Colonies") || probe_.rects.contains("report_line/Colonies/0"));
            for (const char* other : {"Settler parties on the road", "Civilization attitudes", "Treaties and access"}) {
                EXPECT_FALSE(probe_.rects.contains(fmt::format("report_none/{}", other)) ||
                             probe_.rects.contains(fmt::format("report_line/{}/0", other)))
                    << other << " opened instead";
            }
            // The new snapshot is shown once the button is up.
            EXPECT_EQ(state().report_shown, state().snapshot);
        });
        once("screenshot report", [this] { shoot("/tmp/halvane_viewer_report.png"); });
        wait_frames(2);
        // The smallest window, culture bars open.
        once("small window", [this] { glfwSetWindowSize(glfw_, 960, 600); });
        add("small layout", [] { return ImGui::GetIO().DisplaySize.x == 960.0f; });
        show_in_report("report_section/Culture");
        click("report_section/Culture");
        show_in_report("report_section/Culture");
        once("screenshot small", [this] { shoot("/tmp/halvane_viewer_small.png"); });
        wait_frames(2);
        once("industry graph", [this] {
            state().graph_view = true;
            if (!state().industry_graph.business_kinds.empty()) toggle_building_selection(state().industry_graph, 0);
        });
        wait_frames(4);
        once("screenshot graph", [this] { shoot("/tmp/halvane_viewer_small_graph.png"); });
        wait_frames(2);
        once("close", [this] { frame_->request_close(); });
        add("closing", [] { return false; });
    }

    // In the frame the first snapshot after the press arrived.
    void check_only_the_new_world() {
        {
            EXPECT_EQ(stale_frames_, 0);
            EXPECT_EQ(state().snapshot->world_id, 2u);
            EXPECT_EQ(state().snapshot->world_cells.width, 256u);
            // Between the press and the new world the status never went back
            // to a day of the old one.
            const auto pressed = std::find(statuses_.begin(), statuses_.end(),
                                           "Generating 256×256 chunks (32×32 tiles each) for seed 1…");
            ASSERT_NE(pressed, statuses_.end());
            for (auto it = pressed; it + 1 != statuses_.end(); ++it) EXPECT_EQ(it->rfind("Day ", 0), std::string::npos) << *it;
        }
    }

    void shoot(const std::string& path) {
        frame_->request_screenshot([path](gui::RgbaImage im) {
            EXPECT_TRUE(gui::testing::write_screenshot_png(path, im)) << path;
        });
    }

    std::string stalled_state() override {
        std::ostringstream out;
        out << "(zoom " << state().zoom << ", selection " << (state().selection ? state().selection->value : -1)
            << ", auto fit " << state().auto_fit << ", pan " << state().pan[0] << " " << state().pan[1]
            << ", double clicks " << double_clicks_ << ")";
        return out.str();
    }

    std::unique_ptr<ViewerApp> viewer_;
    std::optional<EventReceiver> worker_events_;
    std::optional<EventSender> relay_;
    std::vector<std::string> statuses_;
    float fitted_zoom_ = 0.0f;
    float zoom_before_focus_ = 0.0f;
    Vec2 pan_before_{};
    Vec2 drag_from_{};
    int double_clicks_ = 0;
    std::uint64_t paused_day_ = 0;
    bool regenerated_ = false;
    int stale_frames_ = 0;
    bool hold_ = false;
    std::deque<WorkerEvent> held_;
};

// The first world of seed 1 on 64 chunks, paused, under one of the scripts.
void run_viewer_session(ScriptedViewer::Script script) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    Cli cli;
    cli.seed = 1;
    cli.world_chunks = 64;
    cli.paused = true;
    const auto status = gui::run_native(kViewerAppName, viewer_window_options(), [&](gui::CreationContext& context) {
        return std::make_unique<ScriptedViewer>(context, cli, script);
    });
    ASSERT_TRUE(status) << status.error().full();
}

TEST(XvfbViewer, ScriptedSession) { run_viewer_session(ScriptedViewer::Script::Panel); }

TEST(XvfbViewer, MapZoomDragFocusAndTooltip) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
    run_viewer_session(ScriptedViewer::Script::Map);
}

TEST(XvfbViewer, RegenerateShowsNothingOfTheOldWorld) { run_viewer_session(ScriptedViewer::Script::Regenerate); }

TEST(XvfbViewer, APressOnTheReportActsOnWhatWasUnderThePointer) { run_viewer_session(ScriptedViewer::Script::Report); }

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
    const auto end = Clock::now() + 120s;  // generous: the sanitized build on a loaded machine is slow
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
        if (Clock::now() - waited > 60s) {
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
