/*
 * Places an invisible ImGui button, draws a line through its middle and, while the button is held,
 * hands back this frame's mouse movement along the chosen axis.
 */
#include "gui/splitter.hpp"

#include <algorithm>

#include "gui/widget_probe.hpp"

namespace gui {

std::optional<float> splitter(const char* id, ImVec2 size, SplitAxis axis) {
    // InvisibleButton asserts on a zero side, so (0, 6) becomes (1, 6).
    ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    probe_last_widget(id);
    const bool active = ImGui::IsItemActive();
    if (active || ImGui::IsItemHovered())
        ImGui::SetMouseCursor(axis == SplitAxis::Horizontal ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_Separator);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (axis == SplitAxis::Horizontal) {
        const float y = (a.y + b.y) / 2.0f;
        draw->AddLine(ImVec2(a.x, y), ImVec2(b.x, y), color, 2.0f);
    } else {
        const float x = (a.x + b.x) / 2.0f;
        draw->AddLine(ImVec2(x, a.y), ImVec2(x, b.y), color, 2.0f);
    }
    // No value means not held; a held but still pointer gives 0.0, so presence and nonzero are
    // different tests.
    if (!active) return std::nullopt;
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return axis == SplitAxis::Horizontal ? d.y : d.x;
}

}  // namespace gui
