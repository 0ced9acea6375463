/*
 * Builds one ImGui frame over the whole viewport: the arrow keys may switch the tab first, then
 * the available width picks the stacked or the side-by-side layout, which draws its child windows
 * in order. Panel sizes live in app.panel_widths from frame to frame; app_ui clamps them before a
 * layout reads them, and a splitter drag writes them back under the same bounds and asks for a
 * repaint. The settings panel's events pass up through the layout to the caller unchanged.
 */
#include "corvale/src/viewer/window/app_ui.hpp"

#include <algorithm>

#include <imgui.h>

#include "corvale/src/viewer/mesh3d/mesh3d_view.hpp"
#include "corvale/src/viewer/preview/layer_view.hpp"
#include "corvale/src/viewer/preview/pipeline_panel.hpp"
#include "corvale/src/viewer/preview/view_state.hpp"
#include "corvale/src/viewer/window/tab_stepping.hpp"
#include "gui/splitter.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

// Runs before anything is drawn, so the layout of the same frame already sees the new tab. With a
// modifier held both counts stay 0 and no step is taken.
void step_tab_by_keys(WorldToolApp& app, gui::Frame& frame) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool modifiers = io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper;
    ArrowKeys keys;
    // A focused 3D view takes the arrow keys to orbit.
    keys.text_focus = io.WantTextInput || (app.mesh3d && app.mesh3d->keyboard_focus);
    if (!modifiers) {
        // Passing false turns key repeat off: a held arrow steps once, on the frame it goes down.
        keys.left_presses = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow), false) ? 1 : 0;
        keys.right_presses = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow), false) ? 1 : 0;
    }
    if (const auto tab = arrow_key_tab(app.current_tab, keys)) {
        select_tab(app, *tab);
        frame.request_repaint();
    }
}

// Both flags are needed: with NoScrollWithMouse alone, ImGui would forward the wheel from this
// child window to its parent.
constexpr ImGuiWindowFlags kLayerFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
// The settings keep their scrollbar's room whether it is needed or not: a
// panel that widened and narrowed as sections open would move the header
// the next click was aimed at.
constexpr ImGuiWindowFlags kSettingsFlags = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysVerticalScrollbar;

}  // namespace

SidePanelEvents narrow_layout(float width, float height, WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files,
                              PanelBounds settings_height) {
    SidePanelEvents events;
    // A reference, so the drag below updates the kept height. The settings child is already drawn
    // by then; the new height shows in the next frame, hence the repaint request.
    float& entry = app.panel_widths[1];
    ImGui::BeginChild("settings", ImVec2(width, entry), false, kSettingsFlags);
    events = settings_side_panel(app, frame, files);
    ImGui::EndChild();
    if (const auto dy = gui::splitter("##settings_splitter", ImVec2(width, kSplitterThickness), gui::SplitAxis::Horizontal)) {
        entry = drag_panel_size(entry, *dy, settings_height);
        frame.request_repaint();
    }
    (void)height;
    // Measured after the splitter, so it is what the settings really left. The floor of 1 matters
    // because ImGui reads a child size of 0 as "fill the rest" and a negative one as an offset
    // from the far edge.
    const float rest = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    ImGui::BeginChild("layer", ImVec2(width, rest), false, kLayerFlags);
    layer_view(app, frame, true);
    ImGui::EndChild();
    return events;
}

SidePanelEvents wide_layout(WorldToolApp& app, float height, gui::Frame& frame, const SettingsFiles& files,
                            PanelBounds settings_width,
                            PanelBounds pipeline_width) {
    SidePanelEvents events;
    const float h = std::max(height, 1.0f);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::BeginChild("settings", ImVec2(app.panel_widths[0], h), false, kSettingsFlags);
    events = settings_side_panel(app, frame, files);
    ImGui::EndChild();
    ImGui::SameLine();
    if (const auto dx = gui::splitter("##settings_splitter", ImVec2(kSplitterThickness, h), gui::SplitAxis::Vertical)) {
        app.panel_widths[0] = drag_panel_size(app.panel_widths[0], *dx, settings_width);
        frame.request_repaint();
    }
    ImGui::SameLine();
    // The spacing after the layer column and after the splitter is taken
    // from the layer column too, so the pipeline column ends at the edge.
    const float remaining = ImGui::GetContentRegionAvail().x - 2.0f * spacing;
    // With 1280 points available, spacing 8, settings 320 and pipeline 300, the row has 932 left
    // here; less 16 of spacing that is 916, and less 300 and the 12-point splitter the layer gets
    // 604.
    const float layer_width = std::max(layer_column_width(remaining, app.panel_widths[2]), 1.0f);
    ImGui::BeginChild("layer", ImVec2(layer_width, h), false, kLayerFlags);
    layer_view(app, frame, false);
    ImGui::EndChild();
    ImGui::SameLine();
    if (const auto dx = gui::splitter("##pipeline_splitter", ImVec2(kSplitterThickness, h), gui::SplitAxis::Vertical)) {
        // The pipeline column lies right of its splitter, so the sign flips: dragging 20 points to
        // the right takes a width of 300 to 280.
        app.panel_widths[2] = drag_panel_size(app.panel_widths[2], -*dx, pipeline_width);
        frame.request_repaint();
    }
    ImGui::SameLine();
    ImGui::BeginChild("pipeline", ImVec2(app.panel_widths[2], h), false);
    pipeline_panel(app, frame);
    ImGui::EndChild();
    return events;
}

SidePanelEvents app_ui(WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files) {
    step_tab_by_keys(app, frame);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags kRootFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                            ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##vennick_root", nullptr, kRootFlags);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const LayoutKind kind = choose_layout(avail.x);
    // Done each frame so that a resized window pulls the kept sizes back into range before
    // drawing: at 800 points wide, a settings width of 500 becomes 440.
    clamp_panel_widths(app.panel_widths, kind, avail.x, avail.y);
    SidePanelEvents events;
    if (kind == LayoutKind::Narrow) {
        events = narrow_layout(avail.x, avail.y, app, frame, files, settings_height_bounds(avail.y));
    } else {
        events = wide_layout(app, avail.y, frame, files, settings_width_bounds(avail.x),
                             pipeline_width_bounds(avail.x));
    }
    ImGui::End();
    return events;
}

}  // namespace corvale::viewer
