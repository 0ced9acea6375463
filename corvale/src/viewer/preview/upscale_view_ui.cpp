/*
 * Runs one frame of the upscaled tile view: it draws the target row, turns mouse input on the map
 * area into camera and target changes, then draws the picture with its overlays. Input is handled
 * before the picture is chosen, so the image, grid and marker all show the same camera. The
 * picture is kept in a texture in the app and rendered again only when its key no longer matches.
 * While the user drags or zooms, a coarser picture stands in for the full one.
 */
#include "corvale/src/viewer/preview/upscale_view_ui.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "corvale/src/viewer/preview/empty_view_ui.hpp"
#include "corvale/src/viewer/preview/upscale_view.hpp"
#include "corvale/src/viewer/preview/view_transform.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

// One drag value of the "Target:" row; true when it changed.
bool offset_drag(const char* id, double& value, double half, double speed) {
    ImGui::SetNextItemWidth(110.0f);
    // DragScalar takes its limits by pointer, hence the locals. AlwaysClamp holds typed values to
    // them too, not just dragged ones.
    const double lo = -half;
    const double hi = half;
    return ImGui::DragScalar(id, ImGuiDataType_Double, &value, static_cast<float>(speed), &lo, &hi, "%.1f",
                             ImGuiSliderFlags_AlwaysClamp);
}

void target_offset_row(WorldToolApp& app, const UpscaleExtent& world) {
    std::array<double, 2> offset = target_offset(app, world);
    const auto half = world.half();
    // One point of dragging on the field changes the value by the tiles one point covers on the
    // map, so the row gets finer as the user zooms in.
    const double speed = app.upscale_tiles_per_point.value;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Target:");
    ImGui::SameLine();
    ImGui::TextUnformatted("X");
    ImGui::SameLine();
    bool changed = offset_drag("##target_x", offset[0], half[0], speed);
    gui::probe_last_widget("Target X");
    ImGui::SameLine();
    ImGui::TextUnformatted("Y");
    ImGui::SameLine();
    // The widget call stands before the `||`: the other way round, a change in X would skip
    // drawing the Y field for that frame.
    changed = offset_drag("##target_y", offset[1], half[1], speed) || changed;
    gui::probe_last_widget("Target Y");
    // The fields edit a copy, so the target is written only on a real change.
    if (changed) set_target_offset(app, world, offset);
}

void refill_texture(WorldToolApp& app, gui::Frame& frame, std::array<std::uint32_t, 2> output, std::uint32_t divisor) {
    auto image = render_upscale_image(app, output, divisor);
    // On failure the texture and key stay as they were, so the old picture remains and the
    // mismatched key brings another try on the next frame.
    if (!image) return;
    const gui::Texture current = texture_of(app.upscale_texture);
    // A texture of the same size is updated in place. A change of size, as between full and coarse
    // pictures, needs a new one.
    if (current && current.width() == output[0] && current.height() == output[1]) {
        frame.textures().set(current, gui::from_rgba_unmultiplied(output[0], output[1], image->pixels),
                             gui::TextureOptions{gui::TextureFilter::nearest, gui::TextureFilter::nearest});
    } else {
        app.upscale_texture = rgba_to_texture(frame.textures(), "upscale-tile-view", output[0], output[1], image->pixels);
    }
    // The key is stored last, once the texture holds the picture it describes.
    app.upscale_cache_key = upscale_key(app, output);
}

void draw_marker(ImDrawList* draw, ImVec2 m) {
    auto strokes = [&](float width, ImU32 color) {
        draw->AddCircle(m, 6.0f, color, 32, width);
        draw->AddLine(ImVec2(m.x + 8.0f, m.y), ImVec2(m.x + 13.0f, m.y), color, width);
        draw->AddLine(ImVec2(m.x - 8.0f, m.y), ImVec2(m.x - 13.0f, m.y), color, width);
        draw->AddLine(ImVec2(m.x, m.y + 8.0f), ImVec2(m.x, m.y + 13.0f), color, width);
        draw->AddLine(ImVec2(m.x, m.y - 8.0f), ImVec2(m.x, m.y - 13.0f), color, width);
    };
    // The wider dark pass goes first, leaving a 1-point rim on each side of the 2-point red
    // strokes so the marker shows on any terrain.
    strokes(4.0f, IM_COL32(0, 0, 0, 180));
    strokes(2.0f, IM_COL32(255, 60, 60, 255));
}

