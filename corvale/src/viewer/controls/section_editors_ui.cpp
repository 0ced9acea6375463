/*
 * Draws the side panel's editors with ImGui and writes what the mouse changes into the caller's
 * values by reference. The drag editors first reserve their area in the layout, then place handles
 * inside it. A drag is followed from frame to frame through a flag in ImGui's state storage, keyed
 * by the handle's ID. Values change while the mouse moves, but the returned flag turns true only
 * on the frame the drag stops, so a caller can redraw at once and commit later. Positions and
 * limits come from helper functions; input and drawing are handled here.
 */
#include "corvale/src/viewer/controls/section_editors_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "corvale/src/settings/setting_ranges.hpp"
#include "corvale/src/viewer/controls/commit_rule.hpp"
#include "corvale/src/viewer/controls/editor_logic.hpp"
#include "corvale/src/viewer/controls/section_previews.hpp"
#include "corvale/src/viewer/controls/setting_rows.hpp"
#include "corvale/src/viewer/controls/two_handles_ui.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

constexpr ImU32 kHighlight = IM_COL32(255, 210, 90, 255);
constexpr ImU32 kAccent = IM_COL32(90, 140, 220, 255);
constexpr ImU32 kOutline = IM_COL32(90, 90, 90, 255);
constexpr ImU32 kHandleRim = IM_COL32(40, 40, 40, 255);
constexpr ImU32 kPlot = IM_COL32(20, 20, 20, 255);
constexpr ImU32 kReference = IM_COL32(50, 50, 50, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

ImVec2 im(EditorPoint p) { return ImVec2(p.x, p.y); }

// The editor's reserved area, sensing hover only.
ImRect reserve(float width, float height, const char* probe_name) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect area(origin, ImVec2(origin.x + width, origin.y + height));
    ImGui::ItemSize(area);
    // ID 0 makes the area an item that cannot become active, so it does not compete with the
    // handles laid over it. ItemSize above is what moves the layout cursor past the editor.
    ImGui::ItemAdd(area, 0);
    gui::probe_last_widget(probe_name);
    return area;
}

struct Handle {
    bool hovered = false;
    bool held = false;
    bool drag_ended = false;
};

// A square hit area of `half` points around `centre`, clipped to the
// window's clip rectangle, that senses drags. A press that never moves is
// no drag and ends none.
Handle drag_handle(const char* id_name, ImVec2 centre, float half, const char* probe_name) {
    // Only ItemAdd is called for the handle, without ItemSize: it lies inside an area that is
    // already reserved and must not push the layout further. The ID depends on the window's ID
    // stack, so callers reusing a handle name need their own PushID scope.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(id_name);
    ImRect hit(ImVec2(centre.x - half, centre.y - half), ImVec2(centre.x + half, centre.y + half));
    hit.ClipWith(window->ClipRect);
    ImGui::ItemAdd(hit, id);
    gui::probe_last_widget(probe_name);
    Handle h;
    ImGui::ButtonBehavior(hit, id, &h.hovered, &h.held);
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    // The flag outlives the frame in the window's storage. The returned pointer is valid only
    // until another entry is added there, so it is read and written back before any other storage
    // call.
    bool* was_dragging = ImGui::GetStateStorage()->GetBoolRef(id, false);
    const bool dragging = pointer_drags(*was_dragging, h.held, delta.x != 0.0f || delta.y != 0.0f, false);
    // True only on the change from dragging to not dragging. The old flag must be read here before
    // the next line overwrites it, or no drag would ever be seen to end.
    h.drag_ended = *was_dragging && !dragging;
    *was_dragging = dragging;
    return h;
}

void handle_circle(ImDrawList* draw, ImVec2 c, float r, bool lit, ImU32 idle) {
    draw->AddCircleFilled(c, r, lit ? kHighlight : idle);
    draw->AddCircle(c, r, kHandleRim, 0, 1.0f);
}

