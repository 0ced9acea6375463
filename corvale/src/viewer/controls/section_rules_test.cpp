/*
 * Compares which stage outputs and cached views remain after an edit, a biome commit or a generate
 * request. The tests take a snapshot of the app as a row of flags and match it against an expected
 * row. The apps come from shared test helpers, so each test begins with a known state and changes
 * only what it examines.
 */
#include "corvale/src/viewer/controls/section_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corvale/src/viewer/controls/side_panel.hpp"
#include "corvale/src/viewer/mod/view_caches.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

using testing::finished_app;

// Which outputs an edit left in place.
struct Kept {
    // The expected rows are filled by position, so this order must match both the initialiser in
    // kept() and the columns of the case tables.
    bool plates, land, elevation, rainfall, hydrology, temperature, regions, biome_view, rule_regions, resources;
    friend bool operator==(const Kept&, const Kept&) = default;
};

// The biome view counts as kept only if both its cell counts and its texture are there, so losing
// either one shows as false.
Kept kept(const WorldToolApp& app) {
    return {app.tectonic_plates.slot.output.has_value(),
            app.land_value.slot.output.has_value(),
            app.elevation.slot.output.has_value(),
            app.rainfall.slot.output.has_value(),
            app.hydrology.slot.output.has_value(),
            app.temperature.slot.output.has_value(),
            app.regions.slot.output.has_value(),
            app.biome_cache.biome_cell_counts.has_value() && static_cast<bool>(app.biome_cache.texture),
            static_cast<bool>(app.biome_cache.rule_regions_texture),
            app.resources.slot.output.has_value()};
}

// Each row keeps the outputs before the edited stage and drops that stage and the later ones. The
// rule regions column stays true throughout, since no stage edit touches that texture. Resources
// come last, so their row also keeps the biome view.
TEST(SectionRules, EachSectionsEditsInvalidateItsStageAndTheLaterOnes) {
    constexpr bool y = true, n = false;
    const struct {
        const char* section;
        Kept kept;
    } cases[] = {
        {"Tectonic plates", {n, n, n, n, n, n, n, n, y, n}},
        {"Land value", {y, n, n, n, n, n, n, n, y, n}},
        {"Elevation", {y, y, n, n, n, n, n, n, y, n}},
        {"Rainfall", {y, y, y, n, n, n, n, n, y, n}},
        {"Hydrology", {y, y, y, y, n, n, n, n, y, n}},
        {"Temperature", {y, y, y, y, y, n, n, n, y, n}},
        {"Regions", {y, y, y, y, y, y, n, n, y, n}},
        {"Resources", {y, y, y, y, y, y, y, y, y, n}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // Finds the section by title, so the rows do not depend on its index. Comparing as
        // std::string matches the text, not the pointers.
        const auto section = std::find_if(std::begin(settings_sections), std::end(settings_sections),
                                          [&](const SectionHeader& h) { return std::string(h.title) == c.section; });
        ASSERT_NE(section, std::end(settings_sections));
        ASSERT_TRUE(section->stage);
        // A new app per case, because the previous one has already lost outputs.
        WorldToolApp app = finished_app();
        app.live_update = true;
        const auto generation = app.settings_generation;
        EXPECT_TRUE(apply_section_edits(app, section->stage)) << "live update asks for a frame";
        EXPECT_EQ(kept(app), c.kept);
        EXPECT_EQ(app.settings_generation, generation + 1);
        EXPECT_FALSE(app.stage_error);
        // The preview textures share the fate of their stage's output: an elevation edit keeps the
        // land mask preview but drops the river network one.
        EXPECT_EQ(static_cast<bool>(app.land_value.land_mask_preview), c.kept.land);
        EXPECT_EQ(static_cast<bool>(app.hydrology.river_network_preview), c.kept.hydrology);
    }
}

TEST(SectionRules, NoEditNoInvalidationAndNoFrameWithLiveUpdateOff) {
    WorldToolApp app = finished_app();
    const auto generation = app.settings_generation;
    EXPECT_FALSE(apply_section_edits(app, std::nullopt));
    EXPECT_EQ(app.settings_generation, generation);
    app.live_update = false;
    // Live update decides only the return value; the regions output is still dropped.
    EXPECT_FALSE(apply_section_edits(app, WorldStage::regions));
    EXPECT_FALSE(app.regions.slot.output);
}

TEST(SectionRules, BiomeEditsInvalidateNoStageButTheBiomeViewAndResources) {
    // Uses the position of the section that has no stage, so inserting a section before it shifts
    // this index.
    EXPECT_FALSE(settings_sections[7].stage) << settings_sections[7].title;
    constexpr bool y = true, n = false;
    // Both kinds of commit drop the biome view and the resources. Only the one with
    // rules_or_colours set also drops the rule regions texture.
    const struct {
        const char* name;
        bool rules_or_colours;
        Kept kept;
    } cases[] = {
        {"aridity base", false, {y, y, y, y, y, y, y, n, y, n}},
        {"rule bound or colour", true, {y, y, y, y, y, y, y, n, n, n}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldToolApp app = finished_app();
        const auto generation = app.settings_generation;
        biome_settings_committed(app, c.rules_or_colours);
        EXPECT_EQ(kept(app), c.kept);
        EXPECT_EQ(app.settings_generation, generation) << "no stage edit";
        // Unlike a stage edit, which clears the error, a biome commit must leave the one the
        // finished app starts with.
        EXPECT_TRUE(app.stage_error) << "left alone";
    }
}

TEST(SectionRules, GenerateRerunsItsStageWhateverIsPending) {
    WorldToolApp app = finished_app();
    generate_stage(app, WorldStage::temperature);
    const Kept after = kept(app);
    // The five outputs before temperature survive, so its worker can start immediately.
    // Temperature, regions, the biome view and resources are gone, and regions must wait without a
    // worker.
    EXPECT_EQ(after, (Kept{true, true, true, true, true, false, false, false, true, false}));
    EXPECT_TRUE(app.temperature.slot.worker) << "its worker starts at once";
    EXPECT_FALSE(app.regions.slot.worker);
}

// With no earlier outputs to build on, the request for the last stage begins at the first, and the
// resources worker must not exist yet.
TEST(SectionRules, GenerateResourcesFromNothingStartsThePlatesFirst) {
    WorldToolApp app = testing::small_app();
    generate_stage(app, WorldStage::resources);
    EXPECT_TRUE(app.tectonic_plates.slot.worker);
    EXPECT_FALSE(app.resources.slot.worker);
}

}  // namespace
}  // namespace corvale::viewer
