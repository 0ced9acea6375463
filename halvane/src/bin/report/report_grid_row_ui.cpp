#include "halvane/src/bin/report/report_grid_row_ui.hpp"

#include <imgui.h>

#include "gui/fonts.hpp"
#include "halvane/src/bin/report/text_styles.hpp"

namespace halvane::viewer {

void report_grid_row_text(std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    gui::text(label);
    ImGui::TableNextColumn();
    monospace_label(value);
}

void two_column_grid(const char* id, const std::vector<GridRow>& rows) {
    // Cell padding is half the gap on each side: 12 points between columns,
    // 4 between rows.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 2.0f));
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        for (const GridRow& row : rows) report_grid_row(row);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace halvane::viewer