ImU32 text_color() { return ImGui::GetColorU32(ImGuiCol_Text); }

}  // namespace

// Draws the bar from the spans as they stand at the start of the frame, then applies the drag,
// then formats the labels. The labels therefore already show the dragged value, while segments and
// handles use the positions computed beforehand.
bool inland_water_bar(double& sea_span, double& lake_span) {
    // At most 320 points: the whole bar shows in a narrower column.
    const float width = std::clamp(ImGui::GetContentRegionAvail().x, 2.0f * kInlandHandleRadius + 40.0f, kInlandBarWidth);
    const ImRect area = reserve(width, kInlandBarHeight, "inland_water_bar");
    const float L = area.Min.x, T = area.Min.y, R = area.Max.x, B = area.Max.y;
    const HandleTrack track = handle_track(L, R - L, kInlandHandleRadius);
    const float bar_top = T + kInlandBarTop;
    const float cy = (bar_top + B) / 2.0f;
    const float x_sea = inland_bar_x(sea_span, track.left, track.width);
    const float x_lake = inland_bar_x(lake_span, track.left, track.width);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* mono = gui::monospace_font(11.0f);
    // The spans are boundaries, not widths. With sea_span 0.1 and lake_span 0.3, land is drawn
    // from the left edge to the 0.1 position, lake from there to the 0.3 position, and sea from
    // there to the right edge.
    const struct {
        float from, to;
        ImU32 color;
        const char* name;
    } segments[] = {{L, x_sea, IM_COL32(140, 180, 90, 255), "land"},
                    {x_sea, x_lake, IM_COL32(60, 150, 220, 255), "lake"},
                    {x_lake, R, IM_COL32(30, 70, 170, 255), "sea"}};
    for (const auto& s : segments) {
        draw->AddRectFilled(ImVec2(s.from, bar_top), ImVec2(s.to, B), s.color, 2.0f);
    }
    draw->AddRect(ImVec2(L, bar_top), ImVec2(R, B), kOutline, 2.0f, 0, 1.0f);
    // A second pass, because the draw list paints in call order: a name drawn in the first loop
    // could be covered by the next segment's fill.
    for (const auto& s : segments) {
        if (!inland_segment_named(s.from, s.to)) continue;
        gui::draw_text(draw, mono, 11.0f, ImVec2((s.from + s.to) / 2.0f, cy), gui::kCenterCenter,
                       IM_COL32(0, 0, 0, 180), s.name);
    }

    const TwoHandleFrame f = two_handle_drag("inland_water", x_sea, x_lake, cy, kInlandHandleRadius, "inland:sea",
                                             "inland:lake");
    // A single `moving` value names the handle, so at most one span changes per frame. Each drag
    // function also receives the other span, and the track width relates the pointer's dx to the
    // bar's scale.
    if (f.moving == HandleGrab::lower) sea_span = drag_inland_sea(sea_span, lake_span, f.dx, track.width);
    if (f.moving == HandleGrab::upper) lake_span = drag_inland_lake(lake_span, sea_span, f.dx, track.width);
    handle_circle(draw, ImVec2(x_sea, cy), kInlandHandleRadius, f.lower_lit, kWhite);
    handle_circle(draw, ImVec2(x_lake, cy), kInlandHandleRadius, f.upper_lit, kWhite);

    char sea_text[32], lake_text[32];
    std::snprintf(sea_text, sizeof sea_text, "%.3f", sea_span);
    std::snprintf(lake_text, sizeof lake_text, "%.3f", lake_span);
    // Measures with the same font and size as the AddText calls below, without wrapping; with
    // other metrics the computed label positions would not fit the drawn text.
    const auto measure = [&](const char* t) { return mono->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, t).x; };
    const LabelLefts at = value_label_lefts(x_sea, measure(sea_text), x_lake, measure(lake_text), L, R, 6.0f);
    draw->AddText(mono, 11.0f, ImVec2(at.lower, T), text_color(), sea_text);
    draw->AddText(mono, 11.0f, ImVec2(at.upper, T), text_color(), lake_text);
    return f.ended;
}

