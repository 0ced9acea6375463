/*
 * Draws the inspector column of the industry graph in immediate mode, rebuilding it from the
 * shared IndustryGraphState on each call. The search box and clicks on the list write to that
 * state and the details are read back from it, so the order of calls decides how soon a change
 * shows.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"
#include "halvane/src/bin/graph/inspector_model.hpp"
#include "halvane/src/bin/report/report_grid_row_ui.hpp"
#include "halvane/src/bin/report/text_styles.hpp"

namespace halvane::viewer {
void industry_graph_inspector_column(IndustryGraphState& state) {
    gui::text("Find a building");
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##building_search", &state.search);
    gui::probe_last_widget("building_search");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (ImGui::BeginChild("inspector_scroll", ImVec2(0.0f, 0.0f), false)) building_inspector_ui(state);
    // ImGui wants EndChild after every BeginChild, even one that returned false, so this stays
    // outside the if.
    ImGui::EndChild();
}

void building_inspector_ui(IndustryGraphState& state) {
    for (const BuildingListEntry& entry : inspector_building_list(state)) {
        // The index keys the ImGui ID, so two buildings with the same display name still get
        // separate rows.
        ImGui::PushID(static_cast<int>(entry.index));
        if (ImGui::Selectable(gui::display_text(entry.name).c_str(), entry.selected))
            toggle_building_selection(state, entry.index);
        gui::probe_last_widget("building_list/" + state.business_kinds[entry.index].id);
        ImGui::PopID();
    }
    ImGui::Separator();
    // Fetched after the list, so a row clicked in this frame already shows its details.
    const InspectorDetails details = inspector_details(state);
    if (details.hint) {
        weak_label(*details.hint);
        return;
    }
    heading_label(details.heading);
    small_label(details.id_line);
    ImGui::Separator();
    for (const InspectorSection& section : details.sections) {
        if (!section.title.empty()) {
            ImGui::Separator();
            strong_label(section.title);
        }
        two_column_grid(section.grid_id.c_str(), section.rows);
    }
    if (details.connected) {
        ImGui::Separator();
        strong_label("Connected industries");
        for (const std::string& line : *details.connected) gui::wrapped_text(line);
    }
}

}  // namespace halvane::viewer
