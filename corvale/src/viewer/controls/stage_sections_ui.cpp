// The sections, in panel order:
//   tectonic plates, land value (inland water bar, land mask preview),
//   elevation (curve editor, mountain coast slider), rainfall (wind dial),
//   hydrology (river threshold editor, stream read-out, drainage preview),
//   temperature, regions, biome (colours, shares, rule bounds), resources.
#include "corvale/src/viewer/controls/stage_sections_ui.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <imgui.h>

#include "corvale/src/viewer/controls/editor_logic.hpp"
#include "corvale/src/viewer/controls/ranged_rows.hpp"
#include "corvale/src/viewer/controls/section_editors_ui.hpp"
#include "corvale/src/viewer/controls/section_previews.hpp"
#include "corvale/src/viewer/controls/section_rules.hpp"
#include "corvale/src/viewer/controls/setting_rows.hpp"
#include "corvale/src/viewer/controls/world_rows_logic.hpp"
#include "corvale/src/viewer/mod/view_caches.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "gui/ui_style.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

namespace ranges = setting_range;

// Starts the row on the current line when it still fits there.
void next(const char* label) {
    // The width is that of the label, the spacing and a number field, which is what a plain row
    // takes up. Call it just before the row and with the same label, or the line break is decided
    // for the wrong width.
    const ImGuiStyle& style = ImGui::GetStyle();
    same_line_wrapping(ImGui::CalcTextSize(label).x + style.ItemSpacing.x + number_field_width);
}

// The row is drawn while the argument is evaluated, so wrapping it in this call draws it in each
// frame, and the stage is noted only when it reports a commit. Nothing is invalidated yet:
// settings_side_panel does that once the section body has returned.
void lower(SectionContext& s, WorldStage stage, bool committed) {
    if (committed) lower_pending_stage(s.pending, stage);
}

// The caption serves as button text, ImGui id and probe name at once. A click asks for the stage
// here and also leaves it in `events`, because one call does not carry the chain to its end.
void generate_button(SectionContext& s, const char* caption, WorldStage stage) {
    const bool clicked = ImGui::Button(caption);
    gui::probe_last_widget(caption);
    if (!clicked) return;
    generate_stage(s.app, stage);
    s.frame.request_repaint();
    // The window keeps calling the runner until the chain has arrived.
    s.events.generate_up_to = stage;
}

// Returns true in the frame the box is switched. A switch has no drag phase, so callers treat that
// as the commit.
bool checkbox(const char* label, bool& value) {
    const bool switched = ImGui::Checkbox(label, &value);
    gui::probe_last_widget(label);
    return switched;
}

// A label with a hover text.
void label_with_help(const char* text, const char* help) {
    ImGui::TextUnformatted(text);
    hover_text(help);
}

// A range slider over two bounds that are always present.
bool present_range(const char* salt, float& lower_value, float& upper_value, SettingRange limits) {
    // range_slider works on optional bounds, so the two values pass through copies. They are
    // written back in each frame, which lets the settings follow a drag, while the returned flag
    // alone marks the commit. Reading the copies back relies on both still being set after the
    // call.
    std::optional<float> lo = lower_value, hi = upper_value;
    const bool ended = range_slider(salt, lo, hi, static_cast<float>(limits.min), static_cast<float>(limits.max));
    lower_value = *lo;
    upper_value = *hi;
    return ended;
}

constexpr const char* kPlatesWarpHelp =
    "Displaces each pixel's plate assignment with low-frequency noise, bending plate boundaries (and everything "
    "downstream: coastlines, tectonic bands) into organic curves instead of straight Voronoi lines. 0 strength "
    "disables it.";
constexpr const char* kInlandWaterText =
    "An enclosed sea shrunk below the left handle is erased to land; below the right handle it survives as a lake "
    "instead of ocean; past that it stays a genuine inland sea. Both are a fraction of the world scale, the same as "
    "a square that fraction wide holding the pocket's area.";
constexpr const char* kCoastWidthHelp =
    "Width of the taper to sea level at the mask's edge, as a fraction of the world scale. Land stays full strength "
    "through the rest of the mask instead of fading out gradually from the center.";
constexpr const char* kMaskWarpHelp =
    "Bulges the mask's edge in and out by noise instead of tracing a perfect circle/ellipse, so the coastline reads "
    "as organic. Strength is a fraction of the mask's radius; scale is the size of the bulges (as a fraction of the "
    "world scale; larger means fewer, broader bulges).";

}  // namespace

