#pragma once
// The viewer on the GUI shell: the application object the runner drives
// every frame (event drain, then the left control panel, the right report
// panel and the central map or industry graph), its factory, the window
// options, and the program's start-up.

#include <memory>
#include <string>
#include <vector>

#include "gui/runner.hpp"
#include "halvane/src/bin/shell/cli.hpp"
#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer {

inline constexpr const char* kViewerAppName = "Tarnhollow — Civilization Simulator";
inline constexpr float kControlPanelWidth = 265.0f;
inline constexpr float kReportPanelWidth = 355.0f;
inline constexpr float kReportPanelMinWidth = 280.0f;
inline constexpr float kReportPanelMaxWidth = 390.0f;

class ViewerApp : public gui::App {
public:
    explicit ViewerApp(std::unique_ptr<ViewerState> state);
    void update(gui::Frame& frame) override;

    ViewerState& state() { return *state_; }

private:
    std::unique_ptr<ViewerState> state_;
};

// Dark visuals, the first world's settings, the worker started with the
// window's repaint handle.
std::unique_ptr<ViewerApp> create_viewer_app(gui::CreationContext& context, Cli cli);

// 1500 x 900 points, at least 960 x 600; everything else the runner's.
gui::WindowOptions viewer_window_options();

// Logging, command line, window. Returns the process's exit status: 0, 2
// for a usage error, 1 when the window could not run (after "halvane viewer
// failed: {}" on standard error).
int viewer_main(const std::vector<std::string>& args);

}  // namespace halvane::viewer
