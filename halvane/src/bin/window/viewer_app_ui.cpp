/*
 * Runs the viewer window from command line to exit status. viewer_main gives the window runner a
 * factory, which starts the worker and wraps its state in a ViewerApp; from then on the runner
 * calls update for each frame. An update first takes in the worker's events and then draws the
 * panels from the one ViewerState, so a change made by the control panel reaches the panels drawn
 * after it.
 */
#include "halvane/src/bin/window/viewer_app.hpp"

#include <array>
#include <chrono>
#include <iostream>
#include <optional>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/panels.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"
#include "halvane/src/bin/map/map_view_ui.hpp"
#include "halvane/src/bin/panel/control_panel_ui.hpp"
#include "halvane/src/bin/report/report_model.hpp"
#include "halvane/src/bin/report/settlement_report.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

// A mouse button held, or let go in this frame, that went down inside the
// rectangle.
bool button_held_over(const std::optional<std::array<float, 4>>& rect) {
    // No rectangle is known before the report's first frame or while the graph is shown.
    if (!rect) return false;
    const ImGuiIO& io = ImGui::GetIO();
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b) {
        // The release frame counts too: MouseDown is already false there, yet that is when a click
        // takes effect.
        if (!io.MouseDown[b] && !io.MouseReleased[b]) continue;
        // Where the press began, not where the pointer is now, so dragging out of the panel still
        // counts as held.
        const ImVec2 p = io.MouseClickedPos[b];
        // Right and bottom edges are outside: a panel from x 1145 to 1500 holds 1145 but not 1500.
        if (p.x >= (*rect)[0] && p.x < (*rect)[2] && p.y >= (*rect)[1] && p.y < (*rect)[3]) return true;
    }
    return false;
}

}  // namespace

// The state must not be null, since update and state() dereference it directly.
ViewerApp::ViewerApp(std::unique_ptr<ViewerState> state) : state_(std::move(state)) {}

void ViewerApp::update(gui::Frame& frame) {
    // No frame of its own: the worker asks for one after every event it
    // sends, and the runner draws on while anything changes.
    gui::set_ui_fonts(&frame.fonts());
    ViewerState& s = *state_;
    // Before any panel is drawn, so that news from the worker shows in this same frame.
    drain_worker_events(s, frame.textures());

    gui::SidePanelOptions left;
    left.default_width = kControlPanelWidth;
    left.min_width = kControlPanelWidth;
    left.max_width = kControlPanelWidth;
    left.resizable = false;
    gui::side_panel(gui::Side::left, "control_panel", left, [&] { control_panel_ui(s); });
    if (!s.graph_view) {
        gui::SidePanelOptions right;
        right.default_width = kReportPanelWidth;
        right.min_width = kReportPanelMinWidth;
        right.max_width = kReportPanelMaxWidth;
        right.resizable = true;
        // Must run before the panel is drawn, so it tests the rectangle stored last frame. While a
        // press that began there lasts, the report keeps its snapshot and its rows stay put under
        // the pointer; the newer one shows once the button is up.
        s.report_shown = report_snapshot_for_frame(s.snapshot, s.report_shown, button_held_over(s.report_rect));
        gui::side_panel(gui::Side::right, "report_panel", right, [&] {
            const ImVec2 at = ImGui::GetWindowPos();
            const ImVec2 size = ImGui::GetWindowSize();
            // Stored as corners, not as position and size, and read inside the callback, where the
            // panel is ImGui's current window.
            s.report_rect = std::array<float, 4>{at.x, at.y, at.x + size.x, at.y + size.y};
            settlement_report_ui(s.selection, s.report_shown);
        });
    } else {
        // Otherwise presses on the graph would still count as presses on the hidden report.
        s.report_rect.reset();
    }
    gui::central_panel([&] {
        if (s.graph_view) {
            industry_graph_view(s.industry_graph);
        } else {
            map_view_ui(s, frame);
        }
    });
}

std::unique_ptr<ViewerApp> create_viewer_app(gui::CreationContext& context, Cli cli) {
    gui::set_dark_visuals();
    WorkerOptions options;
    // Captures its own copy of the handle, because the callback is kept after this call returns.
    options.request_repaint = [repaint = context.repaint] { repaint.request_repaint(); };
    auto state = start_viewer(cli, std::move(options));
    // The graph's own copy of the definitions; a failed load shows in its
    // top bar and never stops start-up.
    state->industry_graph = startup_industry_graph(load_industry_graph());
    return std::make_unique<ViewerApp>(std::move(state));
}

gui::WindowOptions viewer_window_options() {
    gui::WindowOptions options;
    options.inner_size = gui::WindowSize{1500, 900};
    options.min_inner_size = gui::WindowSize{960, 600};
    return options;
}

int viewer_main(const std::vector<std::string>& args) {
    platform::log::install_subscriber(platform::log::SubscriberOptions{
        .filter = platform::log::Filter::from_env(),
        .colour = platform::log::colour_from_env(),
        .timestamps = false,
    });
    CliOutcome parsed = parse_viewer_cli(args, std::cout, std::cerr);
    if (!parsed.cli) return parsed.exit_status;
    auto status = gui::run_native(kViewerAppName, viewer_window_options(),
                                  [cli = *parsed.cli](gui::CreationContext& context) mutable -> std::unique_ptr<gui::App> {
                                      // Moves the captured Cli out, so this factory is good for
                                      // one call.
                                      return create_viewer_app(context, std::move(cli));
                                  });
    if (!status) {
        // Keeps earlier standard output ahead of the error message.
        std::cout.flush();
        std::cerr << "halvane viewer failed: " << status.error().full() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace halvane::viewer