// Like the other panels with a stage, this one edits the settings in place through a reference and
// marks its own stage as the one to restart from. `stage` is dereferenced without a test, so the
// header entry for this body must name one.
void tectonic_plates_panel(SectionContext& s) {
    TectonicPlatesSettings& t = s.app.tectonic_plates.settings;
    const WorldStage k = *s.stage;
    lower(s, k, u32_row("Minimum distance", t.minimal_distance_between_plate_seeds, 1.0, ranges::kPlateSeedDistance));
    next("k (samples per seed for Poisson Disk)");
    lower(s, k, u32_row("k (samples per seed for Poisson Disk)", t.land_gen_poisson_samples_per_seed, 1.0,
                        ranges::kPlateSamplesPerSeed));
    lower(s, k, checkbox("Use seed count as plate count", t.use_seed_count_for_plates));
    // The checkbox above has already been handled, so the number of plates greys out in the frame
    // it is switched. It stays visible, and its value is kept for when the box is cleared.
    ImGui::BeginDisabled(t.use_seed_count_for_plates);
    lower(s, k, count_row("Number of plates", t.num_plates, ranges::kNumPlates));
    ImGui::EndDisabled();
    // The seed count is a result of the stage, not a setting, so the line appears only while there
    // is an output to count.
    if (t.use_seed_count_for_plates && s.app.tectonic_plates.slot.output) {
        ImGui::TextUnformatted(seed_plates_text(s.app.tectonic_plates.slot.output->plate_centroids.size()).c_str());
    }
    label_with_help("Boundary warp", kPlatesWarpHelp);
    lower(s, k, f64_row("Strength", t.boundary_warp_strength, 0.005, ranges::kPlateWarpStrength));
    next("Scale");
    lower(s, k, f64_row("Scale", t.boundary_warp_scale, 0.005, ranges::kPlateWarpScale));
    lower(s, k, count_row("Octaves", t.boundary_warp_octaves, ranges::kPlateWarpOctaves));
    next("Lacunarity");
    lower(s, k, f64_row("Lacunarity", t.boundary_warp_lacunarity, 0.05, ranges::kPlateWarpLacunarity));
    next("Persistence");
    lower(s, k, f64_row("Persistence", t.boundary_warp_persistence, 0.01, ranges::kPlateWarpPersistence));
    generate_button(s, "Generate tectonic plates", k);
}

