/*
 * Draws the whole left panel from ViewerState, top to bottom, once per frame. Buttons and the
 * speed list hand their presses to the functions of control_panel and the shell, while the toggles
 * and the fields of the next world write the state directly. Because drawing and input happen in
 * one pass, a press changes the state at once and the widgets further down already show it. A
 * probe call records the widget drawn just before it, so nothing may be drawn between the two.
 */
#include "halvane/src/bin/panel/control_panel_ui.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"
#include "halvane/src/bin/map/map_view.hpp"
#include "halvane/src/bin/map/zones.hpp"
#include "halvane/src/bin/panel/control_panel.hpp"

namespace halvane::viewer {
namespace {

// The pushed font also sets the wrapping, so it has to be popped after the text, and each push
// needs its pop.
void small_text(const char* text) {
    ImGui::PushFont(gui::small_font());
    gui::wrapped_text(text);
    ImGui::PopFont();
}

void weak_text(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, gui::weak_text_color());
    gui::text(text);
    ImGui::PopStyleColor();
}

// Where the value fields start, right of the widest label.
constexpr float kFieldColumn = 110.0f;

// A labelled drag value of the field's range; typed values are clamped too.
// The field shows its largest value whole: when the column leaves too
// little room for it, the field starts right after its own label, or on
// the next line when even that is too narrow.
template <class T>
void field_row(const FieldRange& field, T& value, const char* id) {
    // Room for the longest value plus the frame's padding on both sides. The seed's maximum has
    // twenty digits, so its field needs far more than that of Settlements, whose maximum is 256.
    const float needed =
        ImGui::CalcTextSize(std::to_string(field.max).c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    // Measured from the window's left edge, the same origin that SameLine uses for its offset.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    gui::text(field.label);
    // The item rectangle is in screen coordinates; subtracting the window position brings it to
    // the same origin as `right`.
    const float after_label = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetStyle().ItemSpacing.x;
    // With `right` at 250 the column leaves 140 points: a field needing 130 lines up there, one
    // needing 160 moves up to its label if that ends early enough. If neither fits, no SameLine is
    // called and the field falls to the next line.
    if (right - kFieldColumn >= needed) {
        ImGui::SameLine(kFieldColumn);
    } else if (right - after_label >= needed) {
        ImGui::SameLine(after_label);
    }
    // A negative width stretches the field to the right edge, less one point.
    ImGui::SetNextItemWidth(-1.0f);
    // Edited as a 64-bit copy because DragScalar is told U64, while T may be narrower. The cast
    // back loses nothing as long as T can hold field.max.
    std::uint64_t v = value;
    const std::uint64_t lo = field.min;
    const std::uint64_t hi = field.max;
    if (ImGui::DragScalar(id, ImGuiDataType_U64, &v, field.speed, &lo, &hi, "%llu", ImGuiSliderFlags_AlwaysClamp)) {
        value = static_cast<T>(clamp_to_field(field, v));
    }
    gui::probe_last_widget(field.label);
}

// Draws an open arc of 4.4 radians, about 250 degrees, that turns by 6 radians a second, so
// roughly once a second. The angle comes from ImGui's clock, so no state is kept between frames.
void spinner(float size) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Reserves the square in the layout; the draw list calls below do not move the cursor.
    ImGui::Dummy(ImVec2(size, size));
    const float t = static_cast<float>(ImGui::GetTime());
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 c(p.x + size / 2.0f, p.y + size / 2.0f);
    // Two points less than half the size keep the 2-point stroke inside the square.
    const float r = size / 2.0f - 2.0f;
    list->PathArcTo(c, r, t * 6.0f, t * 6.0f + 4.4f, 24);
    list->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

}  // namespace

void zone_legend_entry(std::uint8_t land_use, const char* name) {
    const Zone& z = zone_of(land_use);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    // Centres the 12-point square on the text line: with a line of 16 points it starts 2 points
    // lower.
    const float top = p.y + (line - 12.0f) / 2.0f;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, top), ImVec2(p.x + 12.0f, top + 12.0f),
                                              IM_COL32(z.r, z.g, z.b, 255), 2.0f);
    // As tall as the line rather than the square, so the name beside it sits level.
    ImGui::Dummy(ImVec2(12.0f, line));
    ImGui::SameLine();
    gui::text(name);
}

