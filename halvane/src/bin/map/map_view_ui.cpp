/*
 * Runs the map area for one frame. An invisible button claims the area and supplies the hover and
 * click state, which first changes the pan, zoom and selection; only then are the detail lattice
 * updated and the map painted, so both see this frame's view. The painter returns commands,
 * replayed here inside the area's clip rectangle, and perhaps a tooltip, shown in a window of its
 * own. Without a snapshot the status text is drawn instead and nothing else runs.
 */
#include "halvane/src/bin/map/map_view_ui.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/map/lattice_update.hpp"
#include "halvane/src/bin/map/map_model.hpp"
#include "halvane/src/bin/map/map_painter_ui.hpp"
#include "halvane/src/bin/map/map_view.hpp"
#include "halvane/src/bin/map/painter.hpp"

namespace halvane::viewer {

void map_view_ui(ViewerState& state, gui::Frame& frame) {
    gui::TextureManager& textures = frame.textures();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    // ImGui asserts on an invisible button of size zero, and the fit needs a positive region as
    // well.
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    // The hover, active and click queries below refer to the last item, so they must come before
    // another widget is submitted.
    ImGui::InvisibleButton("##map", size, ImGuiButtonFlags_MouseButtonLeft);
    gui::probe_last_widget("map_area");
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const ScreenRect region{{origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}};
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Popped on both ways out: in the branch without a snapshot and after the replay.
    list->PushClipRect(origin, ImVec2(region.max[0], region.max[1]), true);
    list->AddRectFilled(origin, ImVec2(region.max[0], region.max[1]), IM_COL32(10, 13, 18, 255));
    const Vec2 centre = region.centre();
    if (!state.snapshot) {
        // Wrapped, so that a long failure is readable whole.
        ImFont* font = gui::proportional_font(18.0f);
        gui::draw_text(list, font, 18.0f, ImVec2(centre[0], centre[1]), gui::kCenterCenter, IM_COL32(220, 220, 220, 255),
                       gui::wrap_to_width(font, 18.0f, state.status, size.x - 48.0f));
        list->PopClipRect();
        return;
    }
    // Comes before the input, so gestures act on a view that has been set. A double click further
    // down only marks a fit as pending, and this call carries it out on the next frame.
    update_fit(state, {size.x, size.y});

    const ImGuiIO& io = ImGui::GetIO();
    // Past the toolkit's drag threshold only, so a click is never a small pan.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) apply_drag(state, {io.MouseDelta.x, io.MouseDelta.y});
    // Empty when the pointer is off the map or ImGui has no valid position for it.
    const std::optional<Vec2> pointer =
        hovered && ImGui::IsMousePosValid() ? std::optional<Vec2>(Vec2{io.MousePos.x, io.MousePos.y}) : std::nullopt;
    if (hovered && io.MouseWheel != 0.0f) {
        const bool pinch = io.KeyCtrl;
        // With Ctrl held the notches are an exponent, so two notches apply the base factor twice.
        // Plain scrolling is first turned into points.
        const float factor = pinch ? std::pow(kPinchPerNotch, io.MouseWheel) : zoom_factor(io.MouseWheel * kPointsPerNotch, 1.0f);
        apply_zoom(state, factor, pointer, region);
    }
    // Tested before the single click, because ImGui reports the second press of a double click as
    // a click too.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (const auto picked = pick_marker(*state.snapshot, state.pan, state.zoom, region, pointer)) {
            state.selection = picked;
            focus_selected_settlement(state);
        } else {
            state.fit_pending = true;
            state.auto_fit = true;
        }
    } else if (clicked) {
        // A click that meets no marker keeps the current selection.
        if (const auto picked = pick_marker(*state.snapshot, state.pan, state.zoom, region, pointer)) state.selection = picked;
    }
    const auto now = std::chrono::steady_clock::now();
    const std::optional<Vec2> tooltip_at = hover_rest(state.hover_anchor, pointer, now);
    // A resting pointer sends no events, so without this request the tooltip could wait for some
    // other cause to repaint.
    if (const auto wait = hover_rest_wait(state.hover_anchor, now)) frame.request_repaint_after(*wait);
    update_detail_lattice(state, region, textures);

    PaintInput input;
    input.region = region;
    // A borrowed pointer: the state keeps the snapshot alive while paint_map reads it.
    input.snapshot = state.snapshot.get();
    if (state.detail_lattice) {
        const auto& d = *state.detail_lattice;
        input.detail = LatticeImage{d.texture, d.origin_x, d.origin_y, d.width, d.height, d.step, state.detail_blend};
    }
    input.overview = state.overview_texture;
    if (state.territory_borders) input.territory = state.territory_texture;
    input.pan = state.pan;
    input.zoom = state.zoom;
    input.selection = state.selection;
    input.tooltip_anchor = tooltip_at;
    // Measures with the same font and size that replay_draw_list draws with, so the painter's
    // label boxes match the text on screen.
    input.text_width = [](float size, std::string_view text) {
        return gui::text_size(gui::proportional_font(size), size, text).x;
    };
    const PaintResult painted = paint_map(input);
    replay_draw_list(list, painted.commands);
    list->PopClipRect();

    if (tooltip_at && painted.tooltip) {
        // The window's size is known once it has been laid out: the last
        // one keeps it inside the map, 6 points from every edge.
        static ImVec2 last_size(0.0f, 0.0f);
        const TooltipPlacement place = place_tooltip(*tooltip_at, region);
        const Vec2 at = keep_inside(place.position, {last_size.x, last_size.y}, region, 6.0f);
        ImGui::SetNextWindowPos(ImVec2(at[0], at[1]));
        // These are pushed before BeginTooltip because a window takes its padding and rounding
        // when it begins.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f, 10.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 6.0f);
        ImGui::BeginTooltip();
        map_tooltip_ui(place.width, *painted.tooltip);
        gui::probe_last_widget("map_tooltip");
        // Must be read before EndTooltip, while the tooltip is still the current window.
        last_size = ImGui::GetWindowSize();
        ImGui::EndTooltip();
        ImGui::PopStyleVar(3);
    }
}

}  // namespace halvane::viewer