// Draws four groups of rows around one lazily built preview. "Strength" appears four times and
// "Scale" twice, so the groups push ids of their own to keep ImGui from mixing them up.
void land_value_panel(SectionContext& s) {
    LandValueSettings& l = s.app.land_value.settings;
    const WorldStage k = *s.stage;
    lower(s, k, f64_row("Continental plate probability", l.continental_plate_probability, 0.01,
                        ranges::kContinentalProbability));
    {
        // Beside the row when it fits, else below it.
        const std::string oceanic = oceanic_text(l.continental_plate_probability);
        // Measured from the finished string, as its width can change with the probability that was
        // just edited above.
        same_line_wrapping(ImGui::CalcTextSize(oceanic.c_str()).x);
        ImGui::TextUnformatted(oceanic.c_str());
    }
    next("Strength");
    lower(s, k, f64_row("Strength", l.plate_strength, 0.05, ranges::kPlateStrength));
    lower(s, k, f64_row("Boundary falloff", l.boundary_falloff, 0.001, ranges::kBoundaryFalloff));

    ImGui::TextUnformatted("Inland water (drag the handles)");
    // The font scale belongs to the whole window. Without setting it back to 1.0 after the
    // paragraph, the rows that follow would be drawn small as well.
    ImGui::SetWindowFontScale(0.85f);
    weak_paragraph(kInlandWaterText);
    ImGui::SetWindowFontScale(1.0f);
    // One bar edits both spans and gives one result, so moving either handle marks the stage.
    lower(s, k, inland_water_bar(l.inland_sea_max_span, l.inland_lake_max_span));

    LandMask& m = l.land_mask;
    ImGui::PushID("land_mask");
    ImGui::TextUnformatted("Land mask");
    lower(s, k, checkbox("Remove continents outside the circle", m.enabled));
    lower(s, k, checkbox("Allow poles in the circle mask", m.allow_poles));
    // Begins after the two checkboxes, which leaves them usable while the mask is off; otherwise
    // there would be no way to switch it on again here. The matching EndDisabled comes before the
    // noise rows, which do not depend on the mask.
    ImGui::BeginDisabled(!m.enabled);
    lower(s, k, f64_row("Strength", m.strength, 0.05, ranges::kMaskStrength));
    next("Radius");
    lower(s, k, f64_row("Radius", m.radius, 0.01, ranges::kMaskRadius));
    next("Pole stretch");
    lower(s, k, f64_row("Pole stretch", m.pole_stretch, 0.05, ranges::kMaskPoleStretch));
    next("Coast width");
    lower(s, k, f64_setting_row("Coast width", kCoastWidthHelp, m.coast_width, ranges::kMaskCoastWidth));
    label_with_help("Boundary warp", kMaskWarpHelp);
    // A second id level inside "land_mask", since the mask has a "Strength" row of its own just
    // above.
    ImGui::PushID("warp");
    lower(s, k, f64_row("Strength", m.warp_strength, 0.01, ranges::kMaskWarpStrength));
    next("Scale");
    lower(s, k, f64_row("Scale", m.warp_scale, 1.0, ranges::kMaskWarpScale));
    ImGui::PopID();
    ImGui::EndDisabled();
    ImGui::PopID();

    // Built from this frame's settings; a commit above drops it again below.
    TextureHandle& preview = s.app.land_value.land_mask_preview;
    // An empty handle is the only sign that the picture is out of date. While a drag is not yet
    // committed the old one therefore stays on show, and whatever changes the settings, the seed
    // or the world size has to clear the handle.
    if (!preview) {
        const PreviewImage image = land_mask_preview(l, s.app.seed, s.app.world_width, s.app.world_height);
        preview = rgba_to_texture(s.frame.textures(), "land-mask-preview", image.width, image.height, image.rgba);
    }
    // The largest float as width limit means no limit, unlike the drainage preview in
    // hydrology_panel, which is held to 320 points.
    preview_image(preview, std::numeric_limits<float>::max());
    gui::probe_last_widget("land-mask-preview");

    // Keeps this group's "Strength" apart from the plate strength drawn at the section's own id
    // level.
    ImGui::PushID("noise");
    ImGui::TextUnformatted("Noise settings");
    lower(s, k, f64_row("Lacunarity", l.noise.lacunarity, 0.01, ranges::kNoiseLacunarity));
    next("Persistence");
    lower(s, k, f64_row("Persistence", l.noise.persistence, 0.01, ranges::kNoisePersistence));
    lower(s, k, count_row("Octaves", l.noise.octaves, ranges::kNoiseOctaves));
    next("Scale");
    lower(s, k, f64_row("Scale", l.noise.scale, 0.01, ranges::kNoiseScale));
    next("Strength");
    lower(s, k, f64_row("Strength", l.noise_strength, 0.05, ranges::kNoiseStrength));
    ImGui::PopID();
    generate_button(s, "Generate land values", k);
}

// Most rows here differ only in label, field, range and speed, so they come from a local table and
// are drawn in its order. A new plain setting needs one more line there.
void elevation_panel(SectionContext& s) {
    ElevationSettings& e = s.app.elevation.settings;
    const WorldStage k = *s.stage;
    const struct {
        const char* label;
        // A reference into the settings, so drawing the row edits the setting itself and not a
        // copy. The table is rebuilt in each frame and must not outlive this function.
        float& field;
        SettingRange range;
        // Chosen to suit the size of the value: the beach height moves in steps of 0.0001, the
        // mountain height in steps of 0.1.
        double speed;
    } rows[] = {
        {"Plate vectors max speed", e.plate_vectors_max_speed, ranges::kPlateSpeed, 0.01},
        {"Elapsed time factor", e.elapsed_time_factor, ranges::kElevationTimeFactor, 0.01},
        {"Boundary divergence threshold", e.boundary_divergence_threshold, ranges::kDivergenceThreshold, 0.01},
        {"Falloff radius", e.falloff_radius, ranges::kFalloffRadius, 0.001},
        {"Plains smoothing radius", e.plains_smoothing_radius, ranges::kPlainsSmoothingRadius, 0.001},
        {"Beach height", e.beach_height, ranges::kBeachHeight, 0.0001},
        {"Coastal plain height", e.plain_height, ranges::kPlainHeight, 0.01},
        {"Rolling relief strength", e.rolling_relief_strength, ranges::kRollingRelief, 0.001},
        {"Mountain ridge strength", e.ridge_relief_strength, ranges::kRidgeRelief, 0.01},
        {"Mountain height", e.mountain_height, ranges::kMountainHeight, 0.1},
        {"Ocean depth", e.ocean_depth, ranges::kOceanDepth, 0.01},
    };
    // `row` is const, yet the edit goes through, because const does not extend to what a reference
    // member refers to. The table holds range before speed, while f32_row takes the speed first.
    for (const auto& row : rows) lower(s, k, f32_row(row.label, row.field, row.speed, row.range.min, row.range.max));

    ImGui::TextUnformatted("Elevation curve (drag the handles)");
    // Both control points are edited by one widget and share one commit.
    lower(s, k, curve_editor(e.curve_p1, e.curve_p2));
    label_with_help("Mountain uplift distance from coast",
                    "Collision-belt uplift ramps in between these two distances from the coast, reaching full "
                    "strength at the right handle. Keeps mountains off a young, low-lying coastline.");
    // The slider has no visible label, so the string serves as its id.
    lower(s, k, present_range("mountain_coast", e.mountain_coast_start, e.mountain_coast_full, ranges::kMountainCoast));
    generate_button(s, "Generate elevation", k);
}

