// The canvas: one interactive region; input goes through the plain rules
// of canvas_scene, then the scene's commands are replayed into the window's
// draw list, clipped to the region.
#include <imgui.h>

#include <type_traits>

#include "gui/paint.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/graph/canvas_scene.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"

namespace halvane::viewer {
namespace {

ImVec2 im(CanvasPoint v) { return ImVec2(v.x, v.y); }
// Alpha is fixed at 255, so colours from the scene are drawn opaque.
ImU32 im(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// Paints the commands in list order, so a later one covers an earlier one where they overlap.
void replay(ImDrawList* list, const CanvasScene& scene) {
    ImFont* font = ImGui::GetFont();
    for (const CanvasCommand& command : scene.commands) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, FillBox>) {
                    list->AddRectFilled(im(c.box.min), im(c.box.max), im(c.color), c.rounding);
                } else if constexpr (std::is_same_v<T, StrokeBox>) {
                    gui::stroke_rect_inside(list, im(c.box.min), im(c.box.max), c.rounding, im(c.color), c.width);
                } else if constexpr (std::is_same_v<T, Segment>) {
                    list->AddLine(im(c.a), im(c.b), im(c.color), c.width);
                } else {
                    // This branch takes whatever command type the tests above leave, so a new type
                    // without these text fields stops the build here.
                    gui::draw_text(list, font, c.size, im(c.centre), gui::kCenterCenter, im(c.color), c.text);
                }
            },
            command);
    }
}

}  // namespace

void industry_graph_canvas(IndustryGraphState& state) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    // Dear ImGui asserts on a zero-sized InvisibleButton, and the available region can shrink to
    // nothing, so each side is kept at 1 or more.
    size.x = size.x < 1.0f ? 1.0f : size.x;
    size.y = size.y < 1.0f ? 1.0f : size.y;
    const bool released_on = ImGui::InvisibleButton("industry_graph_canvas", size, ImGuiButtonFlags_MouseButtonLeft);
    gui::probe_last_widget("industry_graph_canvas");
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiIO& io = ImGui::GetIO();

    const SupplyChainHighlight highlight = supply_chain_highlight(state);
    const IndustryGraphLayout layout = industry_graph_layout(state.goods, state.business_kinds);
    // IsItemActive asks about the last submitted item, so no widget may come between the button
    // and this test. Threshold 0 lets a drag act from the first movement. Drag and wheel are
    // applied before the scene is built, so it is made from the updated state.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
        apply_canvas_drag(state, CanvasPoint{io.MouseDelta.x, io.MouseDelta.y});
    if (hovered) apply_canvas_wheel(state, io.MouseWheel * kPointsPerWheelNotch);

    const Box region{CanvasPoint{origin.x, origin.y}, CanvasPoint{origin.x + size.x, origin.y + size.y}};
    const CanvasScene scene = industry_graph_scene(state, highlight, layout, region);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The last argument intersects the region with the clip rectangle already in force, so the
    // canvas can't paint outside its parent either.
    list->PushClipRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), true);
    replay(list, scene);
    list->PopClipRect();

    // A click is a press and release without a drag, like a button's.
    const float threshold = io.MouseDragThreshold;
    // This is the greatest distance reached since the press, so dragging away and back still
    // counts as a drag. With a threshold of 6, a reach of 5 gives 25 < 36 and remains a click.
    const bool dragged = io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] >= threshold * threshold;
    if (released_on && !dragged) {
        const ImVec2 at = io.MouseClickedPos[ImGuiMouseButton_Left];
        // The click uses the press position and the scene just replayed; a change it makes to the
        // state shows from the next frame.
        apply_canvas_click(state, scene, CanvasPoint{at.x, at.y});
    }
}

}  // namespace halvane::viewer
