/*
 * Draws the controls around the map: the list of layers with their times, the narrow tab strip,
 * the option rows of both layouts and the export row. A widget writes straight into the
 * application record; when it reports a change, the matching handler drops the cached picture and
 * a repaint is requested, so the next frame shows the result. The wide and narrow layouts share
 * the helpers for check boxes and sliders and differ in how they place them. Tab changes reset the
 * pan and zoom, here for the list and in the caller for the strip.
 */
#include "corvale/src/viewer/preview/pipeline_panel.hpp"

#include <chrono>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "corvale/src/viewer/controls/setting_rows.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/preview/export_action.hpp"
#include "corvale/src/viewer/preview/layer_options_logic.hpp"
#include "corvale/src/viewer/preview/pipeline_text.hpp"
#include "corvale/src/viewer/preview/stage_summary.hpp"
#include "corvale/src/viewer/preview/stage_times.hpp"
#include "corvale/src/viewer/preview/view_state.hpp"
#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

constexpr const char* kClassificationPlotHelp =
    "Scatter plot of sampled cells by temperature and humidity, coloured by biome — each biome as its own "
    "cluster, so a rule's shape (and where it overlaps or gaps against its neighbours) is visible rather than "
    "just its numeric bounds. Scroll to zoom, drag to pan, like the map.";
constexpr const char* kElevationProfileHelp =
    "Histogram of the world's elevation, with a vertical line at every elevation bound a biome's rule sets — "
    "where the relief thresholds actually fall against how much of the world is on each side of them.";

float text_width(const char* text) { return ImGui::CalcTextSize(text).x; }
// Adds up the parts of an ImGui check box: a square as high as a frame, the inner spacing and the
// caption. With a frame of 20, spacing of 4 and a caption of 60 it is 84 wide. The width is needed
// before the box is drawn, to decide whether it still fits the row.
float checkbox_width(const char* caption) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(caption);
}

// A check box that commits on its click, in a wrapping row when `wrap`.
bool option_checkbox(const char* caption, bool& value, bool wrap) {
    if (wrap) same_line_wrapping(checkbox_width(caption));
    const bool changed = ImGui::Checkbox(caption, &value);
    // Has to follow its widget directly, before another one is drawn and becomes the last. The
    // caption goes into the probe name, so changing a caption changes the name too.
    gui::probe_last_widget(std::string("option:") + caption);
    return changed;
}

// A button sized to its label, drawn framed while selected.
bool selectable_button(const char* label, bool selected) {
    const std::string shown = gui::display_text(label);
    const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
    // Without a size a Selectable takes the whole remaining width, and the time or the next tab
    // could not stand beside it. The size is measured from the text as displayed, not from the raw
    // label.
    return ImGui::Selectable(shown.c_str(), selected, ImGuiSelectableFlags_None, size);
}