void rainfall_panel(SectionContext& s) {
    RainfallSettings& r = s.app.rainfall.settings;
    const WorldStage k = *s.stage;
    ImGui::TextUnformatted("Wind (drag the dial)");
    // The dial and the row beside it edit the same spread. A drag on the dial shows in the row at
    // once; an edit in the row reaches the dial in the next frame, because the dial is drawn
    // first.
    lower(s, k, wind_dial(r.wind_direction_degrees, r.wind_spread_degrees));
    ImGui::SameLine();
    // The group makes the row one item for the layout, so it stays to the right of the dial as a
    // block.
    ImGui::BeginGroup();
    lower(s, k, f32_setting_row("Spread (degrees blended around the heading)", "Shaded as the wedge on the dial.",
                                r.wind_spread_degrees, 1.0, ranges::kWindSpread));
    ImGui::EndGroup();

    lower(s, k, f32_row("Ocean moisture gain", r.ocean_moisture_gain, 0.01, ranges::kOceanMoistureGain));
    // Stays editable whatever the scale height below is set to; the label alone says when it
    // counts.
    lower(s, k, f32_row("Orographic rainout (legacy, used when scale height is 0)", r.orographic_rainout, 0.05,
                        ranges::kOrographicRainout));
    lower(s, k, f32_setting_row("Saturation scale height",
                                "Elevation over which the air's capacity to hold water falls by a factor of e. "
                                "Lower makes high ground wetter and rain shadows harsher. 0 reverts to the legacy "
                                "gradient-driven rainout.",
                                r.saturation_scale_height, 0.01, ranges::kSaturationScaleHeight));
    lower(s, k, f32_row("Condensation efficiency", r.condensation_efficiency, 0.01, ranges::kCondensationEfficiency));
    lower(s, k, f32_setting_row("Land evapotranspiration (per world length)",
                                "How fast the land returns water to the air. Raise it to keep continental interiors "
                                "from drying out past the first range.",
                                r.land_evapotranspiration, 0.1, ranges::kLandEvapotranspiration));
    lower(s, k, f32_row("Evaporation decay (fraction lost crossing the whole world)", r.evaporation_decay, 0.01,
                        ranges::kEvaporationDecay));
    lower(s, k,
          f32_row("Convective rain rate (per world length)", r.baseline_rain_fraction, 0.1, ranges::kConvectiveRain));
    // The field is an integer while the drag speed is 0.05, so a band count takes a longer drag to
    // change than a field with speed 1.0.
    lower(s, k, u32_row("Circulation bands (latitude belts; 0 = one global wind)", r.circulation_bands, 0.05,
                        ranges::kCirculationBands));
    lower(s, k,
          f32_row("Circulation band sharpness", r.circulation_band_sharpness, 0.05, ranges::kCirculationSharpness));
    lower(s, k, checkbox("Normalize land moisture to [0, 1]", r.normalize_land_rainfall));
    generate_button(s, "Generate moisture", k);
}