void draw_grid(ImDrawList* draw, const WorldToolApp& app, const UpscaleExtent& world, ImVec2 amin, ImVec2 amax,
               double spacing, float width, gui::Color32 color) {
    const ImU32 c = gui::from_premultiplied(color);
    const double k = app.upscale_tiles_per_point.value;
    // Lines too close together come back as an empty list, so each grid disappears by itself when
    // zoomed out: the 1-tile grid once a tile is under 6 points, the chunk grid much later.
    for (float x : grid_line_positions(spacing, k, app.upscale_center[0], world.width, amin.x, amax.x - amin.x))
        draw->AddLine(ImVec2(x, amin.y), ImVec2(x, amax.y), c, width);
    for (float y : grid_line_positions(spacing, k, app.upscale_center[1], world.height, amin.y, amax.y - amin.y))
        draw->AddLine(ImVec2(amin.x, y), ImVec2(amax.x, y), c, width);
}

void draw_scale_bar(ImDrawList* draw, const WorldToolApp& app, const UpscaleExtent& world, ImVec2 amax) {
    const auto bar = upscale_scale_bar(app.upscale_tiles_per_point.value, world.chunk);
    if (!bar) return;
    const ImU32 color = gui::strong_text_color();
    const float y = amax.y - 14.0f;
    const float x1 = amax.x - 16.0f;
    // The right end is fixed and the bar grows leftwards: with amax.x at 800 and a length of 80 it
    // runs from 704 to 784.
    const float x0 = x1 - bar->length;
    draw->AddLine(ImVec2(x0, y), ImVec2(x1, y), color, 2.0f);
    draw->AddLine(ImVec2(x0, y - 4.0f), ImVec2(x0, y + 4.0f), color, 2.0f);
    draw->AddLine(ImVec2(x1, y - 4.0f), ImVec2(x1, y + 4.0f), color, 2.0f);
    gui::draw_text(draw, gui::monospace_font(11.0f), 11.0f, ImVec2((x0 + x1) / 2.0f, y - 8.0f), gui::kCenterBottom, color,
                   bar->label);
}

}  // namespace

