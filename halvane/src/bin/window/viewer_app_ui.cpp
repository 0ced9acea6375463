#include "halvane/src/bin/window/viewer_app.hpp"

#include <chrono>
#include <iostream>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/panels.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"
#include "halvane/src/bin/map/map_view_ui.hpp"
#include "halvane/src/bin/panel/control_panel_ui.hpp"
#include "halvane/src/bin/report/settlement_report.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
ViewerApp::ViewerApp(std::unique_ptr<ViewerState> state) : state_(std::move(state)) {}

void ViewerApp::update(gui::Frame& frame) {
    // No frame of its own: the worker asks for one after every event it
    // sends, and the runner draws on while anything changes.
    gui::set_ui_fonts(&frame.fonts());
    ViewerState& s = *state_;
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
        gui::side_panel(gui::Side::right, "report_panel", right, [&] { settlement_report_ui(s.selection, s.snapshot); });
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
                                      return create_viewer_app(context, std::move(cli));
                                  });
    if (!status) {
        std::cout.flush();
        std::cerr << "halvane viewer failed: " << status.error().full() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace halvane::viewer