// The rows fall into flow, river threshold, hydraulic and thermal erosion and droplets, all in one
// settings object and all restarting the same stage. Below the button comes a preview that needs
// the results of two stages.
void hydrology_panel(SectionContext& s) {
    HydrologySettings& h = s.app.hydrology.settings;
    DropletErosionSettings& d = h.droplet;
    const WorldStage k = *s.stage;
    ImGui::TextUnformatted("Flow");
    lower(s, k, f32_row("Base flow (drainage area vs. moisture)", h.base_flow, 0.01, ranges::kBaseFlow));
    lower(s, k, f64_row("River density (fraction of land)", h.river_land_fraction, 0.001, ranges::kRiverLandFraction));
    lower(s, k, f32_setting_row("Land elevation floor",
                                "Lowest elevation erosion may leave a land cell at. Keeps the land mask and the "
                                "elevation datum from disagreeing, which otherwise leaves coastal land carved below "
                                "sea level.",
                                h.land_elevation_floor, 0.0001, ranges::kLandElevationFloor));
    lower(s, k, f32_row("Minimum lake depth", h.lake_epsilon, 0.0001, ranges::kLakeEpsilon));
    lower(s, k, u32_row("Minimum lake size (pixels)", h.min_lake_size, 1.0, ranges::kMinLakeSize));
    lower(s, k, u32_setting_row("Lake shoreline rim width (cells)",
                                "How far a lake's shallow shoreline is allowed to extend from a spot deep and wide "
                                "enough to seed it. Keeps a river valley's own numerical noise from stringing a chain "
                                "of shallow ripples into one lake reaching for hundreds of cells the moment a single "
                                "real pond sits along it.",
                                h.lake_rim_width, 1.0, ranges::kLakeRimWidth));
    lower(s, k, f32_setting_row("Inland lake carve depth",
                                "How far below its raised neighbors an enclosed sea pocket kept on as a lake (see the "
                                "land value tab) is sunk before the final depression fill, so it reads as a real basin "
                                "instead of whatever unrelated elevation happened to land there. Not the lake's "
                                "eventual depth: the fill floods it back up to its own local rim afterward.",
                                h.inland_lake_depth, 0.001, ranges::kInlandLakeDepth));
    label_with_help("River threshold vs. slope",
                    "How much catchment a channel needs to read as a river, at the flat and steep ends of the terrain "
                    "it crosses; land in between interpolates along the line. A lower steep-end value promotes "
                    "hillside rills with almost no catchment into rivers, combing mountain flanks instead of leaving "
                    "a network — drag it below the flat end deliberately if that's the look you want.");
    // The flat and the steep multiplier are set in one editor and commit together.
    lower(s, k, river_threshold_editor(h.flat_river_threshold_multiplier, h.steep_river_threshold_multiplier));

    ImGui::TextUnformatted("Hydraulic erosion");
    lower(s, k, f32_row("Strength (k)", h.hydraulic_erosion_strength, 0.001, ranges::kHydraulicStrength));
    next("Area exponent (m)");
    // Both exponents use the same range constant, so changing it moves the limits of the area and
    // the slope exponent alike.
    lower(s, k, f32_row("Area exponent (m)", h.hydraulic_erosion_area_exponent, 0.01, ranges::kErosionExponent));
    next("Slope exponent (n)");
    lower(s, k, f32_row("Slope exponent (n)", h.hydraulic_erosion_slope_exponent, 0.01, ranges::kErosionExponent));
    ImGui::TextUnformatted("Thermal erosion");
    lower(s, k, f32_row("Talus angle", h.thermal_talus_angle, 0.01, ranges::kTalusAngle));
    next("Strength");
    lower(s, k, f32_row("Strength", h.thermal_erosion_strength, 0.01, ranges::kThermalStrength));
    lower(s, k, u32_row("Erosion iterations", h.erosion_iterations, 1.0, ranges::kErosionIterations));
    lower(s, k, f32_row("Elapsed time factor", h.elapsed_time_factor, 0.01, ranges::kErosionTimeFactor));

    ImGui::TextUnformatted("Droplet erosion (channel detail, lake basins)");
    // Sets the droplet rows apart from the other hydrology rows on the id stack. The lambdas below
    // are meant for use up to the matching PopID.
    ImGui::PushID("droplet");
    // Keeps the first row from joining the heading's line; the rows after it go through next() and
    // continue the line while they fit.
    bool first = true;
    // Captures by reference, so `first` keeps its value from call to call.
    const auto f32 = [&](const char* label, float& field, double speed, SettingRange range) {
        if (!first) next(label);
        first = false;
        lower(s, k, f32_row(label, field, speed, range.min, range.max));
    };
    // Does not look at `first`, so the opening row of the group has to be an f32 one. As written,
    // "Droplets per cell" takes that part.
    const auto u32 = [&](const char* label, const char* help, std::uint32_t& field, double speed,
                         SettingRange range) {
        next(label);
        // A null help text picks the plain row without a hover text, as for "Erosion radius" and
        // "Maximum lifetime".
        lower(s, k, help ? u32_setting_row(label, help, field, speed, range.min, range.max)
                         : u32_row(label, field, speed, range.min, range.max));
    };
    f32("Droplets per cell", d.droplets_per_cell, 0.05, ranges::kDropletsPerCell);
    f32("Inertia", d.inertia, 0.01, ranges::kDropletInertia);
    f32("Capacity", d.capacity, 0.1, ranges::kDropletCapacity);
    f32("Minimum capacity", d.min_capacity, 0.0001, ranges::kDropletMinCapacity);
    f32("Deposition rate", d.deposition_rate, 0.01, ranges::kDropletDepositionRate);
    f32("Erosion rate", d.erosion_rate, 0.01, ranges::kDropletErosionRate);
    u32("Erosion radius", nullptr, d.erosion_radius, 1.0, ranges::kDropletErosionRadius);
    f32("Gravity", d.gravity, 0.1, ranges::kDropletGravity);
    f32("Evaporation", d.evaporation, 0.005, ranges::kDropletEvaporation);
    u32("Maximum lifetime", nullptr, d.max_lifetime, 1.0, ranges::kDropletLifetime);
    f32("Initial speed", d.initial_speed, 0.05, ranges::kDropletInitialSpeed);
    f32("Initial water", d.initial_water, 0.05, ranges::kDropletInitialWater);
    u32("Feedback passes",
        "Sequential rounds the droplet budget is split into. Streams within a round only see each other's carving "
        "once it ends, so more rounds means more feedback at no extra droplets.",
        d.feedback_passes, 1.0, ranges::kFeedbackPasses);
    u32("Concurrent streams",
        "Droplet streams run in parallel within a round. A setting rather than the core count, so a seed makes the "
        "same world on every machine.\n\nCapped by the surface budget below: if that cap bites, fewer streams run "
        "than asked for and the terrain changes with it.",
        d.concurrent_streams, 1.0, ranges::kConcurrentStreams);
    // By the formula in this hover text, 8 streams over a 2000 x 2000 raster take 8 x 16,000,000 =
    // 128,000,000 bytes, or about 122 MiB.
    u32("Surface budget (MiB)",
        "Ceiling on the private surface copies one round may hold. Each stream keeps a full copy of the raster, so "
        "this is what decides how many streams actually run.\n\nSize it past the resolutions you use (streams x "
        "width x height x 4 bytes) or it silently costs both speed and the stream count the terrain was tuned for. "
        "Lower it only to bound memory.",
        d.surface_memory_budget_mb, 64.0, ranges::kSurfaceBudget);
    ImGui::PopID();
    // Drawn after the rows, so it follows an edit of the budget or the stream count in the same
    // frame. World size and generation limit are passed in too, because the memory a stream takes
    // depends on the raster. The temporary string lives until the call ends, which is long enough
    // for c_str().
    ImGui::TextUnformatted(droplet_streams_text(s.app.world_width, s.app.world_height,
                                                s.app.max_generation_dimension, d.surface_memory_budget_mb,
                                                d.concurrent_streams)
                               .c_str());
    gui::probe_last_widget("droplet streams");
    generate_button(s, "Generate hydrology", k);

    ImGui::TextUnformatted("Drainage network (rivers + lakes)");
    TextureHandle& preview = s.app.hydrology.river_network_preview;
    // Built once, when there is no picture and both stages have an output; until then just the
    // heading shows. The water level goes into the picture as well, so the handle has to be
    // cleared when that changes, not only when hydrology runs again.
    if (!preview && s.app.land_value.slot.output && s.app.hydrology.slot.output) {
        const PreviewImage image = drainage_network_preview(*s.app.land_value.slot.output,
                                                            *s.app.hydrology.slot.output, s.app.water_level_threshold);
        preview = rgba_to_texture(s.frame.textures(), "hydrology-river-network-preview", image.width, image.height,
                                  image.rgba);
    }
    // Tested apart from the build step, so a picture made earlier is drawn even if an output is
    // absent by now. A column 250 points wide gives a limit of 250, one of 600 gives 320, and one
    // with no room left gives 1, which keeps the limit above zero.
    if (preview) {
        // Fitted to the column when it is narrower than 320 points.
        preview_image(preview, std::min(320.0f, std::max(ImGui::GetContentRegionAvail().x, 1.0f)));
        gui::probe_last_widget("hydrology-river-network-preview");
    }
}

