/*
 * Checks the flat layer pictures from stage outputs to uploaded textures, using a headless texture
 * backend. The fixture's fill calls fill_layer_texture with an uploader that counts its calls, so
 * tests can tell a cached texture from a new one. Tests first drive the app until the outputs they
 * need exist, then fill a slot and inspect its texture.
 */
#include "corvale/src/viewer/preview/layer_images.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/step/texture_upload.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"
#include "gui/texture.hpp"

namespace corvale::viewer {
namespace {

using testing::drive_until;
using testing::generate_everything;
using testing::small_app;

class LayerImages : public ::testing::Test {
protected:
    bool fill(Tab tab) {
        return fill_layer_texture(app_, tab, [&](const std::string& id, const RgbaImage& image) {
            // Counted inside the uploader, so calls that stop before rendering leave the count
            // unchanged.
            ++uploads_;
            return rgba_to_texture(textures_, id, image.width, image.height, image.pixels);
        });
    }
    // Dereferences the slot, so it must not be used for the upscale tab, which has none.
    gui::Texture shown(Tab tab) { return texture_of(*layer_texture_slot(app_, tab)); }

    // Declared before app_, so it is destroyed after it: the handles held in the app's slots go
    // before the manager that made them.
    gui::TextureManager textures_{gui::headless_texture_backend()};
    WorldToolApp app_ = small_app(96, 96, 96, 7);
    int uploads_ = 0;
};

TEST_F(LayerImages, PlatesTextureIsMadeOncePerOverlayCombination) {
    EXPECT_FALSE(fill(Tab::TectonicPlates)) << "nothing to show before the stage ran";
    ASSERT_TRUE(drive_until(app_, [&] { return app_.tectonic_plates.slot.output.has_value(); }));
    ASSERT_TRUE(fill(Tab::TectonicPlates));
    const gui::Texture first = shown(Tab::TectonicPlates);
    EXPECT_EQ(first.label(), "generated-tectonic-plates-map-0");
    EXPECT_EQ(first.width(), 96u);
    EXPECT_EQ(first.options().magnification, gui::TextureFilter::nearest);
    EXPECT_EQ(first.options().minification, gui::TextureFilter::nearest);
    EXPECT_FALSE(fill(Tab::TectonicPlates)) << "a filled slot is not rendered again";

    // Moves the plate index from 0 to 1, whose slot is still empty, so a second texture is made.
    app_.show_plate_delaunay = true;
    ASSERT_TRUE(fill(Tab::TectonicPlates));
    EXPECT_EQ(shown(Tab::TectonicPlates).label(), "generated-tectonic-plates-map-1");
    app_.show_plate_delaunay = false;
    // Back at index 0 the slot is still full, so nothing is uploaded; the equal serial and the
    // total of two uploads confirm it.
    EXPECT_FALSE(fill(Tab::TectonicPlates));
    EXPECT_EQ(shown(Tab::TectonicPlates).serial(), first.serial()) << "toggling back reuses the first texture";
    EXPECT_EQ(uploads_, 2);
}

TEST_F(LayerImages, MeshOptionHoldsBackTheFlatTexture) {
    app_.current_tab = Tab::Elevation;
    app_.elevation.show_mesh = true;
    ASSERT_TRUE(drive_until(app_, [&] { return app_.elevation.slot.output.has_value(); }));
    // The elevation output exists by now, so only the mesh option can be holding the texture back.
    EXPECT_FALSE(fill(Tab::Elevation));
    EXPECT_FALSE(*layer_texture_slot(app_, Tab::Elevation));
    app_.elevation.show_mesh = false;
    ASSERT_TRUE(fill(Tab::Elevation));
    EXPECT_EQ(shown(Tab::Elevation).label(), "generated-elevation-map");
}

TEST_F(LayerImages, EveryFlatLayerRendersAtItsGridSize) {
    ASSERT_TRUE(generate_everything(app_));
    ASSERT_FALSE(app_.stage_error) << *app_.stage_error;
    // Plates are left out because the first test covers them. Some ids differ from their tab's
    // name, such as moisture for Rainfall.
    const std::vector<std::pair<Tab, const char*>> layers = {
        {Tab::LandValue, "generated-land-value-map"},     {Tab::Elevation, "generated-elevation-map"},
        {Tab::Rainfall, "generated-moisture-map"},        {Tab::Hydrology, "generated-hydrology-map"},
        {Tab::Temperature, "generated-temperature-map"},  {Tab::Regions, "generated-regions-map"},
        {Tab::Biome, "generated-biome-map"},              {Tab::Resources, "generated-resource-map"},
    };
    for (const auto& [tab, id] : layers) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(fill(tab));
        const gui::Texture t = shown(tab);
        EXPECT_EQ(t.label(), id);
        // Every layer is measured against the hydrology grid, so a renderer working at another
        // size would fail here.
        EXPECT_EQ(t.width(), app_.hydrology.slot.output->width);
        EXPECT_EQ(t.height(), app_.hydrology.slot.output->height);
    }
    EXPECT_EQ(layer_texture_slot(app_, Tab::Upscale), nullptr);
    EXPECT_FALSE(fill(Tab::Upscale));

    // Travel-cost heatmap and relief are different pictures of the regions.
    const auto relief = render_layer_image(app_, Tab::Regions);
    // Rendered directly, since the regions slot was filled in the loop above and fill would return
    // false without drawing.
    app_.regions.show_travel_cost = true;
    const auto heat = render_layer_image(app_, Tab::Regions);
    ASSERT_TRUE(relief && heat);
    EXPECT_NE(relief->pixels, heat->pixels);
}

TEST_F(LayerImages, InputsFollowTheTabTable) {
    ASSERT_TRUE(drive_until(app_, [&] { return app_.elevation.slot.output.has_value(); },
                            [&] { ensure_elevation(app_); }));
    EXPECT_TRUE(layer_inputs_present(app_, Tab::TectonicPlates));
    EXPECT_TRUE(layer_inputs_present(app_, Tab::Elevation));
    EXPECT_FALSE(layer_inputs_present(app_, Tab::Rainfall));
    EXPECT_FALSE(layer_inputs_present(app_, Tab::Biome));
    // Removes one input while the elevation output stays, to show that a tab's own output is not
    // enough.
    app_.land_value.slot.output.reset();
    EXPECT_FALSE(layer_inputs_present(app_, Tab::Elevation)) << "the elevation layer also reads the land values";
    // A missing input gives a failed result, not a dereference of an empty output.
    EXPECT_FALSE(render_layer_image(app_, Tab::Elevation));
}

}  // namespace
}  // namespace corvale::viewer
