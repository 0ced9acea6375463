/*
 * Draws the settings panel anew each frame and turns edits into the invalidation of generation
 * stages. The world rows write straight into `app` and, on a commit, note the stage to restart
 * from in an optional that lives for one frame; the section bodies do the same through a
 * SectionContext. That optional goes to apply_section_edits after the world rows and again after
 * each section, so a section draws with the edits above it already applied. Randomize, Generate
 * all and the settings file buttons act at once instead. What the window must follow up on is
 * returned as SidePanelEvents.
 */
#include "corvale/src/viewer/controls/side_panel.hpp"

#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "corvale/src/noise/random_seed.hpp"
#include "corvale/src/viewer/controls/ranged_rows.hpp"
#include "corvale/src/viewer/controls/section_rules.hpp"
#include "corvale/src/viewer/controls/setting_rows.hpp"
#include "corvale/src/viewer/controls/stage_sections_ui.hpp"
#include "corvale/src/viewer/controls/world_rows_logic.hpp"
#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/mod/view_caches.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

// The order must match the `bodies` table in settings_side_panel, which pairs header and body by
// index. The title is also the ImGui id of the section and part of its probe name, so renaming one
// resets its open state and breaks tests that click it. A body that dereferences its stage must
// not be given nullopt; biome_panel is the one that never reads it.
const SectionHeader settings_sections[9] = {
    {"Tectonic plates", "", WorldStage::tectonic_plates},
    {"Land value", "", WorldStage::land_value},
    {"Elevation", "", WorldStage::elevation},
    {"Rainfall", "", WorldStage::rainfall},
    {"Hydrology", "", WorldStage::hydrology},
    {"Temperature", "", WorldStage::temperature},
    {"Regions",
     "Dense, cost-weighted subdivision of the land: seeds spread like the plate seeds above but far denser, and "
     "each pixel is claimed by whichever seed is cheapest to travel to (through elevation, slope, cold and "
     "rivers), not whichever is closest in a straight line.",
     WorldStage::regions},
    {"Biome",
     "Not a generation step: a biome is a pure function of one cell's elevation, temperature, rainfall, water and "
     "coast distance, evaluated while rendering. Changing a threshold redraws the map without rerunning anything.",
     std::nullopt},
    {"Resources",
     "Natural deposits derived from reusable environmental and geological placement profiles. Edit the profile "
     "membership itself in data/corvale/resources.json.",
     WorldStage::resources},
};

namespace {

constexpr const char* kSquareHelp = "Keep the world square: editing either axis moves the other.";
constexpr const char* kChunkSizeHelp =
    "Number of game map squares represented by one corvale chunk. Used to convert biome-map hover positions to "
    "game coordinates.";
constexpr const char* kScaleHelp =
    "Size of every generated feature, 1.0 being the size the defaults are tuned at. Halve it for features half as "
    "large, so four times as much fits on the map; double it to zoom in on a quarter as much. Everything follows: "
    "feature sizes, plate count, river density, lake sizes.\n\nThis is not the size of the world, which is the "
    "width and height above. Doubling those at a fixed scale keeps features the same size and gives four times as "
    "many of them.\n\nAt a fixed generation limit, more world means the same cells spread over more of it, so "
    "raise the limit alongside to keep the detail.";
constexpr const char* kScaleReadoutHelp =
    "Generation scale is how many cells of the grid being generated one world span covers: the length every "
    "fraction-valued setting is a fraction of. At 1200, an elevation falloff radius of 0.085 is a 102-cell "
    "band.\n\nThe multiplier beside it is how much world there is, the shipped 16000-cell default being 1.0. Scale "
    "sets the first, the world size above sets the second, and the generation limit trades one against the other.";
constexpr const char* kGenerationLimitHelp =
    "Maximum width or height simulated by expensive generation stages. Lower values generate faster; set this to "
    "the world's longest axis for direct full-resolution terrain.";
constexpr const char* kWaterLevelHelp =
    "Land values below this are sea, at or above it are land. Raising it floods more of the map; lowering it "
    "exposes more land. Affects every step from land value onward.";

namespace ranges = setting_range;

// The three width helpers measure a widget before it is drawn, because same_line_wrapping has to
// decide on the line break first. CalcTextSize counts a "##" suffix by default, so pass captions
// without one.
float text_width(const char* text) { return ImGui::CalcTextSize(text).x; }
float button_width(const char* caption) { return text_width(caption) + 2.0f * ImGui::GetStyle().FramePadding.x; }
// A checkbox is a square as high as a frame, then the inner spacing, then its label.
float checkbox_width(const char* caption) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(caption);
}

