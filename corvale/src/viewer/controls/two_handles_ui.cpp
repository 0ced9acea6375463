/*
 * Spans both handles with one ImGui button and turns the mouse over it into a per-frame result.
 * Handle positions come in fresh with each call; only the grabbed handle and the dragging flag
 * persist, in ImGui's state storage under ids built from id_name. A press picks the grab,
 * settle_grab refines it with the horizontal movement, and the caller gets dx to apply itself.
 */
#include "corvale/src/viewer/controls/two_handles_ui.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "corvale/src/viewer/controls/commit_rule.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

TwoHandleFrame two_handle_drag(const char* id_name, std::optional<float> lower_x, std::optional<float> upper_x,
                               float cy, float half, const char* lower_probe, const char* upper_probe) {
    TwoHandleFrame out;
    if (!lower_x && !upper_x) return out;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::PushID(id_name);
    const ImGuiID id = window->GetID("handles");
    // Values, not references into the storage: a later insertion may move it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID grab_id = window->GetID("grab");
    const ImGuiID dragging_id = window->GetID("dragging");
    ImGui::PopID();
    int grab_value = storage->GetInt(grab_id, 0);
    bool was_dragging_value = storage->GetBool(dragging_id, false);
    int* grab = &grab_value;
    bool* was_dragging = &was_dragging_value;

    // An absent handle borrows the other's position, so the area shrinks to one square.
    const float a = lower_x ? *lower_x : *upper_x;
    const float b = upper_x ? *upper_x : *lower_x;
    // Sorting keeps the area valid if the handles cross: lower 120, upper 100 and half 5 give 95
    // to 125.
    const float x0 = std::min(a, b) - half;
    const float x1 = std::max(a, b) + half;
    const auto square = [&](float x) { return ImRect(ImVec2(x - half, cy - half), ImVec2(x + half, cy + half)); };
    if (lower_x) {
        const ImRect r = square(*lower_x);
        gui::probe_rect(lower_probe, r.Min.x, r.Min.y, r.Max.x, r.Max.y);
    }
    if (upper_x) {
        const ImRect r = square(*upper_x);
        gui::probe_rect(upper_probe, r.Min.x, r.Min.y, r.Max.x, r.Max.y);
    }
    ImRect hit(ImVec2(x0, cy - half), ImVec2(x1, cy + half));
    hit.ClipWith(window->ClipRect);
    ImGui::ItemAdd(hit, id);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(hit, id, &hovered, &held);

    const ImGuiIO& io = ImGui::GetIO();
    const HandleGrab under = hovered ? grab_at(io.MousePos.x, lower_x, upper_x, half) : HandleGrab::none;
    // A press between two handles far apart takes neither.
    if (ImGui::IsItemActivated()) *grab = static_cast<int>(grab_at(io.MousePos.x, lower_x, upper_x, half));
    // Letting go forgets the handle, so the next press chooses afresh.
    if (!held) *grab = static_cast<int>(HandleGrab::none);
    const float dx = io.MouseDelta.x;
    HandleGrab g = settle_grab(static_cast<HandleGrab>(*grab), held ? dx : 0.0f);
    *grab = static_cast<int>(g);

    const bool grabbing = held && g != HandleGrab::none;
    const bool dragging = pointer_drags(*was_dragging, grabbing, dx != 0.0f, false);
    // Needs last frame's flag, so it is worked out before the flag is overwritten.
    out.ended = *was_dragging && !dragging;
    *was_dragging = dragging;
    // A grab still undecided between the handles moves neither.
    if (grabbing && dx != 0.0f && (g == HandleGrab::lower || g == HandleGrab::upper)) {
        out.moving = g;
        out.dx = dx;
    }
    // The pointers above aim at local copies, so without this write-back the next frame would load
    // the old state.
    storage->SetInt(grab_id, grab_value);
    storage->SetBool(dragging_id, was_dragging_value);
    const HandleGrab lit = grabbing ? g : under;
    out.lower_lit = lit == HandleGrab::lower || lit == HandleGrab::either;
    out.upper_lit = lit == HandleGrab::upper || lit == HandleGrab::either;
    return out;
}

}  // namespace corvale::viewer
