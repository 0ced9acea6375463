#include "halvane/src/bin/report/report_grid_row_ui.hpp"

#include <imgui.h>

#include <string>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"

namespace halvane::viewer {

void report_grid_row_text(std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    gui::text(label);
    ImGui::TableNextColumn();
    // A long value wraps within its column, at spaces.
    ImGui::PushFont(gui::monospace_font(gui::kBodyFontSize));
    gui::wrapped_text(value);
    ImGui::PopFont();
    gui::probe_last_widget(std::string("grid_value/").append(label));
}

void two_column_grid(const char* id, const std::vector<GridRow>& rows, float width) {
    // Cell padding is half the gap on each side: 12 points between columns,
    // 4 between rows. The labels keep their width; the values take the rest
    // of the grid's and wrap there.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 2.0f));
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit, ImVec2(width, 0.0f))) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        for (const GridRow& row : rows) report_grid_row(row);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace halvane::viewer