void temperature_panel(SectionContext& s) {
    TemperatureSettings& t = s.app.temperature.settings;
    const WorldStage k = *s.stage;
    label_with_help("Climate range (pole → equator)",
                    "The slice of the climate spectrum this world occupies. The full 0-1 span puts icecap and jungle "
                    "512 km apart at the default cell size; narrow the band for a world that is all temperate. Equal "
                    "handles remove the latitude gradient entirely.");
    // Minimum and maximum are separate settings shown as one slider, and a commit on either handle
    // restarts the temperature stage.
    lower(s, k, present_range("climate_range", t.climate_minimum, t.climate_maximum, ranges::kClimate));
    lower(s, k, f32_row("Elevation strength", t.elevation_strength, 0.01, ranges::kElevationStrength));
    generate_button(s, "Generate temperature", k);
}

// Two groups of weights: the first shapes how densely seeds are placed, the second how costly it
// is for a region to spread.
void regions_panel(SectionContext& s) {
    RegionsSettings& r = s.app.regions.settings;
    const WorldStage k = *s.stage;
    ImGui::TextUnformatted("Seed spacing");
    lower(s, k, u32_row("Base spacing", r.minimal_distance_between_region_seeds, 1.0, ranges::kRegionSeedDistance));
    next("k (Poisson disk samples)");
    lower(s, k, u32_row("k (Poisson disk samples)", r.region_gen_poisson_samples_per_seed, 1.0,
                        ranges::kRegionSamplesPerSeed));
    lower(s, k, f32_setting_row("Density strength",
                                "How much rugged terrain and rivers tighten local seed spacing; 0 keeps it uniform.",
                                r.density_strength, 0.05, ranges::kDensityStrength));
    next("Rugosity weight");
    // Rugosity and river weight share one range constant, and the weights for elevation, slope,
    // cold and river below share another.
    lower(s, k, f32_row("Rugosity weight", r.rugosity_weight, 0.05, ranges::kDensityWeight));
    next("River weight");
    lower(s, k, f32_row("River weight", r.river_density_weight, 0.05, ranges::kDensityWeight));
    // "River weight" is the label of two different settings, one for seed density and one for
    // travel cost. This id keeps them apart.
    ImGui::PushID("travel_cost");
    ImGui::TextUnformatted("Travel cost");
    lower(s, k, f32_row("Elevation weight", r.elevation_cost_weight, 0.05, ranges::kCostWeight));
    next("Slope weight");
    lower(s, k, f32_row("Slope weight", r.slope_cost_weight, 0.05, ranges::kCostWeight));
    lower(s, k, f32_row("Cold weight", r.temperature_cost_weight, 0.02, ranges::kCostWeight));
    next("Cold threshold");
    lower(s, k, f32_setting_row("Cold threshold",
                                "Temperature below which the cold penalty starts easing in; 0 disables it.",
                                r.cold_threshold, 0.01, ranges::kColdThreshold));
    lower(s, k, f32_row("River weight", r.river_cost_weight, 0.05, ranges::kCostWeight));
    next("Water multiplier");
    lower(s, k, f32_setting_row("Water multiplier",
                                "How much more expensive ocean and lake cells are to cross than flat land.",
                                r.water_cost_multiplier, 0.5, ranges::kWaterCostMultiplier));
    ImGui::PopID();
    generate_button(s, "Generate regions", k);
}