void upscaled_tile_view(WorldToolApp& app, gui::Frame& frame, float entry_width) {
    if (!upscale_inputs_present(app)) {
        empty_view_label(app, frame);
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    const UpscaleExtent world = upscale_extent(app);
    // This comes before the row, the marker and the drags, which all work on a target inside the
    // world.
    settle_upscale_target(app, world);
    target_offset_row(app, world);
    ImGui::TextDisabled("(0, 0) is the map's center - drag/type a value, or drag/click the marker on the map");

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui asserts on an invisible button with a zero side, so each side is at least 1 point even
    // when no room is left.
    const ImVec2 size(std::max(std::min(avail.x, entry_width), 1.0f), std::max(avail.y, 1.0f));
    ImGui::InvisibleButton("##upscale_area", size);
    gui::probe_last_widget("upscale_area");
    // These queries, and the activation checks further down, refer to the last submitted item, so
    // no other widget may be added between the button and them.
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const ImVec2 amin = ImGui::GetItemRectMin();
    const ImVec2 amax = ImGui::GetItemRectMax();
    const std::array<float, 2> centre{(amin.x + amax.x) / 2.0f, (amin.y + amax.y) / 2.0f};

    const double fit = upscale_fit(world, size.x, size.y);
    // Fitting happens by itself only while the camera is not yet fitted; later frames keep the
    // user's camera and use `fit` just as the limit for zooming out.
    if (!app.upscale_tiles_per_point.fitted) fit_upscale_camera(app, world, fit);
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) fit_upscale_camera(app, world, fit);

    // The grab is decided once, at the press, and holds for the whole drag. The marker therefore
    // stays grabbed even if the clamp at the world's edge separates it from the pointer.
    if (ImGui::IsItemActivated()) {
        const ImVec2 press = io.MouseClickedPos[ImGuiMouseButton_Left];
        app.upscale_marker_grabbed = marker_grabbed_at(app, centre, {press.x, press.y});
    }
    const bool dragged = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    if (dragged) drag_upscale(app, world, {io.MouseDelta.x, io.MouseDelta.y});
    const float threshold = io.MouseDragThreshold;
    // A release counts as a click only if the pointer never strayed as far as the drag threshold.
    // The greatest distance is used, so a drag that returns to its start is not a click.
    if (ImGui::IsItemDeactivated() && hovered &&
        io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < threshold * threshold) {
        click_upscale_target(app, world, {io.MousePos.x - centre[0], io.MousePos.y - centre[1]});
    }

    bool zoomed = false;
    if (hovered) {
        // Without wheel movement the factor is e^0 = 1, which leaves the scale unchanged.
        const double factor = upscale_zoom_factor(io.MouseWheel * kScrollPointsPerLine, 1.0f);
        zoomed = zoom_upscale(app, world, factor, {io.MousePos.x - centre[0], io.MousePos.y - centre[1]}, fit);
    }

    const bool interacting = zoomed || dragged;
    // A third per side is a ninth of the pixels: a 900 x 600 area renders as 300 x 200 while
    // moving.
    const std::uint32_t divisor = interacting ? 3u : 1u;
    const auto output = upscale_output_size(size.x, size.y, divisor);
    // The key includes the output size, so going back to divisor 1 after an interaction is enough
    // to bring the full picture.
    if (!app.upscale_cache_key || *app.upscale_cache_key != upscale_key(app, output))
        refill_texture(app, frame, output, divisor);
    // Asks for another frame even if no input follows; without it the coarse picture could stay on
    // screen.
    if (interacting) frame.request_repaint();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Keeps the marker and bar inside the area when they reach past it; it must be paired with the
    // pop below.
    draw->PushClipRect(amin, amax, true);
    // The image is stretched over the area, so a coarse one covers the same ground. The texture
    // may still be absent if no render has succeeded.
    if (app.upscale_texture) gui::draw_image(draw, texture_of(app.upscale_texture), amin, amax);
    draw_grid(draw, app, world, amin, amax, 1.0, 1.0f, gui::Color32{50, 50, 50, 50});
    draw_grid(draw, app, world, amin, amax, static_cast<double>(world.chunk), 1.5f, gui::Color32{140, 140, 140, 140});
    draw_scale_bar(draw, app, world, amax);
    const auto m = upscale_marker_position(app, centre);
    draw_marker(draw, ImVec2(m[0], m[1]));
    const std::string caption =
        upscale_caption(app.upscale_tiles_per_point.value, world.cells_x, world.cells_y, world.chunk);
    view_caption(draw, amin, amax, caption, "upscale caption backing");
    draw->PopClipRect();
}

void view_caption(ImDrawList* draw, ImVec2 view_min, ImVec2 view_max, std::string_view text, std::string_view probe) {
    ImFont* mono = gui::monospace_font(11.0f);
    const ImVec2 at(view_min.x + 6.0f, view_min.y + 4.0f);
    const ImVec2 size = gui::text_size(mono, 11.0f, text);
    // The backing is sized from the measured text and drawn before it, as a draw list paints in
    // order. A view starting at (100, 46) puts the text at (106, 50) and the backing's corner at
    // (103, 47).
    const auto back = caption_backing(at.x, at.y, size.x, size.y, view_max.x);
    draw->AddRectFilled(ImVec2(back[0], back[1]), ImVec2(back[2], back[3]), IM_COL32(0, 0, 0, kCaptionBackingAlpha),
                        3.0f);
    gui::probe_rect(probe, back[0], back[1], back[2], back[3]);
    gui::draw_text(draw, mono, 11.0f, at, gui::kLeftTop, gui::weak_text_color(), text);
}

}  // namespace corvale::viewer