// Draws the plot, the diagonal reference, the arms from (0, 0) to p1 and from (1, 1) to p2, and
// the curve, then handles the input. Drawing places the points through clamp_curve_point, but the
// polyline and the drag receive the stored values.
bool curve_editor(std::array<float, 2>& p1, std::array<float, 2>& p2) {
    const ImRect area = reserve(kCurveEditorSize, kCurveEditorSize, "curve_editor");
    const float L = area.Min.x, T = area.Min.y, R = area.Max.x, B = area.Max.y;
    const auto at = [&](std::array<float, 2> p) { return im(curve_to_screen(p, L, T, R, B)); };
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(area.Min, area.Max, kPlot, 2.0f);
    draw->AddRect(area.Min, area.Max, kOutline, 2.0f, 0, 1.0f);
    draw->AddLine(at({0.0f, 0.0f}), at({1.0f, 1.0f}), kReference, 1.0f);
    draw->AddLine(at({0.0f, 0.0f}), at(clamp_curve_point(p1)), kAccent, 1.0f);
    draw->AddLine(at({1.0f, 1.0f}), at(clamp_curve_point(p2)), kAccent, 1.0f);
    std::vector<ImVec2> line;
    for (const auto& p : curve_polyline(p1, p2)) line.push_back(at(p));
    draw->AddPolyline(line.data(), static_cast<int>(line.size()), kWhite, 0, 2.0f);

    bool ended = false;
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    ImGui::PushID("elevation_curve");
    const auto handle = [&](const char* name, std::array<float, 2>& p) {
        const Handle h = drag_handle(name, at(clamp_curve_point(p)), kCurveHandleRadius, name);
        // A held but motionless handle leaves the point untouched, so merely pressing it does not
        // rewrite the value. The circle below is placed after this update and follows the pointer
        // in the same frame.
        if (h.held && (delta.x != 0.0f || delta.y != 0.0f)) p = drag_curve_point(p, delta.x, delta.y, R - L, B - T);
        // drag_handle has already run at this point, so both handles are processed every frame,
        // whichever of them ended a drag.
        ended = ended || h.drag_ended;
        draw->AddCircleFilled(at(clamp_curve_point(p)), kCurveHandleRadius, h.hovered || h.held ? kHighlight : kAccent);
    };
    handle("curve_p1", p1);
    handle("curve_p2", p2);
    ImGui::PopID();
    return ended;
}