// The one panel that uses neither `stage` nor `pending`. Its edits go to biome_settings_committed
// instead, with false for the humidity terms and true for the colours and rule bounds, so
// settings_side_panel finds nothing pending after it.
void biome_panel(SectionContext& s) {
    BiomeSettings& b = s.app.biome_settings;
    ImGui::TextUnformatted("Soil humidity");
    bool committed = false;
    // `|=` does not short-circuit, so each row is drawn even after an earlier one has committed.
    // Written with `||`, the rows after the first commit would vanish for a frame.
    committed |= f32_setting_row("Aridity base",
                                 "Evaporative demand before temperature is counted. Keeps freezing ground from reading "
                                 "as perfectly wet.",
                                 b.aridity_base, 0.01, ranges::kHumidityTerm);
    committed |= f32_setting_row("Aridity temperature weight",
                                 "How much hotter ground dries out. This is what makes humidity different from "
                                 "rainfall: equal rain leaves a cold cell boggy and a hot one arid.",
                                 b.aridity_temperature_weight, 0.01, ranges::kHumidityTerm);
    committed |= f32_row("River humidity bonus", b.river_humidity_bonus, 0.01, ranges::kHumidityTerm);
    committed |= f32_row("Lake humidity bonus", b.lake_humidity_bonus, 0.01, ranges::kHumidityTerm);
    // Checked once after the four rows, so more than one commit in a frame still leads to a single
    // call.
    if (committed) {
        biome_settings_committed(s.app, false);
        s.frame.request_repaint();
    }

    ImGui::Separator();
    label_with_help("Biomes",
                    "In priority order: classification tries each rule top to bottom and the first fully-satisfied "
                    "one wins, so a biome's row here is its priority. Add, remove or reorder biomes by editing "
                    "data/corvale/default_settings.json directly — this panel only tunes the bounds an existing biome "
                    "already has.");
    const auto& counts = s.app.biome_cache.biome_cell_counts;
    // No counts means the biome map has not been counted, so a hint takes the place of the bars;
    // the rest of the editor works without them.
    if (!counts) {
        weak_paragraph("Open the Biome tab once to see live shares below.");
        gui::probe_last_widget("biome_shares_hint");
    }
    bool changed = false;
    // The index does double duty: it names the biome and finds its count, so both lists must be in
    // the same order.
    for (std::size_t i = 0; i < b.defs.size(); ++i) {
        BiomeDef& def = b.defs[i];
        // The colour button has the same "##colour" id for each biome, so the biome's own id is
        // needed to tell the buttons apart.
        ImGui::PushID(def.id.c_str());
        const std::string id = "##colour";
        if (color_button(id.c_str(), def.color)) changed = true;
        gui::probe_last_widget("biome colour:" + def.id);
        ImGui::SameLine();
        ImGui::TextUnformatted(def.id.c_str());
        if (counts) {
            // A share can be absent even when there are counts, in which case the row simply has
            // no bar. The bar takes its colour after the button has run, so a new colour shows at
            // once.
            if (const auto share = biome_share(*counts, i)) {
                ImGui::SameLine();
                share_bar(*share, def.color, "share:" + def.id);
            }
        }
        ImGui::Indent();
        // Reports an edit through `changed`, the same flag the colour button sets.
        biome_rule_bounds_editor(def, changed);
        ImGui::Unindent();
        ImGui::PopID();
    }
    // Waits until the loop is done, so the settings are not handed on while a reference into
    // `defs` is in use, and edits to several biomes give one call.
    if (changed) {
        biome_settings_committed(s.app, true);
        s.frame.request_repaint();
    }
}