// A read-out beside the row when it fits there, else on its own lines,
// wrapped at the panel's edge.
void wrapped_readout(const std::string& text) {
    same_line_wrapping(text_width(text.c_str()));
    // PushTextWrapPos takes an x relative to the window, so the window's own position is
    // subtracted from the edge.
    ImGui::PushTextWrapPos(visible_right_edge() - ImGui::GetWindowPos().x);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

// An edit of the number takes the usual route through `pending`, while Randomize changes the seed
// and restarts the chain on the spot.
void seed_line(WorldToolApp& app, gui::Frame& frame, std::optional<WorldStage>& pending) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Seed");
    ImGui::SameLine();
    ImGui::PushID("seed");
    // Wide enough for the largest seed, 20 digits.
    const float seed_width = text_width("18446744073709551615") + 2.0f * ImGui::GetStyle().FramePadding.x;
    // The upper bound is 2^64, since a double cannot hold 2^64 - 1 and would round it to the same
    // value.
    if (drag_u64("##seed", app.seed, 1.0, 0.0, 18446744073709551616.0, seed_width).committed)
        lower_pending_stage(pending, kWorldRowsStage);
    gui::probe_last_widget("Seed");
    same_line_wrapping(button_width("Randomize"));
    const bool randomize = ImGui::Button("Randomize");
    gui::probe_last_widget("Randomize");
    // A new seed changes the world from the first stage on, so the plates are invalidated before
    // they are asked for again; in the other order the request would come while the old result
    // still stood. This does not look at the live update switch.
    if (randomize) {
        app.seed = random_seed();
        invalidate_from(app, WorldStage::tectonic_plates);
        ensure_tectonic_plates(app);
        frame.request_repaint();
    }
    ImGui::PopID();
}

// Gathers the outcome of both drags and the checkbox and judges them once, after all three are
// drawn. By then the widgets have already written their values into `app`, and
// apply_world_size_edit works on those fields directly. Its result decides whether the stages are
// invalidated.
void world_size_line(WorldToolApp& app, std::optional<WorldStage>& pending) {
    WorldSizeEdit edit;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("World width");
    ImGui::SameLine();
    const DragOutcome w = drag_u32("##world_width", app.world_width, 1.0, ranges::kWorldSide);
    gui::probe_last_widget("World width");
    // The label and its value move to the next line together.
    same_line_wrapping(text_width("height") + ImGui::GetStyle().ItemSpacing.x + number_field_width);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("height");
    ImGui::SameLine();
    const DragOutcome h = drag_u32("##world_height", app.world_height, 1.0, ranges::kWorldSide);
    gui::probe_last_widget("height");
    same_line_wrapping(checkbox_width("Square"));
    // The checkbox flips square_world before apply_world_size_edit runs, so that call sees the new
    // state together with the fact that it was just switched.
    edit.square_toggled = ImGui::Checkbox("Square", &app.square_world);
    gui::probe_last_widget("Square");
    hover_text(kSquareHelp);
    edit.width_changed = w.changed;
    edit.height_changed = h.changed;
    edit.width_committed = w.committed;
    edit.height_committed = h.committed;
    if (apply_world_size_edit(app.world_width, app.world_height, app.square_world, edit))
        lower_pending_stage(pending, kWorldRowsStage);
}

// The rows edit `app` in place, and more than one of them may lower `pending` in a frame. Nothing
// is invalidated here for them, apart from Randomize inside seed_line; the caller applies
// `pending` afterwards.
void world_rows(WorldToolApp& app, gui::Frame& frame, std::optional<WorldStage>& pending) {
    seed_line(app, frame, pending);
    world_size_line(app, pending);

    // Invalidates no stage; only the upscaled tile view depends on it.
    if (u32_setting_row("Chunk size", kChunkSizeHelp, app.chunk_size, 1.0, ranges::kChunkSize)) {
        chunk_size_committed(app);
    }

    if (f64_setting_row("Scale", kScaleHelp, app.zoom, ranges::kZoom)) lower_pending_stage(pending, kWorldRowsStage);
    {
        // Built after the Scale row, so a drag shows here in the same frame. The generation limit
        // row comes further down, so a drag there reaches this text one frame later.
        const std::string readout =
            scale_readout_text(app.zoom, app.world_width, app.world_height, app.max_generation_dimension);
        wrapped_readout(readout);
        gui::probe_last_widget("Scale read-out");
        hover_text(kScaleReadoutHelp);
    }

    if (u32_setting_row("Generation limit", kGenerationLimitHelp, app.max_generation_dimension, 10.0,
                        ranges::kGenerationLimit))
        lower_pending_stage(pending, kWorldRowsStage);
    {
        // Drawn below the row it describes, so it already uses the limit as edited in this frame.
        const std::string readout =
            generation_limit_readout_text(app.world_width, app.world_height, app.max_generation_dimension);
        wrapped_readout(readout);
        gui::probe_last_widget("Generation limit read-out");
    }

    // This row has a stage constant of its own because the sea level matters from land value
    // onward, and the plates need not be made again.
    if (f32_setting_row("Water level", kWaterLevelHelp, app.water_level_threshold, 0.005, ranges::kWaterLevel))
        lower_pending_stage(pending, kWaterLevelStage);
}

