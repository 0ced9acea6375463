/*
 * Writes a single status line for a view without a picture, either the running stage's text or a
 * fixed sentence.
 */
#include "corvale/src/viewer/preview/empty_view_ui.hpp"

#include <chrono>

#include <imgui.h>

#include "corvale/src/viewer/preview/stage_times.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

void empty_view_label(const WorldToolApp& app, gui::Frame& frame) {
    if (const auto running = running_stage_text(app, app.current_tab, StageClock::now())) {
        ImGui::TextUnformatted(running->c_str());
        gui::probe_last_widget("stage_status");
        // Asks for another frame in 100 ms, so the running time advances without any input.
        frame.request_repaint_after(std::chrono::milliseconds(100));
        return;
    }
    ImGui::TextUnformatted("Nothing generated yet.");
    gui::probe_last_widget("stage_status");
}

}  // namespace corvale::viewer