// One row for the stage as a whole, then a collapsible block per resource. Colour, frequency,
// richness and cluster scale all restart the resources stage.
void resources_panel(SectionContext& s) {
    ResourceSettings& r = s.app.resources.settings;
    const WorldStage k = *s.stage;
    lower(s, k, f32_setting_row("Tectonic belt width",
                                "Width, at the 1000-cell reference scale, assigned to convergent, divergent and "
                                "transform geological belts.",
                                r.tectonic_margin_width, 1.0, ranges::kTectonicMarginWidth));
    weak_label_owned(resource_summary_text(r.placement_profiles.size(), r.resources.size()));
    for (ResourceDef& def : r.resources) {
        // ImGui takes the id from "###" onward and shows only what comes before it. Two resources
        // with the same name therefore stay separate, and a renamed one keeps its open state as
        // long as its id is unchanged.
        const std::string header = def.name + "###resource-settings-" + def.id;
        // Leaves before PushID, so a closed block has nothing to pop.
        if (!ImGui::CollapsingHeader(header.c_str())) continue;
        ImGui::PushID(def.id.c_str());
        // Starts the flag that the rows below add to with `|=`, so all of them are drawn whatever
        // this button returns.
        bool changed = color_button("##colour", def.color);
        ImGui::SameLine();
        // Needs its PopFont right after the id, or the rows below would be drawn in the monospace
        // font too.
        ImGui::PushFont(gui::monospace_font(gui::kBodyFontSize));
        ImGui::TextUnformatted(def.id.c_str());
        ImGui::PopFont();
        // Small print for the profile list, set back to 1.0 before the number rows.
        ImGui::SetWindowFontScale(0.85f);
        ImGui::TextUnformatted(resource_profiles_text(def.placement).c_str());
        ImGui::SetWindowFontScale(1.0f);
        changed |= f32_row("Frequency", def.frequency, 0.01, ranges::kResourceFrequency);
        changed |= f32_row("Richness", def.richness, 0.05, ranges::kResourceRichness);
        changed |= f64_row("Cluster scale", def.noise.scale, 1.0, ranges::kResourceClusterScale);
        ImGui::PopID();
        // Called once per open resource. Several changes in a frame name the same stage, so they
        // end in one invalidation after the body returns.
        lower(s, k, changed);
    }
    generate_button(s, "Generate resources", k);
}

}  // namespace corvale::viewer
