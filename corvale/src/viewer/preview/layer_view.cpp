/*
 * Draws the central area of the window for the current tab and drives the work behind it. A frame
 * first draws the rows above the view, then runs the tab's stage and fills its texture or
 * statistics, and then picks one way to show the result: upscaled tile, biome plot, 3D mesh, flat
 * picture or the empty label. The flat picture keeps its pan and zoom in the application record,
 * so they last from frame to frame until a tab change or a double click resets them.
 */
#include "corvale/src/viewer/preview/layer_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <imgui.h>

#include "corvale/src/viewer/controls/setting_rows.hpp"
#include "corvale/src/viewer/mesh3d/mesh3d_view_ui.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/preview/biome_plots_ui.hpp"
#include "corvale/src/viewer/preview/biome_stats.hpp"
#include "corvale/src/viewer/preview/empty_view_ui.hpp"
#include "corvale/src/viewer/preview/hover_info.hpp"
#include "corvale/src/viewer/preview/layer_images.hpp"
#include "corvale/src/viewer/preview/mesh_source.hpp"
#include "corvale/src/viewer/preview/pipeline_panel.hpp"
#include "corvale/src/viewer/preview/pipeline_text.hpp"
#include "corvale/src/viewer/preview/stage_times.hpp"
#include "corvale/src/viewer/preview/view_state.hpp"
#include "corvale/src/viewer/preview/upscale_view_ui.hpp"
#include "corvale/src/viewer/preview/view_transform.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

void tab_strip(WorldToolApp& app, gui::Frame& frame) {
    // The strip scrolls sideways, so room for the scroll bar is added to the row's height;
    // otherwise the bar would cover the buttons.
    const float height = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ScrollbarSize;
    ImGui::BeginChild("tab_strip", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    const bool changed = narrow_tab_strip(app.current_tab, stage_durations(app), frame);
    // EndChild has to follow BeginChild whatever that returned, and the view is reset only after
    // the child is closed.
    ImGui::EndChild();
    if (changed) view_reset(app);
}

void flat_image_view(WorldToolApp& app, ImVec2 entry_size, const gui::Texture& texture) {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui refuses an invisible button of zero size, so both sides are kept at 1 or more even
    // when the rows above have used up the space.
    const ImVec2 size(std::max(std::min(avail.x, entry_size.x), 1.0f), std::max(avail.y, 1.0f));
    ImGui::InvisibleButton("##layer_area", size);
    gui::probe_last_widget("layer_area");
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const ImVec2 amin = ImGui::GetItemRectMin();
    const ImVec2 amax = ImGui::GetItemRectMax();
    const ScreenRect area{amin.x, amin.y, amax.x, amax.y};
    const Point2 centre{(amin.x + amax.x) / 2.0f, (amin.y + amax.y) / 2.0f};

    // Tested before dragging, because the second press also makes the area active and would
    // otherwise count as a drag.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        app.view_pan = {0.0f, 0.0f};
        app.view_zoom = 1.0f;
    } else if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        // A drag goes on while the button is held, even with the pointer outside the area, since
        // only the active state is asked for.
        app.view_pan[0] += io.MouseDelta.x;
        app.view_pan[1] += io.MouseDelta.y;
    }

    const Point2 tex_size{static_cast<float>(texture.width()), static_cast<float>(texture.height())};
    // The base scale fits the whole texture into the area at zoom 1; the zoom multiplies it. With
    // a base of 0.5 and a zoom of 3, a texel covers 1.5 screen units.
    const float base = fit_scale({size.x, size.y}, tex_size);
    if (hovered) {
        const float factor = scroll_zoom_factor(io.MouseWheel * kScrollPointsPerLine, 1.0f);
        // Pan and zoom change together so that the point under the pointer stays in place. The new
        // values are used below in this same frame.
        const PanZoom next = zoom_about_pointer(PanZoom{app.view_pan, app.view_zoom}, factor,
                                                {io.MousePos.x, io.MousePos.y}, centre, tex_size, base);
        app.view_pan = next.pan;
        app.view_zoom = next.zoom;
    }

    const ScreenRect image = image_rect(centre, app.view_pan, app.view_zoom, tex_size, base);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A zoomed or panned picture can reach beyond the area, and the clip keeps it off the
    // neighbouring widgets.
    draw->PushClipRect(amin, amax, true);
    gui::draw_image(draw, texture, ImVec2(image.min_x, image.min_y), ImVec2(image.max_x, image.max_y));
    draw->PopClipRect();

    const float scale = base * app.view_zoom;
    const std::optional<ImVec2> pointer = hovered ? std::optional<ImVec2>(io.MousePos) : std::nullopt;
    if (app.current_tab == Tab::Biome) biome_hover_info(app, pointer, image, area, scale);
    if (app.current_tab == Tab::Resources) resource_hover_info(app, pointer, image, area, scale);

    // The caption with the zoom appears only once the view has left its starting position.
    if (app.view_zoom != 1.0f || app.view_pan[0] != 0.0f || app.view_pan[1] != 0.0f) {
        draw->PushClipRect(amin, amax, true);
        view_caption(draw, amin, amax, zoom_hint_text(app.view_zoom), "zoom line backing");
        draw->PopClipRect();
    }
}

}  // namespace