void control_panel_ui(ViewerState& state) {
    ImGui::PushFont(gui::heading_font());
    gui::text("Civilization simulation");
    ImGui::PopFont();
    // A failure names its cause: the whole text, wrapped.
    gui::wrapped_text(state.status);
    gui::probe_last_widget("status");
    // The spinner takes a line only while generating, so the rows below move up when it ends.
    if (state.generating) spinner(ImGui::GetFrameHeight());
    ImGui::Dummy(ImVec2(0.0f, 10.0f));

    // As wide as the wider of its two captions, so "Step one day" stays put.
    const float play_width = std::max(ImGui::CalcTextSize(gui::display_text("▶ Play").c_str()).x,
                                      ImGui::CalcTextSize(gui::display_text("⏸ Pause").c_str()).x) +
                             2.0f * ImGui::GetStyle().FramePadding.x;
    if (ImGui::Button(gui::display_text(play_pause_label(state)).c_str(), ImVec2(play_width, 0.0f)))
        press_play_pause(state);
    gui::probe_last_widget("play_pause");
    ImGui::SameLine();
    // No single day can be asked for while a world is being generated; Play and the speed list
    // stay usable.
    ImGui::BeginDisabled(state.generating);
    if (ImGui::Button("Step one day")) press_step_one_day(state);
    gui::probe_last_widget("step_one_day");
    ImGui::EndDisabled();

    // The label keeps its room beside the box, also when a scroll bar
    // narrows the panel.
    const float speed_label = ImGui::CalcTextSize("Simulation speed").x + ImGui::GetStyle().ItemInnerSpacing.x;
    // Takes what the label leaves, between 60 and 140 points: 250 available with a label of 130
    // give 120. Below 60 the box stops shrinking, even if the label then runs over the edge.
    ImGui::SetNextItemWidth(std::max(std::min(140.0f, ImGui::GetContentRegionAvail().x - speed_label), 60.0f));
    if (ImGui::BeginCombo("Simulation speed", sim_speed_label(state.speed))) {
        for (int i = 0; i < kSimSpeedCount; ++i) {
            const auto s = static_cast<SimSpeed>(i);
            if (ImGui::Selectable(sim_speed_label(s), s == state.speed)) choose_speed(state, s);
        }
        ImGui::EndCombo();
    }
    gui::probe_last_widget("speed");
    ImGui::Separator();

    // Given the width of its text, since a Selectable would otherwise take clicks across the whole
    // panel.
    if (ImGui::Selectable("Industry graph", state.graph_view, 0, ImVec2(ImGui::CalcTextSize("Industry graph").x, 0))) {
        state.graph_view = !state.graph_view;
    }
    gui::probe_last_widget("industry_graph");
    small_text("Explore JSON-defined buildings, goods, inputs, and sites.");
    ImGui::Separator();

    gui::text("New world");
    auto& r = state.regeneration;
    // The part after "##" serves only as the widget's id and is not drawn; field_row writes the
    // visible label.
    field_row(kSeedField, r.seed, "##seed");
    field_row(kSettlementsField, r.settlements, "##settlements");
    field_row(kWorldChunksField, r.world_chunks, "##world_chunks");
    field_row(kChunkTilesField, r.chunk_size, "##chunk_size");
    field_row(kGenerationCapField, r.generation_size, "##generation_size");
    // Builds with the fields as they stand, seed included, so unchanged fields ask for the same
    // settings again.
    if (ImGui::Button("Regenerate")) regenerate_world(state);
    gui::probe_last_widget("regenerate");
    ImGui::SameLine();
    if (ImGui::Button("Randomize")) press_randomize(state, random_seed());
    gui::probe_last_widget("randomize");
    small_text("Randomize rebuilds both the world and every civilization settlement.");
    ImGui::Separator();

    gui::text("Map");
    if (ImGui::Button("Fit whole world")) press_fit_whole_world(state);
    gui::probe_last_widget("fit_whole_world");
    // Focusing needs a selected settlement, so the button is greyed out without one.
    ImGui::BeginDisabled(!state.selection.has_value());
    if (ImGui::Button("Focus settlement")) focus_selected_settlement(state);
    gui::probe_last_widget("focus_settlement");
    ImGui::EndDisabled();
    if (const auto world = world_readout(state)) {
        gui::wrapped_text(*world);
        gui::probe_last_widget("world_readout");
        // Dereferenced without a check because it depends on the same snapshot as world_readout,
        // which has just returned a text.
        gui::wrapped_text(*overview_readout(state));
        if (const auto detail = detail_readout(state)) gui::wrapped_text(*detail);
        else small_text(kDetailOffText);
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::Checkbox("Territory borders", &state.territory_borders);
    gui::probe_last_widget("territory_borders");
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // The index doubles as the land use value, so the table's order decides which colour goes with
    // each name.
    for (std::size_t i = 0; i < kZones.size(); ++i) zone_legend_entry(static_cast<std::uint8_t>(i), kZones[i].name);
    gui::probe_last_widget("legend");

    // The help sits at the bottom of the panel.
    const char* help = "Drag: pan · wheel/pinch: zoom\nClick marker: report · double-click: focus";
    const float help_height = ImGui::CalcTextSize(help).y + ImGui::GetStyle().ItemSpacing.y;
    const float bottom = ImGui::GetContentRegionMax().y - help_height;
    // Moves the cursor down only. When the content already reaches past this point, the help
    // simply follows it instead of being drawn over it.
    if (ImGui::GetCursorPosY() < bottom) ImGui::SetCursorPosY(bottom);
    weak_text(help);
}

}  // namespace halvane::viewer