// The SameLine on either side keeps the line and what follows it in the current row.
void vertical_separator() {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

// The elevation and hydrology check boxes drop their texture once however
// many committed.
void elevation_checks(WorldToolApp& app, gui::Frame& frame, bool wrap) {
    bool changed = false;
    // The results are gathered with |=, which evaluates each call. With || a click on the first
    // box would skip the second, and it would vanish for a frame.
    changed |= option_checkbox("Voronoi boundaries", app.elevation.show_voronoi_boundaries, wrap);
    changed |= option_checkbox("Plate vectors", app.elevation.show_plate_vectors, wrap);
    if (changed) {
        elevation_overlays_committed(app);
        frame.request_repaint();
    }
}

// The flag is the current tab's own, passed by reference. The texture is kept, since the mesh is a
// different view of the same outputs and switching back needs no new picture.
void mesh_checkbox(WorldToolApp& app, bool& show_mesh, gui::Frame& frame, bool wrap) {
    if (option_checkbox("Mesh", show_mesh, wrap)) {
        view_reset(app);
        frame.request_repaint();
    }
}

void mesh_height_slider(const char* text, double& mesh_height, gui::Frame& frame) {
    // No cached picture is dropped here: the height is part of the mesh key, so the next draw of
    // the tab sees another key and rebuilds the mesh.
    const bool committed = slider_f64(text, mesh_height, 0.0, 0.3).committed;
    gui::probe_last_widget(text);
    if (committed) frame.request_repaint();
}

void regions_checks(WorldToolApp& app, gui::Frame& frame, bool wrap) {
    bool changed = false;
    changed |= option_checkbox("Delaunay", app.regions.show_delaunay, wrap);
    changed |= option_checkbox("Voronoi", app.regions.show_voronoi, wrap);
    changed |= option_checkbox("Travel-cost heatmap", app.regions.show_travel_cost, wrap);
    if (changed) {
        regions_overlays_committed(app);
        frame.request_repaint();
    }
}

void plate_checks(WorldToolApp& app, gui::Frame& frame, bool wrap) {
    // The first two options ask only for a repaint; Distortion alone drops the plate textures.
    if (option_checkbox("Delaunay", app.show_plate_delaunay, wrap)) frame.request_repaint();
    if (option_checkbox("Boundaries", app.show_plate_boundaries, wrap)) frame.request_repaint();
    if (option_checkbox("Distortion", app.tectonic_plates.show_distortion, wrap)) {
        plate_distortion_committed(app);
        frame.request_repaint();
    }
}

// The wide layout's options: each widget on its own line.
void wide_layer_options(WorldToolApp& app, gui::Frame& frame) {
    // Each tab is named and there is no default, so a compiler can warn when a new tab is not
    // handled here.
    switch (app.current_tab) {
        case Tab::TectonicPlates: plate_checks(app, frame, false); break;
        case Tab::Elevation:
            elevation_checks(app, frame, false);
            mesh_checkbox(app, app.elevation.show_mesh, frame, false);
            // Reads the flag after its check box, so the slider comes or goes in the same frame as
            // the click.
            if (app.elevation.show_mesh) mesh_height_slider("Mesh height", app.elevation.mesh_height, frame);
            break;
        case Tab::Rainfall: mesh_toggle_row(app, app.rainfall.show_mesh, app.rainfall.mesh_height, frame); break;
        case Tab::Hydrology:
            if (option_checkbox("Rivers", app.hydrology.show_rivers, false)) {
                hydrology_rivers_committed(app);
                frame.request_repaint();
            }
            mesh_checkbox(app, app.hydrology.show_mesh, frame, false);
            if (app.hydrology.show_mesh) mesh_height_slider("Mesh height", app.hydrology.mesh_height, frame);
            break;
        case Tab::Temperature:
            mesh_toggle_row(app, app.temperature.show_mesh, app.temperature.mesh_height, frame);
            break;
        case Tab::Regions:
            regions_checks(app, frame, false);
            mesh_toggle_row(app, app.regions.show_mesh, app.regions.mesh_height, frame);
            break;
        case Tab::Biome: {
            BiomeViewRecord& biome = app.biome_cache;
            if (option_checkbox("Rivers", biome.show_rivers, false)) {
                biome_rivers_committed(app);
                frame.request_repaint();
            }
            if (option_checkbox("Classification plot", biome.show_classification_plot, false)) {
                classification_plot_committed(app);
                frame.request_repaint();
            }
            // Belongs to the check box above, as no other widget is drawn in between; it must stay
            // ahead of the next box.
            hover_text(kClassificationPlotHelp);
            if (option_checkbox("Elevation profile", biome.show_elevation_profile, false)) {
                elevation_profile_committed(app);
                frame.request_repaint();
            }
            hover_text(kElevationProfileHelp);
            mesh_toggle_row(app, biome.show_mesh, biome.mesh_height, frame);
            // Runs each frame, after the plot handlers. A plot just turned on has already cleared
            // show_mesh, so this returns at once; after a click on "Mesh" it clears both plots in
            // the same frame.
            enforce_biome_mesh_exclusive(app);
            break;
        }
        case Tab::Resources: resource_visibility_list(app, frame); break;
        case Tab::LandValue:
        case Tab::Upscale: break;
    }
}

}  // namespace

StageDurations stage_durations(const WorldToolApp& app) {
    StageDurations d{};
    // The array is indexed by stage_index, as its reader does. A stage without a recorded time
    // leaves its entry empty.
    for (WorldStage stage : kWorkerStages) d[stage_index(stage)] = stage_summary(app, stage).elapsed;
    return d;
}

