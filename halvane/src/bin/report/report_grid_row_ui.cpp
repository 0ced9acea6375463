#include "halvane/src/bin/report/report_grid_row_ui.hpp"

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"

namespace halvane::viewer {

void report_grid_row_text(std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    gui::text(label);
    ImGui::TableNextColumn();
    ImGui::PushFont(gui::monospace_font(gui::kBodyFontSize));
    gui::text(value);
    ImGui::PopFont();
}

}  // namespace halvane::viewer
