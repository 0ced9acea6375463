// What drawing a tab drives besides its picture.
#include "corvale/src/viewer/preview/layer_view.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"
#include "gui/texture.hpp"

namespace corvale::viewer {
namespace {

// The statistics are checked with the mesh shown and without it, since in mesh mode no new map
// triggers the count.
TEST(LayerView, TheBiomeTabCountsSharesInMeshModeToo) {
    WorldToolApp app = testing::small_app();
    ASSERT_TRUE(testing::generate_everything(app));
    gui::TextureManager textures{gui::headless_texture_backend()};
    for (const bool mesh : {true, false}) {
        // Cleared on each pass, or the counts from the mesh pass would satisfy the check of the
        // flat pass.
        reset_biome_cache(app.biome_cache);
        app.current_tab = Tab::Biome;
        app.biome_cache.show_mesh = mesh;
        drive_shown_layer(app, textures);
        ASSERT_TRUE(app.biome_cache.biome_cell_counts) << "mesh " << mesh;
        // There is one count for each biome definition, whether or not the biome occurs in the
        // world.
        EXPECT_EQ(app.biome_cache.biome_cell_counts->size(), app.biome_settings.defs.size());
    }
    // Another tab leaves the counts to the biome tab.
    reset_biome_cache(app.biome_cache);
    app.current_tab = Tab::Elevation;
    drive_shown_layer(app, textures);
    EXPECT_FALSE(app.biome_cache.biome_cell_counts);
}

}  // namespace
}  // namespace corvale::viewer
