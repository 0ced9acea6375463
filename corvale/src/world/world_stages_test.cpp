/*
 * Checks how the stages are started, stopped part way and stopped by an error. The tests run real
 * generation on small worlds with a fixed seed and then look at which outputs WorldStages still
 * holds. The stopping test also compares the captured log with the stage names, so it covers both
 * the order of the stages and the handing over of outputs.
 */
#include "corvale/src/world/world_stages.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/settings/default_settings.hpp"
#include "platform/log.hpp"

namespace corvale {
namespace {

// Listed in the order of the WorldStage values: the stopping test casts an index into this list to
// a WorldStage, so a new or moved stage must change both together.
const std::vector<std::string> kStageNames{"tectonic_plates", "land_value", "elevation",
                                           "rainfall",        "hydrology",  "temperature",
                                           "regions",         "biome_table", "resources"};

WorldSettings small_world(std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
    WorldSettings s = load_default_world_settings();
    s.seed = 7;
    s.world_width = width;
    s.world_height = height;
    s.max_generation_dimension = limit;
    return s;
}

// Reduces the captured log to "message/stage" strings, dropping events from other targets and
// those without a stage field, so unrelated logging can't upset the comparison.
std::vector<std::string> stage_events(const platform::log::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.events()) {
        const auto* stage = e.field("stage");
        if (e.target == kWorldTarget && stage) out.push_back(e.message + "/" + stage->text());
    }
    return out;
}

TEST(WorldStages, StartSizesTheGridAndContextLikeTheDriverOrRefusesTheSize) {
    const WorldSettings settings = small_world(300, 200, 150);
    auto stages = start_world_stages(settings);
    ASSERT_TRUE(stages) << stages.error().full();
    // The longer side sets the scale: 150 / 300 = 0.5, and 200 * 0.5 gives the height of 100.
    EXPECT_EQ(stages->grid, (GenerationGrid{150, 100, 0.5}));
    const StageContext expected = make_stage_context(settings, 0.5);
    EXPECT_EQ(stages->context.seed, expected.seed);
    EXPECT_EQ(stages->context.zoom, expected.zoom);
    EXPECT_EQ(stages->context.requested_mean_side, expected.requested_mean_side);
    EXPECT_EQ(stages->context.generation_scale, expected.generation_scale);
    EXPECT_EQ(stages->context.water_level_threshold, expected.water_level_threshold);
    EXPECT_FALSE(stages->tectonic_plates || stages->land_value || stages->resources);

    auto refused = start_world_stages(small_world(0, 64, 64));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full(), "world width and height must be non-zero (requested 0x64)");
}

// Each stop leaves the outputs made so far, less what a later stage took
// over, and logs exactly the stages it ran.
TEST(WorldStages, RunningUpToEachStageKeepsWhatTheDriverWouldStillHold) {
    const WorldSettings settings = small_world(64, 64, 64);
    for (std::size_t k = 0; k < kStageNames.size(); ++k) {
        SCOPED_TRACE(kStageNames[k]);
        auto stages = start_world_stages(settings);
        ASSERT_TRUE(stages);
        // Opened after start_world_stages and anew for each stop, so the comparison is about this
        // run alone.
        platform::log::Capture capture;
        const auto run = run_world_stages(settings, static_cast<WorldStage>(k), *stages);
        ASSERT_TRUE(run) << run.error().full();

        std::vector<std::string> expected;
        for (std::size_t i = 0; i <= k; ++i) {
            expected.push_back("corvale stage starting/" + kStageNames[i]);
            expected.push_back("corvale stage finished/" + kStageNames[i]);
        }
        EXPECT_EQ(stage_events(capture), expected);

        const WorldStages& s = *stages;
        // Index 0 is the plates stage; from index 1 on, land value has taken the plates over.
        EXPECT_EQ(s.tectonic_plates.has_value(), k == 0);
        EXPECT_EQ(s.land_value.has_value(), k >= 1);
        // Present from elevation (2) through the biome table (7), and gone at 8 because resources
        // takes the field.
        EXPECT_EQ(s.elevation.has_value(), k >= 2 && k < 8);
        // Unlike the field it was copied from, this raster is still full at index 8.
        EXPECT_EQ(s.coast_distance.size(), k >= 2 ? 64u * 64u : 0u);
        if (s.elevation) {
            EXPECT_EQ(s.coast_distance, s.elevation->coast_distance);
        }
        EXPECT_EQ(s.rainfall.has_value(), k >= 3);
        EXPECT_EQ(s.hydrology.has_value(), k >= 4);
        EXPECT_EQ(s.temperature.has_value(), k >= 5);
        EXPECT_EQ(s.regions.has_value(), k >= 6);
        EXPECT_EQ(s.biome_table != nullptr, k >= 7);
        EXPECT_EQ(s.resources.has_value(), k >= 8);
        if (s.land_value) {
            EXPECT_EQ(s.land_value->width, 64u);
        }
    }
}

TEST(WorldStages, AFailingStageKeepsTheEarlierOutputsAndItsError) {
    WorldSettings settings = small_world(64, 64, 64);
    // The earlier stages accept a world without land, so the failure comes first at regions, with
    // several outputs already stored.
    settings.water_level_threshold = 1000.0f;  // no land for region seeds
    auto stages = start_world_stages(settings);
    ASSERT_TRUE(stages);
    const auto run = run_world_stages(settings, WorldStage::resources, *stages);
    ASSERT_FALSE(run);
    // The whole text is compared, so context added to the error on its way back would fail here.
    EXPECT_EQ(run.error().full(), "regions generation requires at least one seed");
    // The plates are left out of this list because land value has already consumed them.
    EXPECT_TRUE(stages->land_value && stages->elevation && stages->rainfall && stages->hydrology &&
                stages->temperature);
    EXPECT_FALSE(stages->regions || stages->biome_table || stages->resources);
}

}  // namespace
}  // namespace corvale
