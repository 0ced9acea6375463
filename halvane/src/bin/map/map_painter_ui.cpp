/*
 * Turns recorded draw commands into calls on an ImGui draw list, one after another, so a later
 * command covers an earlier one. Colours of lines, circles, paths and text are converted from
 * premultiplied alpha on the way, while an image's tint is passed on as it is. The tooltip layout
 * instead emits ordinary widgets into the current ImGui window, so the caller must have begun one.
 * It pops whatever styles, colours and fonts it pushes before returning.
 */
#include "halvane/src/bin/map/map_painter_ui.hpp"

#include <span>

#include "gui/fonts.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"

namespace halvane::viewer {
namespace {

ImVec2 v(Point p) { return ImVec2(p[0], p[1]); }

gui::Align2 align_of(TextAnchor a) {
    switch (a) {
        case TextAnchor::left_bottom: return gui::kLeftBottom;
        case TextAnchor::center_bottom: return gui::kCenterBottom;
        // Leaves the switch to share the final return, so the function returns a value on every
        // path without a default case.
        case TextAnchor::center_center: break;
    }
    return gui::kCenterCenter;
}

}  // namespace

void replay_draw_list(ImDrawList* list, const DrawList& commands) {
    // One buffer serves all paths: clear() keeps its capacity, so a frame with many parcels does
    // not allocate afresh for each.
    std::vector<ImVec2> points;
    for (const auto& command : commands) {
        if (const auto* i = std::get_if<DrawImage>(&command)) {
            gui::draw_image(list, i->texture, v(i->min), v(i->max), v(i->uv0), v(i->uv1), i->tint);
        } else if (const auto* l = std::get_if<DrawLine>(&command)) {
            list->AddLine(v(l->a), v(l->b), gui::from_premultiplied(l->color), l->width);
        } else if (const auto* c = std::get_if<DrawCircle>(&command)) {
            // A width of zero means a filled disc. The segment count 0 lets ImGui pick one from
            // the radius.
            if (c->width > 0.0f) list->AddCircle(v(c->centre), c->radius, gui::from_premultiplied(c->color), 0, c->width);
            else list->AddCircleFilled(v(c->centre), c->radius, gui::from_premultiplied(c->color));
        } else if (const auto* p = std::get_if<DrawPath>(&command)) {
            points.clear();
            for (const auto& q : p->points) points.push_back(v(q));
            // The fill goes first so that the stroke lies over its edge.
            gui::fill_polygon(list, points, gui::from_premultiplied(p->fill));
            gui::stroke_polygon(list, points, gui::from_premultiplied(p->stroke), p->width);
        } else if (const auto* t = std::get_if<DrawText>(&command)) {
            gui::draw_text(list, gui::proportional_font(t->size), t->size, v(t->at), align_of(t->anchor),
                           gui::from_premultiplied(t->color), t->text);
        }
    }
}

void map_tooltip_ui(float width, const MapTooltip& tooltip) {
    // Only the vertical spacing changes. This push stays in force for the whole tooltip and is
    // undone by the PopStyleVar(2) at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Dummy(ImVec2(width, 0.0f));  // the content is exactly this wide
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float line = gui::text_size(gui::proportional_font(17.0f), 17.0f, "Ag").y;
    const float top = p.y + (line - 13.0f) / 2.0f;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, top), ImVec2(p.x + 13.0f, top + 13.0f),
                                              gui::from_premultiplied(tooltip.accent), 3.0f);
    // The rectangle above went straight to the draw list and moved no cursor, so this reserves its
    // place. Without it the title would be written over the swatch.
    ImGui::Dummy(ImVec2(13.0f, line));
    ImGui::SameLine();
    ImGui::PushFont(gui::proportional_font(17.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, gui::strong_text_color());
    gui::text(tooltip.title);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (!tooltip.subtitle.empty()) {
        ImGui::PushFont(gui::proportional_font(13.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, gui::weak_text_color());
        gui::text(tooltip.subtitle);
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    ImGui::Separator();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
    // EndTable may be called only when BeginTable returned true, so it stays inside this block.
    if (ImGui::BeginTable("##tooltip-rows", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit, ImVec2(width, 0.0f))) {
        for (const auto& [label, value] : tooltip.rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::PushFont(gui::proportional_font(13.0f));
            ImGui::PushStyleColor(ImGuiCol_Text, gui::weak_text_color());
            gui::text(label);
            ImGui::PopStyleColor();
            ImGui::PopFont();
            ImGui::TableNextColumn();
            ImGui::PushFont(gui::proportional_font(13.5f));
            gui::text(value);
            ImGui::PopFont();
        }
        ImGui::EndTable();
    }
    // Undoes the cell padding and the item spacing. It stands outside the table's block because
    // both were pushed whether or not the table opened.
    ImGui::PopStyleVar(2);
}

}  // namespace halvane::viewer