// Returns true just in the frame of the click, which the caller turns into generate_up_to. The
// checkbox does no more than flip the switch in `app`.
bool live_update_row(WorldToolApp& app, gui::Frame& frame) {
    ImGui::Checkbox("Live update", &app.live_update);
    gui::probe_last_widget("Live update");
    same_line_wrapping(button_width("Generate all"));
    const bool clicked = ImGui::Button("Generate all");
    gui::probe_last_widget("Generate all");
    if (!clicked) return false;
    // The resources step of invalidation alone, then the whole chain.
    invalidate_from(app, WorldStage::resources);
    ensure_resources(app);
    frame.request_repaint();
    return true;
}

// Whether an empty `pending` means there is nothing to do is left to apply_section_edits; a
// repaint follows when it reports that something was applied.
void invalidate_pending(WorldToolApp& app, gui::Frame& frame, std::optional<WorldStage> pending) {
    if (apply_section_edits(app, pending)) frame.request_repaint();
}

// Both clicks are held until the two buttons and their hover texts are drawn, so a save or reload
// cannot change the layout halfway through the line.
void settings_file_buttons(WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files) {
    const bool save = ImGui::Button("Save as default");
    gui::probe_last_widget("Save as default");
    hover_text(save_hover_text(files).c_str());
    same_line_wrapping(button_width("Reload default"));
    const bool reload = ImGui::Button("Reload default");
    gui::probe_last_widget("Reload default");
    hover_text(reload_hover_text(files).c_str());
    if (save) save_settings_clicked(app, files);
    // The reload runs on a click alone, thanks to the short circuit, and a repaint is requested
    // when it returns true.
    if (reload && reload_settings_clicked(app, files)) frame.request_repaint();
}

}  // namespace

// The order of the blocks matters: status and error are drawn after the file buttons, so a click's
// result is seen in the same frame, and the world edits are applied before the first section
// draws.
SidePanelEvents settings_side_panel(WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files) {
    SidePanelEvents events;
    // Where the panel's lines may reach, for tests of what fits.
    if (const ImGuiWindow* w = ImGui::GetCurrentWindow()) {
        gui::probe_rect("settings:visible", w->InnerRect.Min.x, w->InnerRect.Min.y,
                        w->InnerRect.Max.x - w->WindowPadding.x, w->InnerRect.Max.y);
    }
    heading_label("Vennick");
    ImGui::Separator();
    ImGui::TextUnformatted("Global settings");
    // Starts empty in each frame, so a commit has to be applied before this function returns or it
    // is lost.
    std::optional<WorldStage> pending;
    world_rows(app, frame, pending);
    settings_file_buttons(app, frame, files);

    // A path in an error can be wider than the panel.
    ImGui::PushTextWrapPos(visible_right_edge() - ImGui::GetWindowPos().x);
    if (app.settings_status) ImGui::TextUnformatted(app.settings_status->c_str());
    if (app.settings_error) error_label(app.settings_error->c_str());
    ImGui::PopTextWrapPos();

    if (live_update_row(app, frame)) events.generate_up_to = WorldStage::resources;
    invalidate_pending(app, frame, pending);

    using Body = void (*)(SectionContext&);
    // Indexed in step with settings_sections. Moving an entry in one table without the other would
    // run a body under another section's title and with that section's stage.
    constexpr Body bodies[9] = {tectonic_plates_panel, land_value_panel, elevation_panel,
                                rainfall_panel,        hydrology_panel,  temperature_panel,
                                regions_panel,         biome_panel,      resources_panel};
    for (std::size_t i = 0; i < std::size(settings_sections); ++i) {
        const SectionHeader& section = settings_sections[i];
        ImGui::Separator();
        // Each section gets its own optional, so its commit is applied before the next section
        // draws.
        std::optional<WorldStage> section_pending;
        const bool open = ImGui::CollapsingHeader(section.title);
        // Recorded for closed sections too, which lets a test find a header in order to open it.
        gui::probe_last_widget(std::string("section:") + section.title);
        if (section.description[0] != '\0') hover_text(section.description);
        if (open) {
            // Labels such as "Strength" and "Scale" occur in several sections. Without the title
            // on the id stack ImGui would take them for the same widget.
            ImGui::PushID(section.title);
            SectionContext context{app, frame, section.stage, section_pending, events};
            bodies[i](context);
            ImGui::PopID();
        }
        // Stays outside the `open` branch at no cost, since a closed section leaves its optional
        // empty.
        invalidate_pending(app, frame, section_pending);
    }
    return events;
}

}  // namespace corvale::viewer
