/*
 * Writes named rectangles into a borrowed probe, which must be removed before it is destroyed. A
 * repeated name overwrites its rectangle; a name no longer drawn keeps its old one.
 */
#include "gui/widget_probe.hpp"

#include <imgui.h>

namespace gui {

namespace {
WidgetProbe* g_probe = nullptr;
}  // namespace

void set_widget_probe(WidgetProbe* probe) { g_probe = probe; }

void probe_last_widget(std::string_view name) {
    if (g_probe == nullptr) return;
    // ImGui reports the item submitted last, so call this right after the widget.
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    g_probe->rects.insert_or_assign(std::string(name), std::array<float, 4>{a.x, a.y, b.x, b.y});
}

void probe_rect(std::string_view name, float min_x, float min_y, float max_x, float max_y) {
    if (g_probe == nullptr) return;
    g_probe->rects.insert_or_assign(std::string(name), std::array<float, 4>{min_x, min_y, max_x, max_y});
}

}  // namespace gui
