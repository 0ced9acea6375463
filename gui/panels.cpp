/*
 * Docks borderless ImGui windows in the main viewport: each side panel cuts its width off the
 * rectangle still free, and the central panel takes the rest. The free rectangle starts anew with
 * the first call in a frame, so call order sets the layout: earlier side panels lie further out,
 * and central_panel belongs last. Widths are remembered between frames, so a drag shows in the
 * panel's size from the next frame on.
 */
#include "gui/panels.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <imgui_internal.h>

namespace gui {

namespace {

struct Layout {
    int frame = -1;
    ImGuiContext* context = nullptr;
    ImVec4 free{0, 0, 0, 0};
    std::unordered_map<ImGuiID, float> widths;
};

// A change of context drops the remembered widths too, while a new frame resets only the free
// rectangle. The initial frame of -1 forces that reset on first use.
Layout& layout() {
    static Layout l;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (l.context != ctx) {
        l = Layout{};
        l.context = ctx;
    }
    if (l.frame != ImGui::GetFrameCount()) {
        l.frame = ImGui::GetFrameCount();
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        l.free = ImVec4(vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
    }
    return l;
}

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

float clamp_panel_width(float width, const SidePanelOptions& options) {
    // The minimum is applied last and wins if the limits conflict: min 200 with max 100 gives 200.
    return std::max(std::min(width, options.max_width), options.min_width);
}

ImVec4 available_rect() { return layout().free; }

void side_panel(Side side, const char* id, const SidePanelOptions& options, const std::function<void()>& body) {
    Layout& l = layout();
    const ImGuiID key = ImHashStr(id);
    // The default width is used only when the id is new. References to map elements survive
    // rehashing, so `width` stays valid if the body adds another panel.
    auto [it, fresh] = l.widths.try_emplace(key, options.default_width);
    float& width = it->second;
    width = options.resizable ? clamp_panel_width(width, options) : options.default_width;
    // Free space outranks the minimum width: a minimum of 300 with 200 left gives 200.
    width = std::min(width, std::max(l.free.z - l.free.x, 0.0f));

    const float x0 = side == Side::left ? l.free.x : l.free.z - width;
    const ImVec2 pos(x0, l.free.y);
    const ImVec2 size(width, std::max(l.free.w - l.free.y, 0.0f));
    // Taken off before the body runs, so available_rect inside the body already excludes this
    // panel.
    if (side == Side::left) l.free.x += width;
    else l.free.z -= width;

    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr, kPanelFlags);
    // Begin has read both values, so popping here keeps them from windows opened in the body.
    ImGui::PopStyleVar(2);
    // The body keeps clear of the resize grip, so its scroll bar never
    // lies under it.
    const float grip = 5.0f;
    if (options.resizable && side == Side::right) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + grip);
    // A negative width leaves that much room on the right, where a left panel has its grip; a
    // right panel moved its cursor instead.
    ImGui::BeginChild("##panel-body", ImVec2(options.resizable && side == Side::left ? -grip : 0.0f, 0.0f), false, ImGuiWindowFlags_None);
    body();
    ImGui::EndChild();

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float edge = side == Side::left ? pos.x + size.x : pos.x;
    ImDrawList* list = window->DrawList;
    // Not intersected with the current clip, so the lines can reach the panel's edge beyond the
    // window padding.
    ImGui::PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
    if (options.show_separator) {
        const float x = side == Side::left ? edge - 0.5f : edge + 0.5f;
        list->AddLine(ImVec2(x, pos.y), ImVec2(x, pos.y + size.y), ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    }
    if (options.resizable) {
        // The grip lies just inside the inner edge.
        const ImRect bb(side == Side::left ? ImVec2(edge - grip, pos.y) : ImVec2(edge, pos.y),
                        side == Side::left ? ImVec2(edge, pos.y + size.y) : ImVec2(edge + grip, pos.y + size.y));
        const ImGuiID grip_id = window->GetID("##panel-resize");
        ImGui::ItemAdd(bb, grip_id);
        bool hovered = false, held = false;
        // The flag lets the grip react even when the body's child window is the hovered one.
        ImGui::ButtonBehavior(bb, grip_id, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
        if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (held) {
            const float dx = ImGui::GetIO().MouseDelta.x;
            // A right panel grows as the mouse moves left, hence the flipped sign: 300 with a
            // delta of -10 becomes 310.
            width = clamp_panel_width(width + (side == Side::left ? dx : -dx), options);
        }
        if (hovered || held) list->AddLine(ImVec2(edge + (side == Side::left ? -1.0f : 1.0f), pos.y),
                                           ImVec2(edge + (side == Side::left ? -1.0f : 1.0f), pos.y + size.y),
                                           ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered), 2.0f);
    }
    ImGui::PopClipRect();
    ImGui::End();
}

void central_panel(const std::function<void()>& body, bool frame) {
    Layout& l = layout();
    const ImVec2 pos(l.free.x, l.free.y);
    const ImVec2 size(std::max(l.free.z - l.free.x, 0.0f), std::max(l.free.w - l.free.y, 0.0f));
    // Collapses the free rectangle to its bottom right corner, so a side panel called later in
    // this frame gets no width.
    l.free = ImVec4(l.free.z, l.free.w, l.free.z, l.free.w);
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Without `frame` the window has no background, and what is drawn beneath it stays visible.
    ImGui::Begin("##central", nullptr, kPanelFlags | (frame ? 0 : ImGuiWindowFlags_NoBackground));
    ImGui::PopStyleVar(2);
    body();
    ImGui::End();
}

}  // namespace gui
