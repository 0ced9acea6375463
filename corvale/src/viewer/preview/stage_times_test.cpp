/*
 * Checks the time texts against slots whose fields are set by hand, with one fixed `now` per test
 * so that the expected figures are exact. Where a worker must exist, ensure_tectonic_plates starts
 * a real one and the test then moves its start time back.
 */
#include "corvale/src/viewer/preview/stage_times.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

using std::chrono::milliseconds;

TEST(StageTimes, TotalIsADashUntilThePlatesFinished) {
    WorldToolApp app;
    const auto now = StageClock::now();
    EXPECT_EQ(total_generation_time(app, now).text, "-");
    app.land_value.slot.elapsed = milliseconds(1500);
    // The land value time is ignored for now; once the plates have 0.25 s, it joins the sum as 1.5
    // + 0.25 = 1.75.
    EXPECT_EQ(total_generation_time(app, now).text, "-");
    app.tectonic_plates.slot.elapsed = milliseconds(250);
    EXPECT_EQ(total_generation_time(app, now).text, "1.75s");
    app.resources.slot.elapsed = milliseconds(250);
    EXPECT_EQ(total_generation_time(app, now).text, "2.00s");
    EXPECT_FALSE(total_generation_time(app, now).running);
}

TEST(StageTimes, TotalCountsTheRunningStageSoFar) {
    WorldToolApp app = testing::small_app();
    const auto now = StageClock::now();
    ensure_tectonic_plates(app);  // a real worker, not collected before the next call
    ASSERT_TRUE(app.tectonic_plates.slot.worker);
    // Replaces the real start time, so the running part is exactly 1.5 s however fast the worker
    // is.
    app.tectonic_plates.slot.started = now - milliseconds(1500);
    // The first run of the plates: no dash while they run.
    TabTime t = total_generation_time(app, now);
    EXPECT_EQ(t.text, "1.50s");
    EXPECT_TRUE(t.running);
    // Completed and running time add up: 0.5 + 1.5 = 2.00 s.
    app.land_value.slot.elapsed = milliseconds(500);
    EXPECT_EQ(total_generation_time(app, now).text, "2.00s");
}

TEST(StageTimes, PipelineListShowsRunningThenCompletedTimes) {
    WorldToolApp app;
    const auto now = StageClock::now();
    EXPECT_EQ(pipeline_tab_time(app, Tab::Elevation, now).text, "");

    // pipeline_tab_time looks only at `pending` and the start time, so no worker is needed here.
    app.elevation.slot.pending = true;
    app.elevation.slot.started = now - milliseconds(40);
    TabTime t = pipeline_tab_time(app, Tab::Elevation, now);
    EXPECT_EQ(t.text, "40.00ms");
    EXPECT_TRUE(t.running);

    app.elevation.slot.pending = false;  // collected: the start time stays, the duration shows
    app.elevation.slot.elapsed = milliseconds(1000);
    t = pipeline_tab_time(app, Tab::Elevation, now);
    EXPECT_EQ(t.text, "1.00s");
    EXPECT_FALSE(t.running);

    app.resources.slot.elapsed = milliseconds(3);
    EXPECT_EQ(pipeline_tab_time(app, Tab::Resources, now).text, "3.00ms");
    EXPECT_EQ(pipeline_tab_time(app, Tab::Upscale, now).text, "");
    EXPECT_EQ(pipeline_tab_time(app, Tab::Biome, now).text, "");
    // Comparing doubles for equality works because 1000 ms is one whole second with no nanoseconds
    // left over.
    EXPECT_EQ(tab_elapsed_seconds(app, Tab::Elevation), 1.0);
    EXPECT_EQ(tab_elapsed_seconds(app, Tab::Biome), std::nullopt);
}

TEST(StageTimes, RunningStageNamesTheFirstPendingStageOfTheChain) {
    WorldToolApp app = testing::small_app();
    const auto now = StageClock::now();
    // Pending but nothing at work: nothing to say.
    EXPECT_EQ(running_stage_text(app, Tab::Elevation, now), std::nullopt);

    ensure_tectonic_plates(app);  // a real worker, not collected before the next call
    ASSERT_TRUE(app.tectonic_plates.slot.worker);
    app.tectonic_plates.slot.started = now - milliseconds(1500);
    EXPECT_EQ(running_stage_text(app, Tab::Elevation, now), "Generating tectonic plates… 1.50s");
    // The plates are the first stage of the elevation tab's chain too, so both tabs give the same
    // text.
    EXPECT_EQ(running_stage_text(app, Tab::TectonicPlates, now), "Generating tectonic plates… 1.50s");

    // A stage that failed ends the chain: no later stage is at work.
    WorldToolApp failed;
    // No longer pending and without output is how running_stage_text recognises a failed stage; it
    // returns there, before reaching the stages behind it.
    failed.tectonic_plates.slot.pending = false;
    EXPECT_EQ(running_stage_text(failed, Tab::Regions, now), std::nullopt);
}

}  // namespace
}  // namespace corvale::viewer
