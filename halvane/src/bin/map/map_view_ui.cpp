#include "halvane/src/bin/map/map_view_ui.hpp"

#include <algorithm>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/paint.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/map/map_view.hpp"

namespace halvane::viewer {

void map_view_ui(ViewerState& state) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    ImGui::InvisibleButton("##map", size, ImGuiButtonFlags_MouseButtonLeft);
    gui::probe_last_widget("map_area");
    const ImVec2 max(origin.x + size.x, origin.y + size.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(origin, max, true);
    list->AddRectFilled(origin, max, IM_COL32(10, 13, 18, 255));
    const std::array<float, 2> centre{origin.x + size.x / 2.0f, origin.y + size.y / 2.0f};
    if (!state.snapshot) {
        ImFont* font = ImGui::GetFont();
        gui::draw_text(list, font, 18.0f, ImVec2(centre[0], centre[1]), gui::kCenterCenter, IM_COL32(220, 220, 220, 255),
                       state.status);
        list->PopClipRect();
        return;
    }
    update_fit(state, {size.x, size.y});
    const WorldBounds b = map_world_bounds(*state.snapshot);
    const auto top_left = to_screen(state, centre, {b.min_x, b.min_y});
    const auto bottom_right = to_screen(state, centre, {b.max_x, b.max_y});
    const ImVec2 a(top_left[0], top_left[1]);
    const ImVec2 z(bottom_right[0], bottom_right[1]);
    if (state.overview_texture) gui::draw_image(list, state.overview_texture, a, z);
    if (state.territory_borders && state.territory_texture) gui::draw_image(list, state.territory_texture, a, z);
    list->PopClipRect();
}

}  // namespace halvane::viewer
