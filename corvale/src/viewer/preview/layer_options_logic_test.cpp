/*
 * Checks the option handlers on a bare application record, with empty GpuTexture objects standing
 * for rendered pictures. A filled slot counts as a cached picture and an empty one as dropped, so
 * each check reads as "gone" or "kept". The biome flags and the resource flags are tested as plain
 * data, and each test goes on from the state its previous step left, so the order of the steps
 * matters.
 */
#include "corvale/src/viewer/preview/layer_options_logic.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/step/gpu_texture.hpp"

namespace corvale::viewer {
namespace {

TextureHandle some_texture() { return std::make_shared<GpuTexture>(); }

TEST(LayerOptions, OptionsDropOnlyTheirOwnTextures) {
    WorldToolApp app;
    app.tectonic_plates.textures = {some_texture(), some_texture(), some_texture(), some_texture()};
    app.elevation.texture = some_texture();
    app.hydrology.texture = some_texture();
    app.regions.texture = some_texture();
    app.resources.texture = some_texture();
    app.biome_cache.texture = some_texture();
    app.biome_cache.rule_regions_texture = some_texture();
    // The counts are filled by hand because they are cached beside the biome map and have to go
    // with it.
    app.biome_cache.biome_cell_counts = std::vector<std::uint32_t>{1, 2};

    elevation_overlays_committed(app);
    EXPECT_FALSE(app.elevation.texture);
    EXPECT_TRUE(app.hydrology.texture);

    plate_distortion_committed(app);
    for (const auto& t : app.tectonic_plates.textures) EXPECT_FALSE(t);

    hydrology_rivers_committed(app);
    EXPECT_FALSE(app.hydrology.texture);
    regions_overlays_committed(app);
    EXPECT_FALSE(app.regions.texture);
    EXPECT_TRUE(app.resources.texture);

    biome_rivers_committed(app);
    EXPECT_FALSE(app.biome_cache.texture);
    EXPECT_FALSE(app.biome_cache.biome_cell_counts);
    // The rule regions picture outlives a change of the rivers option; only the map and its counts
    // are dropped.
    EXPECT_TRUE(app.biome_cache.rule_regions_texture);
    EXPECT_TRUE(app.resources.texture);

    resource_visibility_committed(app);
    EXPECT_FALSE(app.resources.texture);
}

TEST(LayerOptions, BiomeViewsExcludeEachOther) {
    WorldToolApp app;
    BiomeViewRecord& b = app.biome_cache;
    b.show_mesh = true;
    b.show_elevation_profile = true;
    // All three flags are set at once, a state the handlers have to reduce to the one that was
    // committed.
    b.show_classification_plot = true;
    classification_plot_committed(app);
    EXPECT_TRUE(b.show_classification_plot);
    EXPECT_FALSE(b.show_mesh);
    EXPECT_FALSE(b.show_elevation_profile);

    b.show_elevation_profile = true;
    elevation_profile_committed(app);
    EXPECT_FALSE(b.show_classification_plot);

    b.show_classification_plot = false;  // switching a plot off touches nothing else
    classification_plot_committed(app);
    EXPECT_TRUE(b.show_elevation_profile);

    b.show_mesh = true;
    enforce_biome_mesh_exclusive(app);
    EXPECT_FALSE(b.show_elevation_profile);
    EXPECT_FALSE(b.show_classification_plot);
}

TEST(LayerOptions, ResourceVisibility) {
    ResourcesRecord r;
    r.settings.resources.resize(3);
    r.resource_visibility = {false};
    grow_resource_visibility(r);
    EXPECT_EQ(r.resource_visibility, (std::vector<bool>{false, true, true}));
    // With one definition left and three flags, the loop condition 3 < 1 is false at once, so the
    // surplus flags stay.
    r.settings.resources.resize(1);
    grow_resource_visibility(r);
    EXPECT_EQ(r.resource_visibility.size(), 3u) << "never shrinks";

    EXPECT_TRUE(set_all_resource_visibility(r, false));
    EXPECT_EQ(r.resource_visibility, (std::vector<bool>{false, false, false}));
    // The false result is what lets the caller keep the resource texture when nothing changed.
    EXPECT_FALSE(set_all_resource_visibility(r, false)) << "a second Hide all changes nothing";
    EXPECT_TRUE(set_all_resource_visibility(r, true));
}

}  // namespace
}  // namespace corvale::viewer
