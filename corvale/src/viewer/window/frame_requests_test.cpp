#include "corvale/src/viewer/window/frame_requests.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

TEST(FrameRequests, OnlyTheShownTabsChainKeepsFramesComing) {
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    ASSERT_TRUE(app.live_update);
    EXPECT_TRUE(live_update_needs_frame(app)) << "plates pending on the plates tab";

    ASSERT_TRUE(testing::drive_until(app, [&] { return !app.tectonic_plates.slot.pending; }));
    // Every later stage is still pending but nothing will start it: the
    // per-frame logic's own answer would keep redrawing.
    EXPECT_TRUE(app_logic(app));
    EXPECT_FALSE(live_update_needs_frame(app));

    app.current_tab = Tab::Biome;  // waits for temperature
    EXPECT_TRUE(live_update_needs_frame(app));
    ASSERT_TRUE(testing::drive_until(app, [&] { return !app.temperature.slot.pending; }));
    EXPECT_FALSE(live_update_needs_frame(app));
    EXPECT_TRUE(stage_chain_active(app, WorldStage::resources));

    app.live_update = false;
    invalidate_from(app, WorldStage::tectonic_plates);
    EXPECT_FALSE(live_update_needs_frame(app)) << "live update off asks for nothing";
}

TEST(FrameRequests, AFailedStageStopsTheChain) {
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    ASSERT_TRUE(testing::drive_until(app, [&] { return !app.tectonic_plates.slot.pending; }));
    // What a failed land value run leaves behind.
    app.land_value.slot.pending = false;
    app.land_value.slot.output.reset();
    app.current_tab = Tab::Elevation;
    EXPECT_FALSE(stage_chain_active(app, WorldStage::elevation));
    EXPECT_FALSE(stage_chain_active(app, WorldStage::resources));
    EXPECT_FALSE(live_update_needs_frame(app));
    EXPECT_FALSE(stage_chain_active(app, WorldStage::tectonic_plates)) << "the plates are done";
}

}  // namespace
}  // namespace corvale::viewer

namespace corvale::viewer {
namespace {

// Why a generate button is followed up frame after frame: one runner call
// at the click starts one stage, and on another tab nothing else calls it.
TEST(FrameRequests, OneRunnerCallAtAClickLeavesTheChainWaiting) {
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    ASSERT_TRUE(testing::drive_until(app, [&] { return !app.tectonic_plates.slot.pending; }));
    invalidate_from(app, WorldStage::resources);
    ensure_resources(app);  // what the click does
    EXPECT_TRUE(app.land_value.slot.worker.has_value());
    // Later frames on the plates tab only run the plates runner.
    for (int i = 0; i < 50; ++i) {
        ensure_tab_stage(app, app.current_tab);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(app.land_value.slot.pending) << "never collected";
    EXPECT_TRUE(stage_chain_active(app, WorldStage::resources));
    EXPECT_TRUE(testing::drive_until(app, [&] { return !stage_chain_active(app, WorldStage::resources); }, [&] { ensure_stage(app, WorldStage::resources); }));
    EXPECT_TRUE(app.resources.slot.output.has_value());
}

}  // namespace
}  // namespace corvale::viewer
