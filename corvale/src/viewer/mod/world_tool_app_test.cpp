/*
 * Checks the state's construction, the loading of settings and the values derived from world size.
 * The tests build an app from the built-in defaults, change fields or apply edited settings, then
 * compare the result. Construction itself applies settings once, so the generation counts expected
 * here start at 1 and grow by one with each further apply.
 */
#include "corvale/src/viewer/mod/world_tool_app.hpp"

#include <gtest/gtest.h>

#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/settings/default_settings.hpp"

namespace corvale::viewer {
namespace {

// A template because each stage's slot holds a different output type. A fresh slot is pending,
// meaning it waits for a run, and has no worker, timing or output yet.
template <class Slot>
void expect_fresh(const Slot& slot) {
    EXPECT_TRUE(slot.pending);
    EXPECT_FALSE(slot.output.has_value());
    EXPECT_FALSE(slot.elapsed.has_value());
    EXPECT_FALSE(slot.started.has_value());
    EXPECT_FALSE(slot.worker.has_value());
}

TEST(WorldToolApp, FreshStateFromBuiltInDefaults) {
    const WorldToolApp app = new_world_tool_app(std::nullopt);
    const WorldSettings d = load_default_world_settings();
    EXPECT_EQ(app.seed, d.seed);
    EXPECT_EQ(app.zoom, d.zoom);
    // The sizes and the limit are literals, so a change to the built-in document shows up here;
    // the values compared with `d` follow that document.
    EXPECT_EQ(app.world_width, 16000u);
    EXPECT_EQ(app.world_height, 16000u);
    EXPECT_EQ(app.chunk_size, d.chunk_size);
    EXPECT_EQ(app.max_generation_dimension, 1200u);
    EXPECT_EQ(app.water_level_threshold, d.water_level_threshold);
    EXPECT_TRUE(app.square_world);
    EXPECT_EQ(app.tectonic_plates.settings, d.tectonic_plates);
    EXPECT_EQ(app.land_value.settings, d.land_value);
    EXPECT_EQ(app.hydrology.settings, d.hydrology);
    EXPECT_EQ(app.regions.settings, d.regions);
    EXPECT_EQ(app.biome_settings, d.biome);
    EXPECT_EQ(app.resources.settings, d.resources);

    expect_fresh(app.tectonic_plates.slot);
    expect_fresh(app.land_value.slot);
    expect_fresh(app.elevation.slot);
    expect_fresh(app.rainfall.slot);
    expect_fresh(app.hydrology.slot);
    expect_fresh(app.temperature.slot);
    expect_fresh(app.regions.slot);
    expect_fresh(app.resources.slot);
    for (const auto& t : app.tectonic_plates.textures) EXPECT_FALSE(t);
    EXPECT_FALSE(app.land_value.texture || app.elevation.texture || app.biome_cache.texture ||
                 app.biome_cache.rule_regions_texture || app.upscale_texture);

    EXPECT_TRUE(app.live_update);
    EXPECT_EQ(app.current_tab, Tab::TectonicPlates);
    EXPECT_EQ(app.panel_widths, (std::array<float, 3>{320.0f, 180.0f, 190.0f}));
    EXPECT_EQ(app.view_zoom, 1.0f);
    // One invalidation, from the single apply inside new_world_tool_app. It would be 0 had the
    // default document failed to parse.
    EXPECT_EQ(app.settings_generation, 1u);
    EXPECT_FALSE(app.stage_error || app.settings_error || app.export_error || app.export_path || app.settings_status);
    EXPECT_TRUE(app.hydrology.show_rivers);
    EXPECT_TRUE(app.biome_cache.show_rivers);
    EXPECT_FALSE(app.elevation.show_mesh || app.elevation.show_plate_vectors || app.elevation.show_voronoi_boundaries ||
                 app.hydrology.show_mesh || app.regions.show_delaunay || app.regions.show_voronoi ||
                 app.regions.show_travel_cost || app.biome_cache.show_classification_plot ||
                 app.tectonic_plates.show_distortion || app.show_plate_delaunay || app.show_plate_boundaries);
    for (double h : {app.elevation.mesh_height, app.rainfall.mesh_height, app.hydrology.mesh_height,
                     app.temperature.mesh_height, app.regions.mesh_height, app.biome_cache.mesh_height}) {
        EXPECT_EQ(h, 0.08);
    }
    // One flag per resource, all true. The next check makes sure this did not pass merely because
    // both lists were empty.
    EXPECT_EQ(app.resources.resource_visibility, std::vector<bool>(app.resources.settings.resources.size(), true));
    EXPECT_FALSE(app.resources.resource_visibility.empty());
    EXPECT_EQ(app.tectonic_plates.output_seed, 0u);
    EXPECT_EQ(app.tectonic_plates.output_span, 1000.0);
}

// The seed is written after the defaults are applied and causes no second invalidation, so both
// states have the same settings_generation.
TEST(WorldToolApp, SeedReplacesOnlyTheSeed) {
    const WorldToolApp a = new_world_tool_app(std::nullopt);
    const WorldToolApp b = new_world_tool_app(7);
    EXPECT_EQ(b.seed, 7u);
    EXPECT_EQ(b.settings_generation, a.settings_generation);
    EXPECT_EQ(b.world_width, a.world_width);
    EXPECT_EQ(b.zoom, a.zoom);
    EXPECT_EQ(b.land_value.settings, a.land_value.settings);
}

TEST(WorldToolApp, ApplySetsSquareAndResizesVisibility) {
    WorldToolApp app = new_world_tool_app(std::nullopt);
    WorldSettings s = load_default_world_settings();
    s.world_width = 16000;
    s.world_height = 8000;
    s.resources.resources.resize(2);
    // Five false flags differ from the expected result in both length and value, so the check
    // below fails if the list is only resized or only refilled.
    app.resources.resource_visibility.assign(5, false);
    apply_world_settings(app, s);
    EXPECT_FALSE(app.square_world);
    EXPECT_EQ(app.resources.resource_visibility, std::vector<bool>(2, true));
    // Construction counted 1 and this apply adds one.
    EXPECT_EQ(app.settings_generation, 2u);
    s.world_height = 16000;
    apply_world_settings(app, s);
    EXPECT_TRUE(app.square_world);
}

// An apply with unusable biomes is not rolled back: the bad settings are stored, the stages are
// invalidated and the message stays.
TEST(WorldToolApp, InvalidBiomesAreReportedAndStick) {
    WorldToolApp app = new_world_tool_app(std::nullopt);
    WorldSettings bad = load_default_world_settings();
    bad.biome.defs.clear();
    // A leftover error that the invalidation has to clear, which proves that it ran despite the
    // biome failure.
    app.stage_error = "old";
    apply_world_settings(app, bad);
    EXPECT_EQ(app.settings_error, "Invalid biome settings: biome settings must define at least one biome");
    EXPECT_TRUE(app.biome_settings.defs.empty());
    EXPECT_FALSE(app.stage_error.has_value());  // still invalidated
    EXPECT_TRUE(app.tectonic_plates.slot.pending);
    // The renderers fall back to the default biomes.
    const auto table = biome_table_or_default(app);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->defs.size(), default_biome_settings().defs.size());