void pipeline_panel(WorldToolApp& app, gui::Frame& frame) {
    // Kept to compare with after the loop, so that the view is reset once and only for a real
    // change.
    const Tab remembered = app.current_tab;
    heading_label("Pipeline");
    weak_label("Select a generated layer");
    ImGui::Separator();
    // One reading of the clock serves all rows, so running times are measured at the same instant.
    const auto now = StageClock::now();
    for (std::size_t i = 0; i < kAllTabs.size(); ++i) {
        const Tab tab = kAllTabs[i];
        // The index keeps the widget identities apart even if two labels were the same.
        ImGui::PushID(static_cast<int>(i));
        const std::string label(pipeline_list_label(tab));
        const bool clicked = selectable_button(label.c_str(), app.current_tab == tab);
        gui::probe_last_widget("pipeline:" + label);
        if (clicked) {
            app.current_tab = tab;
            // Rows above the clicked one were drawn with the old selection. Going from the second
            // row to the fifth leaves the second marked in this frame, and the repaint puts it
            // right.
            frame.request_repaint();
        }
        ImGui::SameLine();
        const TabTime time = pipeline_tab_time(app, tab, now);
        weak_label(time.text.c_str());
        // Without input no frame would be drawn and the time would stand still; while a stage
        // runs, one is asked for every 100 milliseconds.
        if (time.running) frame.request_repaint_after(std::chrono::milliseconds(100));
        ImGui::PopID();
        if (i + 1 < kAllTabs.size()) gui::text("🔽");
    }
    // A click on the tab already shown keeps its pan and zoom.
    if (app.current_tab != remembered) view_reset(app);
    // These two tabs have no options, so the heading is left out rather than drawn with nothing
    // under it.
    if (app.current_tab == Tab::LandValue || app.current_tab == Tab::Upscale) return;
    ImGui::Separator();
    strong_label("Layer options");
    wide_layer_options(app, frame);
}

