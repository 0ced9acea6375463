/*
 * Checks which results survive an invalidation from each kind of starting stage, and how the
 * per-frame logic drives real workers. The invalidation tests start from an app whose stages are
 * all done and look at what is left. The frame tests start from a small pending app and call
 * app_logic repeatedly, sleeping between calls so that the worker threads can finish.
 */
#include "corvale/src/viewer/mod/invalidation.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

using testing::run_tab_stage;
using testing::finished_app;
using testing::small_app;

// One flag per result, true where it must survive the call.
struct Kept {
    bool plates, land, elevation, rainfall, hydrology, temperature, regions, biome, resources;
};

template <class Slot>
void expect_slot(const Slot& slot, bool kept) {
    // Output and both times live or die together, and pending is their opposite. No worker may be
    // present either way: a finished slot has none left and a cleared slot has not started one.
    EXPECT_EQ(slot.output.has_value(), kept);
    EXPECT_EQ(slot.elapsed.has_value(), kept);
    EXPECT_EQ(slot.started.has_value(), kept);
    EXPECT_EQ(slot.pending, !kept);
    EXPECT_FALSE(slot.worker.has_value());
}

TEST(Invalidation, ClearsFromTheStageOnward) {
    // Each number is cast to WorldStage. 0 clears everything, 7 is the biome table and 8 is
    // resources. 9 and 255 lie past the last stage and must clear nothing.
    const std::pair<int, Kept> cases[] = {
        {0, {false, false, false, false, false, false, false, false, false}},
        {3, {true, true, true, false, false, false, false, false, false}},
        {6, {true, true, true, true, true, true, false, false, false}},
        {7, {true, true, true, true, true, true, true, false, false}},
        {8, {true, true, true, true, true, true, true, true, false}},
        {9, {true, true, true, true, true, true, true, true, true}},
        {255, {true, true, true, true, true, true, true, true, true}},
    };
    for (const auto& [k, kept] : cases) {
        SCOPED_TRACE(k);
        // A fresh finished app for each case, since the call before has cleared part of the old
        // one.
        WorldToolApp app = finished_app();
        const auto generation = app.settings_generation;
        invalidate_from(app, static_cast<WorldStage>(k));
        expect_slot(app.tectonic_plates.slot, kept.plates);
        expect_slot(app.land_value.slot, kept.land);
        expect_slot(app.elevation.slot, kept.elevation);
        expect_slot(app.rainfall.slot, kept.rainfall);
        expect_slot(app.hydrology.slot, kept.hydrology);
        expect_slot(app.temperature.slot, kept.temperature);
        expect_slot(app.regions.slot, kept.regions);
        expect_slot(app.resources.slot, kept.resources);
        // The plates hold several textures, and each must follow the plates' flag.
        for (const auto& t : app.tectonic_plates.textures) EXPECT_EQ(static_cast<bool>(t), kept.plates);
        EXPECT_EQ(static_cast<bool>(app.land_value.texture), kept.land);
        EXPECT_EQ(static_cast<bool>(app.land_value.land_mask_preview), kept.land);
        EXPECT_EQ(static_cast<bool>(app.hydrology.river_network_preview), kept.hydrology);
        EXPECT_EQ(static_cast<bool>(app.regions.texture), kept.regions);
        EXPECT_EQ(static_cast<bool>(app.resources.texture), kept.resources);
        EXPECT_EQ(static_cast<bool>(app.biome_cache.texture), kept.biome);
        EXPECT_EQ(app.biome_cache.biome_cell_counts.has_value(), kept.biome);
        EXPECT_EQ(app.biome_cache.climate_samples.has_value(), kept.biome);
        EXPECT_EQ(app.biome_cache.elevation_histograms.has_value(), kept.biome);
        EXPECT_TRUE(app.biome_cache.rule_regions_texture);  // never by invalidation
        // Always:
        EXPECT_FALSE(app.upscale_cache_key.has_value());
        // Exactly one step, even for the cases that clear no stage.
        EXPECT_EQ(app.settings_generation, generation + 1);
        EXPECT_FALSE(app.stage_error.has_value());
    }
}

TEST(Invalidation, ResetResourcesTouchesNothingElse) {
    WorldToolApp app = finished_app();
    const auto generation = app.settings_generation;
    reset_resources_stage(app.resources);
    expect_slot(app.resources.slot, false);
    EXPECT_FALSE(app.resources.texture);
    // The key, the generation and the error must stay as they were, which separates this narrow
    // reset from invalidate_from.
    EXPECT_TRUE(app.upscale_cache_key.has_value());
    EXPECT_EQ(app.settings_generation, generation);
    EXPECT_TRUE(app.stage_error.has_value());
    expect_slot(app.regions.slot, true);
}

TEST(AppLogic, LiveUpdateOffDoesNothing) {
    WorldToolApp app = small_app();
    app.live_update = false;
    EXPECT_FALSE(app_logic(app));
    // No worker and no start time show that the stage was not even begun, rather than begun and
    // dropped.
    EXPECT_FALSE(app.tectonic_plates.slot.worker.has_value());
    EXPECT_FALSE(app.tectonic_plates.slot.started.has_value());
}

TEST(AppLogic, KeepsFramesComingWhileAnyStageIsPending) {
    WorldToolApp app = small_app();
    ASSERT_EQ(app.current_tab, Tab::TectonicPlates);
    // The frame limit keeps a stuck worker from hanging the test: 100000 sleeps of 200
    // microseconds are at least 20 seconds.
    for (int frame = 0; frame < 100000 && app.tectonic_plates.slot.pending; ++frame) {
        // True even in the frame that collects the plates, because the later stages are still
        // pending then.
        EXPECT_TRUE(app_logic(app));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(app.tectonic_plates.slot.output.has_value());
    // Later stages stay pending (their tab is not shown), so frames go on.
    EXPECT_TRUE(app_logic(app));
    // The plates tab must not start the stage after its own, even once its input is there.
    EXPECT_FALSE(app.land_value.slot.worker.has_value());

    // Resources sits at the end of the chain, so showing its tab pulls every earlier worker stage
    // through, one after another, until none is pending.
    app.current_tab = Tab::Resources;
    while (app_logic(app)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_TRUE(app.resources.slot.output.has_value());
}

}  // namespace
}  // namespace corvale::viewer
