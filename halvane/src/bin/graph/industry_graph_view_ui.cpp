/*
 * Draws one frame of the industry graph panel: the top bar first, then the canvas and the
 * inspector side by side in child windows that share the remaining height. All parts work on the
 * same state object, so a click handled in one is seen by whatever is drawn after it. Reloading
 * also happens inside the frame, between the counts and the error line of the top bar.
 */
#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"
#include "halvane/src/bin/report/text_styles.hpp"

namespace halvane::viewer {
namespace {

constexpr ImU32 kErrorColor = IM_COL32(255, 100, 100, 255);

// Matches the width ImGui gives a button without an explicit size: the text plus the frame padding
// on both sides. The right alignment depends on the two agreeing.
float button_width(const char* label) {
    return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

}  // namespace

void industry_graph_view(IndustryGraphState& state, const IndustryGraphLoader& loader) {
    industry_graph_top_bar(state, loader);
    ImGui::Separator();
    // Measured after the top bar, whose height grows when an error is shown, so the columns fill
    // just what is left.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const GraphColumns columns = industry_graph_columns(avail.x);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    if (ImGui::BeginChild("industry_graph_canvas_column", ImVec2(columns.canvas, avail.y), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        industry_graph_canvas(state);
    // ImGui requires EndChild even when BeginChild returned false. The padding is popped before
    // the inspector starts, so it applies to the canvas column alone.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::SameLine();
    // The vertical separator between the columns.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x, p.y + avail.y), ImGui::GetColorU32(ImGuiCol_Separator));
    // The line is only painted and takes no layout space; this item reserves its one pixel so that
    // the inspector starts beside it.
    ImGui::Dummy(ImVec2(1.0f, avail.y));
    ImGui::SameLine();
    if (ImGui::BeginChild("industry_graph_inspector_column", ImVec2(columns.inspector, avail.y), false))
        industry_graph_inspector_column(state);
    ImGui::EndChild();
}

void industry_graph_top_bar(IndustryGraphState& state, const IndustryGraphLoader& loader) {
    heading_label("Industry graph");
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    gui::text(industry_graph_counts_text(state));
    gui::probe_last_widget("industry_graph_counts");
    ImGui::SameLine();
    industry_graph_buttons(state, loader);
    // Tested after the buttons have run, so a reload shows or clears its error in the same frame.
    // The counts above were already drawn and follow one frame later.
    if (state.load_error) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
        gui::wrapped_text("Definitions could not be loaded: " + *state.load_error);
        ImGui::PopStyleColor();
        gui::probe_last_widget("industry_graph_error");
    }
}

void industry_graph_buttons(IndustryGraphState& state, const IndustryGraphLoader& loader) {
    // Laid out from the right edge leftwards: "Reload JSON" at the far right,
    // "Clear selection" (while something is selected) and "Reset view" to its
    // left. ImGui 1.86 has no right-to-left layout, so the row's start is
    // computed from the widths; the buttons are drawn left to right.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const bool show_clear = state.selection.has_value();
    float total = button_width("Reload JSON") + spacing + button_width("Reset view");
    if (show_clear) total += spacing + button_width("Clear selection");
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float start = right - total;
    // The cursor only ever moves right. With widths of 100 and 90, a spacing of 8 and a right edge
    // at 1000, the row starts at 802; if the counts text already reaches past that, the buttons
    // simply follow it.
    if (start > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(start);

    bool reset = ImGui::Button("Reset view");
    gui::probe_last_widget("graph_reset_view");
    ImGui::SameLine();
    bool clear = false;
    if (show_clear) {
        clear = ImGui::Button("Clear selection");
        gui::probe_last_widget("graph_clear_selection");
        ImGui::SameLine();
    }
    // Clicks are only recorded while the row is drawn and acted on afterwards, so the selection
    // cannot change between measuring the row and finishing it.
    const bool reload = ImGui::Button("Reload JSON");
    gui::probe_last_widget("graph_reload_json");

    // In the order the buttons stand from the right: reload first.
    if (reload) apply_industry_graph_reload(state, loader ? loader() : load_industry_graph());
    if (clear && state.selection) state.selection.reset();
    if (reset) reset_industry_graph_view(state);
}

}  // namespace halvane::viewer
