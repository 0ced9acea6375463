#include "corvale/src/viewer/window/world_tool_window.hpp"

#include <imgui.h>

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/window/app_ui.hpp"
#include "corvale/src/viewer/window/frame_requests.hpp"
#include "gui/ui_style.hpp"

namespace corvale::viewer {

WorldToolWindow::WorldToolWindow(WorldToolApp app) : app_(std::move(app)), settings_files_(builtin_settings_files()) {}

void WorldToolWindow::update(gui::Frame& frame) {
    gui::set_ui_fonts(&frame.fonts());
    // Its own answer asks for frames while any stage is pending, also those
    // after the shown tab's that nothing will start: the window decides
    // below instead.
    (void)app_logic(app_);

    const SidePanelEvents events = app_ui(app_, frame, settings_files_);
    if (events.generate_up_to) generating_ = ChainRun{*events.generate_up_to, app_.settings_generation};

    if (generating_) {
        if (app_.settings_generation != generating_->generation || !stage_chain_active(app_, generating_->stage)) {
            generating_.reset();
        } else {
            ensure_stage(app_, generating_->stage);
        }
    }
    // No frames for polling: a worker asks for one when it has its result
    // (stage_finished), and the runner draws on while anything changes.
}

std::unique_ptr<gui::App> create_world_tool_app(gui::CreationContext& context, std::optional<std::uint64_t> seed) {
    WorldToolApp app = new_world_tool_app(seed);
    app.stage_finished = [repaint = context.repaint] { repaint.request_repaint(); };
    return std::make_unique<WorldToolWindow>(std::move(app));
}

gui::WindowOptions world_tool_window_options() {
    gui::WindowOptions options;
    options.inner_size = gui::WindowSize{1280, 800};
    options.depth_bits = 24;
    return options;
}

platform::Status run_world_tool_window(std::optional<std::uint64_t> seed) {
    return gui::run_native(kWorldToolAppName, world_tool_window_options(),
                           [seed](gui::CreationContext& context) { return create_world_tool_app(context, seed); });
}

}  // namespace corvale::viewer