    // Valid settings replace the biomes but do not clear the earlier message.
    apply_world_settings(app, load_default_world_settings());
    EXPECT_EQ(app.settings_error, "Invalid biome settings: biome settings must define at least one biome");
}

// A zoom of 0 makes the span 0, with which neither the state's biomes nor the default ones
// compile, so the result is null.
TEST(WorldToolApp, NoBiomeTableForAWorldWithoutSpan) {
    WorldToolApp app = new_world_tool_app(std::nullopt);
    app.zoom = 0.0;
    EXPECT_EQ(app_world_span(app), 0.0);
    EXPECT_FALSE(biome_table_or_default(app));
}

// One world size and limit, with the scale and grid size expected from them.
struct ScaleCase {
    std::uint32_t w, h, limit;
    double scale;
    std::uint32_t gw, gh;
};

TEST(WorldToolApp, GenerationScaleAndSpan) {
    // The longer side is brought down to the limit: 1000 x 10 with limit 100 gives scale 0.1 and a
    // 100 x 1 grid. A limit of 0 acts as 1, so 16000 x 16000 becomes a single cell. A world
    // already within its limit, such as 300 x 200 under 512, is not enlarged, and an empty world
    // keeps scale 1.
    const ScaleCase cases[] = {
        {16000, 16000, 1200, 1200.0 / 16000.0, 1200, 1200},
        {16000, 16000, 0, 1.0 / 16000.0, 1, 1},
        {16000, 8000, 16000, 1.0, 16000, 8000},
        {1000, 10, 100, 0.1, 100, 1},
        {300, 200, 512, 1.0, 300, 200},
        {0, 0, 0, 1.0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " limit " << c.limit);
        WorldToolApp app = new_world_tool_app(std::nullopt);
        app.world_width = c.w;
        app.world_height = c.h;
        app.max_generation_dimension = c.limit;
        // Fixes the zoom so that the expected span depends on the scale alone.
        app.zoom = 1.0;
        EXPECT_DOUBLE_EQ(app_generation_scale(app), c.scale);
        EXPECT_DOUBLE_EQ(app_world_span(app), 16000.0 * c.scale);
        const GenerationGrid g = app_generation_grid(app);
        EXPECT_EQ(g.generation_width, c.gw);
        EXPECT_EQ(g.generation_height, c.gh);
    }
    // With nothing overridden, the default zoom, size and limit give 16000 * 0.075 = 1200.
    WorldToolApp app = new_world_tool_app(std::nullopt);
    EXPECT_DOUBLE_EQ(app_world_span(app), 1200.0);
}

}  // namespace
}  // namespace corvale::viewer