// The whole square is one drag item with the same stored flag as drag_handle, not just the circle.
// The wedge is drawn before the pointer is read and the needle after it, so the needle and the
// text show this frame's direction.
bool wind_dial(float& direction, float spread) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect area(origin, ImVec2(origin.x + kWindDialSize, origin.y + kWindDialSize));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID("wind_dial");
    ImGui::ItemSize(area);
    ImGui::ItemAdd(area, id);
    gui::probe_last_widget("wind_dial");
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(area, id, &hovered, &held);
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    bool* was_dragging = ImGui::GetStateStorage()->GetBoolRef(id, false);
    const bool dragging = pointer_drags(*was_dragging, held, delta.x != 0.0f || delta.y != 0.0f, false);
    const bool ended = *was_dragging && !dragging;
    *was_dragging = dragging;

    const EditorPoint c{(area.Min.x + area.Max.x) / 2.0f, (area.Min.y + area.Max.y) / 2.0f};
    const float r = kWindDialRadius;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddCircleFilled(im(c), r, kPlot, 48);
    const std::vector<EditorPoint> wedge = wind_wedge(c, r, direction, spread);
    // An empty wedge means there is nothing to fill, so the polygon call is skipped.
    if (!wedge.empty()) {
        std::vector<ImVec2> points;
        for (const EditorPoint& p : wedge) points.push_back(im(p));
        draw->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), IM_COL32(90, 140, 220, 70));
    }
    draw->AddCircle(im(c), r, kOutline, 48, 1.0f);
    for (float a : {0.0f, 90.0f, 180.0f, 270.0f}) {
        draw->AddLine(im(dial_point(c, 0.85f * r, a)), im(dial_point(c, r, a)), IM_COL32(120, 120, 120, 255), 1.0f);
    }
    ImFont* mono = gui::monospace_font(10.0f);
    gui::draw_text(draw, mono, 10.0f, ImVec2(c.x, c.y - (r + 9.0f)), gui::kCenterCenter,
                   IM_COL32(150, 150, 150, 255), "N");

    // Being held is enough, so the needle turns to the pointer on the press itself, before any
    // movement. ImGui reports an invalid position when there is no mouse, which must not be turned
    // into an angle. When the offset yields no direction, the old one stays.
    if (held && ImGui::IsMousePosValid()) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        if (auto d = wind_direction_from_pointer(m.x - c.x, m.y - c.y)) direction = *d;
    }
    const ImU32 needle = hovered || held ? kHighlight : kAccent;
    const EditorPoint tip = dial_point(c, r - 2.0f, direction);
    draw->AddLine(im(c), im(tip), needle, 2.0f);
    draw->AddCircleFilled(im(tip), 5.0f, needle);
    gui::draw_text(draw, gui::monospace_font(11.0f), 11.0f, ImVec2(area.Min.x, area.Max.y), gui::kLeftBottom,
                   text_color(), wind_direction_text(direction));
    return ended;
}

// Flat sits on the left edge and steep on the right, joined by a line. The handles move only
// vertically, and the strip below the plot is kept for their labels.
bool river_threshold_editor(float& flat, float& steep) {
    const ImRect area = reserve(kRiverEditorWidth, kRiverEditorHeight, "river_threshold_editor");
    const float L = area.Min.x, T = area.Min.y, R = area.Max.x, B = area.Max.y;
    const float plot_bottom = B - kRiverLabelStrip;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(L, T), ImVec2(R, plot_bottom), kPlot, 2.0f);
    draw->AddRect(ImVec2(L, T), ImVec2(R, plot_bottom), kOutline, 2.0f, 0, 1.0f);
    // Reference line at a multiplier of 1, so a handle on it leaves its threshold unscaled.
    const float y1 = river_threshold_y(1.0f, T, B);
    draw->AddLine(ImVec2(L, y1), ImVec2(R, y1), kReference, 1.0f);
    draw->AddLine(ImVec2(L, river_threshold_y(flat, T, B)), ImVec2(R, river_threshold_y(steep, T, B)), kWhite, 2.0f);

    bool ended = false;
    const float dy = ImGui::GetIO().MouseDelta.y;
    ImFont* mono = gui::monospace_font(10.0f);
    ImGui::PushID("river_threshold");
    const auto handle = [&](const char* name, float& v, float x, gui::Align2 anchor) {
        // The probe name carries a prefix, giving "river:flat" and "river:steep", while the ImGui
        // ID uses the bare name inside the pushed scope.
        const std::string probe = std::string("river:") + name;
        const Handle h = drag_handle(name, ImVec2(x, river_threshold_y(v, T, B)), kRiverHandleRadius, probe.c_str());
        // Only vertical movement changes the value, scaled by the plot height without the label
        // strip. The circle and label below read v again and so show the result.
        if (h.held && dy != 0.0f) v = drag_river_threshold(v, dy, plot_bottom - T);
        ended = ended || h.drag_ended;
        handle_circle(draw, ImVec2(x, river_threshold_y(v, T, B)), kRiverHandleRadius, h.hovered || h.held, kAccent);
        gui::draw_text(draw, mono, 10.0f, ImVec2(x, B - 12.0f), anchor, text_color(), river_handle_text(name, v));
    };
    handle("flat", flat, L, gui::kLeftTop);
    handle("steep", steep, R, gui::kRightTop);
    ImGui::PopID();
    return ended;
}

