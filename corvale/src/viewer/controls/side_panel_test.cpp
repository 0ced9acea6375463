// The side panel drawn headless: sections opened by clicking their headers.
#include "corvale/src/viewer/controls/side_panel.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <imgui.h>

#include "corvale/src/viewer/step/texture_upload.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"
#include "gui/headless.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {
namespace {

// Runs the real panel through the headless GUI and finds widgets by the names the panel gives to
// the probe. A test draws one frame first, because click() needs the rectangles of an earlier
// frame. GoogleTest builds a new fixture for each test, so no section stays open from one to the
// next.
class SidePanelTest : public ::testing::Test {
protected:
    // The height leaves room for opened sections, as the mouse can reach a widget only inside the
    // window.
    SidePanelTest() : gui_(ImVec2(400, 4000)) {}
    void SetUp() override { gui::set_widget_probe(&probe_); }
    // The probe is registered by pointer and probe_ belongs to this fixture, so it is taken out
    // before the fixture is destroyed.
    void TearDown() override { gui::set_widget_probe(nullptr); }

    void frame() {
        // Clearing first makes the recorded names those of the latest frame alone; a widget that
        // is gone does not linger in shown().
        probe_.rects.clear();
        gui_.frame([&](gui::Frame& f) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 4000));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            settings_side_panel(app_, f, files_);
            ImGui::End();
        });
    }

    // Move, press and release each need a frame of their own, since ImGui compares the mouse with
    // the frame before and a button fires on release. `at` throws when the widget was not drawn in
    // the last frame. For a rectangle from (10, 20) to (110, 40) the pointer goes to (60, 30).
    void click(const std::string& name) {
        const auto& r = probe_.rects.at(name);
        ImGuiIO& io = gui_.io();
        // The position is worked out before frame() clears the map that `r` points into.
        io.MousePos = ImVec2((r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }

    bool shown(const std::string& name) const { return probe_.rects.count(name) == 1; }

    gui::HeadlessGui gui_;
    gui::WidgetProbe probe_;
    WorldToolApp app_ = testing::small_app();
    // The folder does not exist, so a save must fail.
    SettingsFiles files_{"/nonexistent/default_settings.json", "/nonexistent/resources.json"};
};

TEST_F(SidePanelTest, BiomeSharesAppearOnceTheBiomeMapHasBeenCounted) {
    frame();
    click("section:Biome");
    ASSERT_TRUE(shown("biome colour:deep_ocean"));
    for (const BiomeDef& def : app_.biome_settings.defs) EXPECT_FALSE(shown("share:" + def.id)) << def.id;

    // Fills the cache by hand instead of drawing the map. There must be one count per biome,
    // because the panel matches counts to biomes by index.
    app_.biome_cache.biome_cell_counts = std::vector<std::uint32_t>(app_.biome_settings.defs.size(), 3);
    frame();
    for (const BiomeDef& def : app_.biome_settings.defs) EXPECT_TRUE(shown("share:" + def.id)) << def.id;
    const auto& bar = probe_.rects.at("share:deep_ocean");
    EXPECT_FLOAT_EQ(bar[2] - bar[0], 80.0f);
    EXPECT_FLOAT_EQ(bar[3] - bar[1], 14.0f);
}

TEST_F(SidePanelTest, LandValueSectionBuildsItsMaskPreviewOnceAndEveryEditorIsThere) {
    frame();
    EXPECT_FALSE(app_.land_value.land_mask_preview) << "only an open section builds it";
    click("section:Land value");
    ASSERT_TRUE(app_.land_value.land_mask_preview);
    const gui::Texture t = texture_of(app_.land_value.land_mask_preview);
    EXPECT_EQ(t.width(), 128u);
    EXPECT_EQ(t.height(), 128u);
    // Kept to tell a reused preview from a rebuilt one by comparing handles.
    const TextureHandle first = app_.land_value.land_mask_preview;
    frame();
    EXPECT_EQ(app_.land_value.land_mask_preview, first) << "not rebuilt every frame";
    for (const char* w : {"inland_water_bar", "inland:sea", "inland:lake", "land-mask-preview"}) {
        EXPECT_TRUE(shown(w)) << w;
    }
    const auto& bar = probe_.rects.at("inland_water_bar");
    EXPECT_FLOAT_EQ(bar[2] - bar[0], 320.0f);
    EXPECT_FLOAT_EQ(bar[3] - bar[1], 58.0f);

    // Opening and closing invalidates nothing; the mask switch commits once
    // and the preview is built again from the new settings.
    const auto generation = app_.settings_generation;
    // The first click closes the section and the second opens it again.
    click("section:Land value");
    click("section:Land value");
    EXPECT_EQ(app_.land_value.land_mask_preview, first);
    EXPECT_EQ(app_.settings_generation, generation);
    click("Remove continents outside the circle");
    EXPECT_FALSE(app_.land_value.settings.land_mask.enabled);
    EXPECT_EQ(app_.settings_generation, generation + 1);
    // The section's edits are applied after its body has drawn, so the click ends with the handle
    // empty, and the next frame builds the new picture.
    EXPECT_FALSE(app_.land_value.land_mask_preview) << "dropped by the invalidation";
    frame();
    ASSERT_TRUE(app_.land_value.land_mask_preview);
    EXPECT_NE(app_.land_value.land_mask_preview, first);
}

TEST_F(SidePanelTest, TheDrawnEditorsTakeTheirSizes) {
    frame();
    const struct {
        const char* section;
        const char* editor;
        float w, h;
    } cases[] = {{"Elevation", "curve_editor", 200.0f, 200.0f},
                 {"Rainfall", "wind_dial", 120.0f, 120.0f},
                 {"Hydrology", "river_threshold_editor", 220.0f, 84.0f}};
    for (const auto& c : cases) {
        click(std::string("section:") + c.section);
        ASSERT_TRUE(shown(c.editor)) << c.editor;
        const auto& r = probe_.rects.at(c.editor);
        EXPECT_FLOAT_EQ(r[2] - r[0], c.w) << c.editor;
        EXPECT_FLOAT_EQ(r[3] - r[1], c.h) << c.editor;
        // Closes the section again, so each case starts with the same layout.
        click(std::string("section:") + c.section);
    }
}

TEST_F(SidePanelTest, SaveIntoAMissingFolderShowsTheErrorInsteadOfAStatus) {
    frame();
    click("Save as default");
    // Compares the whole text, so a change in how system errors are worded shows up here.
    EXPECT_EQ(app_.settings_error, "No such file or directory (os error 2)");
    EXPECT_FALSE(app_.settings_status);
}

}  // namespace
}  // namespace corvale::viewer