void drive_shown_layer(WorldToolApp& app, gui::TextureManager& textures) {
    ensure_tab_stage(app, app.current_tab);
    // True when a picture was made in this call, which also means that older biome statistics no
    // longer belong to it.
    const bool made = fill_layer_texture(app, app.current_tab, [&](const std::string& id, const RgbaImage& image) {
        return rgba_to_texture(textures, id, image.width, image.height, image.pixels);
    });
    // The biome statistics live exactly as long as the biome map; with the
    // mesh shown there is no map, and the side panel's shares are counted
    // all the same.
    if (app.current_tab == Tab::Biome && (made || !app.biome_cache.biome_cell_counts)) update_biome_statistics(app);
}

void layer_view(WorldToolApp& app, gui::Frame& frame, bool show_tab_strip) {
    // Taken before any row is drawn, so the width is that of the whole column; the views below use
    // it as their limit.
    const ImVec2 entry_size = ImGui::GetContentRegionAvail();
    if (show_tab_strip) {
        tab_strip(app, frame);
        narrow_option_rows(app, frame);
    }
    export_section(app, frame);
    if (app.stage_error) error_label(app.stage_error->c_str());

    // Runs before the view is chosen, so a picture made now is shown in this frame. An error set
    // here would appear in the next one, as the label above is already drawn.
    drive_shown_layer(app, frame.textures());

    const Tab tab = app.current_tab;
    if (tab == Tab::Upscale) {
        upscaled_tile_view(app, frame, entry_size.x);
        return;
    }
    // The plots are tested before the mesh, so a plot wins if both flags are set.
    if (tab == Tab::Biome && app.biome_cache.show_classification_plot) {
        classification_plot(app, frame);
        return;
    }
    if (tab == Tab::Biome && app.biome_cache.show_elevation_profile) {
        elevation_profile_plot(app, frame);
        return;
    }
    if (layer_mesh_shown(app, tab)) {
        Mesh3dView& view = ensure_mesh3d_view(app);
        rebuild_tab_mesh(app, view, tab);
        // A mesh built earlier stays on screen while its inputs are being generated again. The
        // label comes only when there is neither a mesh nor the inputs for one.
        if (!view.terrain_mesh && !mesh_inputs_present(app, tab)) {
            empty_view_label(app, frame);
            return;
        }
        mesh3d_view_ui(view, frame, entry_size.x);
        return;
    }
    const TextureHandle* slot = layer_texture_slot(app, tab);
    // A null pointer means the tab has no slot; an empty handle means its picture has not been
    // made yet.
    if (slot == nullptr || !*slot) {
        empty_view_label(app, frame);
        return;
    }
    const gui::Texture texture = texture_of(*slot);
    flat_image_view(app, entry_size, texture);
}

}  // namespace corvale::viewer