// Writes the chosen tab through the reference and returns true only if it differs from the
// previous one. The view is not reset here: that is left to the caller, which holds the
// application record.
bool narrow_tab_strip(Tab& current, const StageDurations& durations, gui::Frame& frame) {
    bool changed = false;
    for (std::size_t i = 0; i < kAllTabs.size(); ++i) {
        const Tab tab = kAllTabs[i];
        if (i > 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        const std::string label(tab_strip_label(tab));
        const bool clicked = selectable_button(label.c_str(), current == tab);
        gui::probe_last_widget("strip:" + label);
        if (clicked) {
            if (current != tab) changed = true;
            current = tab;
            frame.request_repaint();
        }
        // Asks about the button just drawn, so it must come before any other widget.
        if (ImGui::IsItemHovered()) {
            std::string hover;
            if (tab == Tab::Biome) {
                hover = std::string(kBiomeTabHoverText);
            } else if (tab == Tab::Upscale) {
                hover = std::string(kUpscaleTabHoverText);
            } else {
                std::optional<double> seconds;
                // Two things can be missing: the tab may have no stage of its own, or the stage
                // may have no time yet. In both cases the caption is made without seconds.
                if (const auto stage = tab_time_stage(tab); stage && durations[stage_index(*stage)])
                    seconds = duration_seconds(*durations[stage_index(*stage)]);
                hover = stage_caption_text(label, seconds);
            }
            // The text goes through "%s" because SetTooltip takes a format string, and a percent
            // sign in the text would be read as a directive.
            ImGui::SetTooltip("%s", hover.c_str());
        }
        ImGui::PopID();
    }
    return changed;
}

void plate_option_row(WorldToolApp& app, gui::Frame& frame) {
    // Lowers plain text to the line of the framed widgets that follow; without it the caption
    // would sit higher than the check boxes.
    ImGui::AlignTextToFramePadding();
    weak_label("Overlays:");
    plate_checks(app, frame, true);
}

void elevation_option_row(WorldToolApp& app, gui::Frame& frame) {
    ImGui::AlignTextToFramePadding();
    weak_label("Overlays:");
    elevation_checks(app, frame, true);
    mesh_checkbox(app, app.elevation.show_mesh, frame, true);
}

void elevation_mesh_height_row(WorldToolApp& app, gui::Frame& frame) {
    ImGui::AlignTextToFramePadding();
    weak_label("Mesh height:");
    ImGui::SameLine();
    // The slider's text doubles as an explanation in this layout. The hydrology row uses the same
    // text, which does not clash because only one tab's rows are drawn in a frame.
    mesh_height_slider("tallest column, as a fraction of screen height", app.elevation.mesh_height, frame);
}

// The three kinds of motion stay on one line however narrow the column is. The closing remark is
// measured first and may move to the next line as a whole.
void plate_motion_legend_row() {
    ImGui::TextUnformatted("Convergent (uplift)");
    ImGui::SameLine();
    colored_label({255, 120, 40});
    ImGui::SameLine();
    ImGui::TextUnformatted("Divergent (subsidence)");
    ImGui::SameLine();
    colored_label({64, 156, 255});
    ImGui::SameLine();
    ImGui::TextUnformatted("Transform");
    ImGui::SameLine();
    colored_label({210, 210, 210});
    same_line_wrapping(text_width("arrows: relative plate motion"));
    ImGui::TextUnformatted("arrows: relative plate motion");
}

void hydrology_option_row(WorldToolApp& app, gui::Frame& frame) {
    ImGui::AlignTextToFramePadding();
    weak_label("Overlays:");
    if (option_checkbox("Rivers", app.hydrology.show_rivers, true)) {
        hydrology_rivers_committed(app);
        frame.request_repaint();
    }
    // The height slider is not part of this row; narrow_option_rows adds it below while the mesh
    // is on.
    mesh_checkbox(app, app.hydrology.show_mesh, frame, true);
}

void hydrology_mesh_height_row(WorldToolApp& app, gui::Frame& frame) {
    ImGui::AlignTextToFramePadding();
    weak_label("Mesh height:");
    ImGui::SameLine();
    mesh_height_slider("tallest column, as a fraction of screen height", app.hydrology.mesh_height, frame);
}

void regions_option_row(WorldToolApp& app, gui::Frame& frame) {
    ImGui::AlignTextToFramePadding();
    weak_label("Overlays:");
    regions_checks(app, frame, true);
}

// Serves both layouts. The check box starts a new line, and the slider joins it only while the
// mesh is on.
void mesh_toggle_row(WorldToolApp& app, bool& show_mesh, double& mesh_height, gui::Frame& frame) {
    mesh_checkbox(app, show_mesh, frame, false);
    if (!show_mesh) return;
    // The slider stays beside the check box if a width of 220 still fits in the row, and otherwise
    // goes below it.
    same_line_wrapping(220.0f);
    mesh_height_slider("Mesh height", mesh_height, frame);
}

void resource_visibility_list(WorldToolApp& app, gui::Frame& frame) {
    ResourcesRecord& resources = app.resources;
    // Has to come before the loop, which reads a flag for each definition; definitions added since
    // the last frame get theirs here.
    grow_resource_visibility(resources);
    bool changed = false;
    // If all flags are already true, the call returns false and the texture is kept. The loop
    // below reads the flags afterwards, so the boxes show the new state in the same frame.
    if (fixed_text_button("Show all")) changed |= set_all_resource_visibility(resources, true);
    ImGui::SameLine();
    if (fixed_text_button("Hide all")) changed |= set_all_resource_visibility(resources, false);
    const auto& defs = resources.settings.resources;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // The position is read before the swatch is drawn, because drawing through the draw list
        // does not move the cursor. The Dummy below then takes up the space the swatch covers.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float side = 12.0f;
        // Centres the swatch in the row: with a frame height of 20, (20 - 12) / 2 leaves 4 above
        // and below.
        const float dy = (ImGui::GetFrameHeight() - side) / 2.0f;
        const auto& c = defs[i].color;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y + dy), ImVec2(p.x + side, p.y + dy + side),
                                                  IM_COL32(c[0], c[1], c[2], 255), 2.0f);
        ImGui::Dummy(ImVec2(side, ImGui::GetFrameHeight()));
        ImGui::SameLine();
        // A std::vector<bool> packs its flags and has no bool to point at, so the check box works
        // on a copy that is written back on a click.
        bool visible = resources.resource_visibility[i];
        if (ImGui::Checkbox(defs[i].name.c_str(), &visible)) {
            resources.resource_visibility[i] = visible;
            changed = true;
        }
        ImGui::PopID();
    }
    // One drop of the texture covers all the flags changed in this frame.
    if (changed) {
        resource_visibility_committed(app);
        frame.request_repaint();
    }
}

