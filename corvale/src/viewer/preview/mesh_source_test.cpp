/*
 * Checks when a tab's mesh is rebuilt and when the old one is kept. Small generated worlds supply
 * real stage outputs, and the tests then edit settings, drop outputs or change the mesh height and
 * call the rebuild again. Its return value tells whether a new mesh was stored, and the view's key
 * and mesh pointer confirm it.
 */
#include "corvale/src/viewer/preview/mesh_source.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/mod/view_caches.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

// Drives the stages up to temperature until the biome mesh has all it needs, so that each test can
// build a mesh at once.
WorldToolApp biome_ready_app() {
    WorldToolApp app = testing::small_app(64, 64, 64, 3);
    EXPECT_TRUE(testing::drive_until(app, [&] { return mesh_inputs_present(app, Tab::Biome); },
                                     [&] { ensure_temperature(app); }));
    return app;
}

TEST(MeshSource, KeyOptionsPerTab) {
    WorldToolApp app;
    app.hydrology.show_rivers = true;
    app.regions.show_delaunay = true;
    app.regions.show_travel_cost = true;
    app.biome_cache.show_rivers = false;
    EXPECT_EQ(tab_mesh_options(app, Tab::Elevation), 0u);
    EXPECT_EQ(tab_mesh_options(app, Tab::Hydrology), 1u);
    // Delaunay counts 1 and travel cost 4, with Voronoi off, hence 5. The options can be read with
    // no outputs present, while the key cannot.
    EXPECT_EQ(tab_mesh_options(app, Tab::Regions), 5u);
    EXPECT_EQ(tab_mesh_options(app, Tab::Biome), 0u);
    EXPECT_FALSE(tab_mesh_key(app, Tab::Elevation)) << "no inputs yet";
}

TEST(MeshSource, BiomeEditsRebuildTheBiomeMesh) {
    WorldToolApp app = biome_ready_app();
    auto view = new_mesh3d_view();
    ASSERT_TRUE(rebuild_tab_mesh(app, *view, Tab::Biome));
    // Holding the shared pointer keeps the first mesh alive, so a new mesh cannot get the same
    // address and the comparison below is sound.
    const auto first = view->terrain_mesh;
    ASSERT_TRUE(view->camera);
    EXPECT_FALSE(rebuild_tab_mesh(app, *view, Tab::Biome)) << "same key, same mesh";

    // Recolour every biome: no stage runs again, so the stage timings are
    // unchanged; the edit itself advances the key.
    for (BiomeDef& d : app.biome_settings.defs) d.color = {1, 2, 3};
    biome_settings_committed(app, true);
    ASSERT_TRUE(rebuild_tab_mesh(app, *view, Tab::Biome));
    EXPECT_NE(view->terrain_mesh, first);
    std::size_t recoloured = 0;
    // Mesh colours are floats from 0 to 1, so the byte colour {1, 2, 3} is looked for as each byte
    // divided by 255.
    for (const auto& c : view->terrain_mesh->colors) recoloured += c == std::array<float, 3>{1 / 255.0f, 2 / 255.0f, 3 / 255.0f};
    // More than half is enough, since parts of the map such as rivers may carry other colours.
    EXPECT_GT(recoloured, view->terrain_mesh->colors.size() / 2);
}

TEST(MeshSource, ARerunRebuildsWhateverItsDuration) {
    WorldToolApp app = biome_ready_app();
    auto view = new_mesh3d_view();
    ASSERT_TRUE(rebuild_tab_mesh(app, *view, Tab::Temperature));
    const MeshKey before = *view->mesh_key;
    // The duration is saved to be put back after the second run, which shows that the key does not
    // rest on timings.
    const auto elapsed = app.temperature.slot.elapsed;
    // Dropping the output leaves no key for the tab, so the rebuild returns false and does not
    // touch the view.
    invalidate_from(app, WorldStage::temperature);
    EXPECT_FALSE(rebuild_tab_mesh(app, *view, Tab::Temperature)) << "inputs missing: the last mesh stays";
    EXPECT_TRUE(view->terrain_mesh);
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.temperature.slot.output.has_value(); },
                                     [&] { ensure_temperature(app); }));
    app.temperature.slot.elapsed = elapsed;  // a run that took exactly as long
    ASSERT_TRUE(rebuild_tab_mesh(app, *view, Tab::Temperature));
    EXPECT_NE(view->mesh_key->stamp, before.stamp);

    // A new height alone changes the key, with no stage run in between.
    app.temperature.mesh_height = 0.2;
    EXPECT_TRUE(rebuild_tab_mesh(app, *view, Tab::Temperature));
    EXPECT_EQ(view->mesh_key->mesh_height, 0.2);
}

TEST(MeshSource, EveryMeshTabBuilds) {
    WorldToolApp app = testing::small_app(64, 64, 64, 3);
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.regions.slot.output.has_value(); },
                                     [&] { ensure_regions(app); }));
    // Having the regions output means the earlier stages have run too, so one drive serves all six
    // tabs.
    for (Tab tab : {Tab::Elevation, Tab::Rainfall, Tab::Hydrology, Tab::Temperature, Tab::Regions, Tab::Biome}) {
        auto raster = tab_mesh_raster(app, tab);
        ASSERT_TRUE(raster) << tab_id(tab);
        EXPECT_EQ(raster->width * raster->height, 64u * 64u) << tab_id(tab);
    }
    // Resources has no mesh, so its raster fails even in a generated world.
    EXPECT_FALSE(tab_mesh_raster(app, Tab::Resources));
}

}  // namespace
}  // namespace corvale::viewer