void share_bar(double share, std::array<std::uint8_t, 3> color, std::string_view name) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect area(origin, ImVec2(origin.x + kShareBarWidth, origin.y + kShareBarHeight));
    ImGui::ItemSize(area);
    ImGui::ItemAdd(area, 0);
    gui::probe_last_widget(name);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), 2.0f);
    // A share whose fill width is zero leaves just the background, instead of an empty rectangle
    // with rounded corners.
    const float fill = share_fill_width(share);
    if (fill > 0.0f) {
        draw->AddRectFilled(area.Min, ImVec2(area.Min.x + fill, area.Max.y), IM_COL32(color[0], color[1], color[2], 255),
                            2.0f);
    }
    // SameLine refers to the item submitted last, which is the bar, so the percentage lands to its
    // right.
    ImGui::SameLine();
    ImGui::TextUnformatted(share_text(share).c_str());
}

// ImGui edits floats while the setting stores bytes, so the colour is converted both ways and
// written only if a byte differs.
bool color_button(const char* id, std::array<std::uint8_t, 3>& color) {
    float rgb[3] = {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f};
    if (!ImGui::ColorEdit3(id, rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                        ImGuiColorEditFlags_Uint8))
        return false;
    std::array<std::uint8_t, 3> next{};
    for (int i = 0; i < 3; ++i) {
        // Rounding keeps the round trip exact: a byte of 200 becomes about 0.7843, and times 255
        // that may fall just under 200, which truncation would turn into 199.
        next[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f));
    }
    if (next == color) return false;
    color = next;
    return true;
}

// Sets `changed` to true but never resets it, so a caller can pass one flag through several
// editors and must initialise it itself.
void biome_rule_bounds_editor(BiomeDef& def, bool& changed) {
    BiomeRule& r = def.when;
    const struct {
        const char* label;
        const char* salt;
        // References into the rule, so the slider writes straight to the biome definition and
        // nothing has to be copied back.
        std::optional<float>& lower;
        std::optional<float>& upper;
        SettingRange limits;
    } pairs[] = {{"Elevation", "_elevation", r.elevation_min, r.elevation_max, setting_range::kRuleElevation},
                 {"Temperature", "_temperature", r.temperature_min, r.temperature_max, setting_range::kRuleUnit},
                 {"Humidity", "_humidity", r.humidity_min, r.humidity_max, setting_range::kRuleUnit}};
    for (const auto& p : pairs) {
        // A pair with neither bound gets no slider, so a bound cannot be added to it here. One
        // present bound is enough to show the slider.
        if (!p.lower && !p.upper) continue;
        ImGui::TextUnformatted(p.label);
        // The biome's id is part of the widget ID, which keeps the same slider of two biomes
        // apart: id "a" gives "a_elevation", id "b" gives "b_elevation".
        const std::string salt = def.id + p.salt;
        if (range_slider(salt.c_str(), p.lower, p.upper, static_cast<float>(p.limits.min),
                         static_cast<float>(p.limits.max)))
            changed = true;
    }
    if (r.coast_distance_max) {
        if (f32_row("Coast distance max (cells)", *r.coast_distance_max, 0.5, setting_range::kRuleCoastDistance.min,
                    setting_range::kRuleCoastDistance.max)) changed = true;
    }
}

void preview_image(const TextureHandle& texture, float limit) {
    const gui::Texture t = texture_of(texture);
    // A texture with a zero side adds no item at all, so it takes up no room in the layout.
    if (t.width() == 0 || t.height() == 0) return;
    const auto [w, h] = fit_preview(t.width(), t.height(), limit);
    ImGui::Image(t.id(), ImVec2(w, h));
}

}  // namespace corvale::viewer