// The biome tab has no rows in this layout, so its flags stay as they were set elsewhere. The
// check boxes run before the view is drawn, which lets a change reach the picture in the same
// frame.
void narrow_option_rows(WorldToolApp& app, gui::Frame& frame) {
    switch (app.current_tab) {
        case Tab::TectonicPlates: plate_option_row(app, frame); break;
        case Tab::Elevation:
            elevation_option_row(app, frame);
            if (app.elevation.show_mesh) elevation_mesh_height_row(app, frame);
            ImGui::Separator();
            // Drawn whether or not the plate vectors are switched on.
            plate_motion_legend_row();
            break;
        case Tab::Rainfall: mesh_toggle_row(app, app.rainfall.show_mesh, app.rainfall.mesh_height, frame); break;
        case Tab::Temperature:
            mesh_toggle_row(app, app.temperature.show_mesh, app.temperature.mesh_height, frame);
            break;
        case Tab::Hydrology:
            hydrology_option_row(app, frame);
            if (app.hydrology.show_mesh) hydrology_mesh_height_row(app, frame);
            break;
        case Tab::Regions:
            regions_option_row(app, frame);
            mesh_toggle_row(app, app.regions.show_mesh, app.regions.mesh_height, frame);
            break;
        case Tab::Resources: resource_visibility_list(app, frame); break;
        case Tab::LandValue:
        case Tab::Biome:
        case Tab::Upscale: break;
    }
}

void export_section(WorldToolApp& app, gui::Frame& frame) {
    // The row wraps where the column ends: the tab's name, the pipeline's
    // time and the button each go to the next line when they no longer fit.
    const ImGuiStyle& style = ImGui::GetStyle();
    const TabTime total = total_generation_time(app, StageClock::now());
    // The time is measured in the font it is later drawn with; the body font would give another
    // width and the wrap could be decided wrongly.
    ImGui::PushFont(gui::monospace_font(gui::kBodyFontSize));
    const float time_width = ImGui::CalcTextSize(total.text.c_str()).x;
    ImGui::PopFont();
    // The width from the caption to the end of the time, compared below with what is left of the
    // row. With the name ending at 100, spacing of 8 and this width at 150, the row needs 100 + 16
    // + 1 + 150 = 267 and wraps if the visible edge lies before that.
    const float pipeline_width = ImGui::CalcTextSize("Pipeline:").x + style.ItemSpacing.x + time_width;
    ImGui::AlignTextToFramePadding();
    strong_label(std::string(tab_strip_label(app.current_tab)).c_str());
    // The separator is a point wide, with spacing on either side.
    if (ImGui::GetItemRectMax().x + 2.0f * style.ItemSpacing.x + 1.0f + pipeline_width <= visible_right_edge()) {
        vertical_separator();
    } else {
        // No SameLine is called here, so the caption starts a new line and has to be aligned
        // again.
        ImGui::AlignTextToFramePadding();
    }
    weak_label("Pipeline:");
    ImGui::SameLine();
    ImGui::PushFont(gui::monospace_font(gui::kBodyFontSize));
    ImGui::TextUnformatted(total.text.c_str());
    ImGui::PopFont();
    if (total.running) frame.request_repaint_after(std::chrono::milliseconds(100));
    // The button's width is its text plus the frame padding on both sides, worked out before it is
    // drawn.
    same_line_wrapping(ImGui::CalcTextSize("Export PNG").x + 2.0f * style.FramePadding.x);
    // The click is only remembered here and acted on after export_step, so a new request is not
    // taken up in the frame of its own click.
    const bool export_clicked = ImGui::Button("Export PNG");
    gui::probe_last_widget("Export PNG");
    // The write blocks the frame for seconds on a big world: the click is
    // answered with "Saving …" first, and the write comes a frame later.
    switch (export_step(app)) {
        case ExportStep::idle: break;
        // Both steps need another frame soon; otherwise the export would wait with "Saving" on
        // screen until the next input arrived.
        case ExportStep::show_saving:
        case ExportStep::written: frame.request_repaint(); break;
    }
    // A click while an export is still pending is ignored, so the waiting request is not replaced.
    if (export_clicked && !app.export_pending) {
        request_export(app);
        frame.request_repaint();
    }
    // File names are long: these lines wrap below the row.
    const auto wrapped = [](const std::string& text, ImU32 color, const char* probe) {
        // The colour is pushed for this text alone and popped at once, which keeps ImGui's style
        // stack balanced.
        ImGui::PushStyleColor(ImGuiCol_Text, color);
        gui::wrapped_text(text);
        ImGui::PopStyleColor();
        gui::probe_last_widget(probe);
    };
    // Read after the request above, so the line can appear in the frame of the click. The three
    // conditions are independent and share one probe name.
    if (app.export_pending) wrapped("Saving " + app.export_pending->file_name + "…", gui::weak_text_color(), "export_status");
    if (app.export_path) wrapped("Saved to " + *app.export_path, gui::weak_text_color(), "export_status");
    if (app.export_error) wrapped(*app.export_error, IM_COL32(255, 0, 0, 255), "export_status");
}

}  // namespace corvale::viewer
