#include "corvale/src/viewer/controls/section_rules.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/view_caches.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

using testing::finished_app;

// Which outputs an edit left in place.
struct Kept {
    bool plates, land, elevation, rainfall, hydrology, temperature, regions, biome_view, rule_regions, resources;
    friend bool operator==(const Kept&, const Kept&) = default;
};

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

TEST(SectionRules, EachSectionsEditsInvalidateItsStageAndTheLaterOnes) {
    constexpr bool y = true, n = false;
    const struct {
        Section section;
        Kept kept;
    } cases[] = {
        {Section::tectonic_plates, {n, n, n, n, n, n, n, n, y, n}},
        {Section::land_value, {y, n, n, n, n, n, n, n, y, n}},
        {Section::elevation, {y, y, n, n, n, n, n, n, y, n}},
        {Section::rainfall, {y, y, y, n, n, n, n, n, y, n}},
        {Section::hydrology, {y, y, y, y, n, n, n, n, y, n}},
        {Section::temperature, {y, y, y, y, y, n, n, n, y, n}},
        {Section::regions, {y, y, y, y, y, y, n, n, y, n}},
        {Section::resources, {y, y, y, y, y, y, y, y, y, n}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.section));
        WorldToolApp app = finished_app();
        app.live_update = true;
        const auto generation = app.settings_generation;
        EXPECT_TRUE(apply_section_edits(app, section_stage(c.section))) << "live update asks for a frame";
        EXPECT_EQ(kept(app), c.kept);
        EXPECT_EQ(app.settings_generation, generation + 1);
        EXPECT_FALSE(app.stage_error);
        if (c.section != Section::tectonic_plates) {
            EXPECT_EQ(static_cast<bool>(app.land_value.land_mask_preview), c.section != Section::land_value);
        }
        EXPECT_EQ(static_cast<bool>(app.hydrology.river_network_preview), c.kept.hydrology);
    }
}

TEST(SectionRules, NoEditNoInvalidationAndNoFrameWithLiveUpdateOff) {
    WorldToolApp app = finished_app();
    const auto generation = app.settings_generation;
    EXPECT_FALSE(apply_section_edits(app, std::nullopt));
    EXPECT_EQ(app.settings_generation, generation);
    app.live_update = false;
    EXPECT_FALSE(apply_section_edits(app, WorldStage::regions));
    EXPECT_FALSE(app.regions.slot.output);
}

TEST(SectionRules, BiomeEditsInvalidateNoStageButTheBiomeViewAndResources) {
    EXPECT_FALSE(section_stage(Section::biome));
    constexpr bool y = true, n = false;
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
        EXPECT_TRUE(app.stage_error) << "left alone";
    }
}

TEST(SectionRules, GenerateRerunsItsStageWhateverIsPending) {
    WorldToolApp app = finished_app();
    generate_stage(app, WorldStage::temperature);
    const Kept after = kept(app);
    EXPECT_EQ(after, (Kept{true, true, true, true, true, false, false, false, true, false}));
    EXPECT_TRUE(app.temperature.slot.worker) << "its worker starts at once";
    EXPECT_FALSE(app.regions.slot.worker);
}

TEST(SectionRules, GenerateResourcesFromNothingStartsThePlatesFirst) {
    WorldToolApp app = testing::small_app();
    generate_stage(app, WorldStage::resources);
    EXPECT_TRUE(app.tectonic_plates.slot.worker);
    EXPECT_FALSE(app.resources.slot.worker);
}

}  // namespace
}  // namespace corvale::viewer
