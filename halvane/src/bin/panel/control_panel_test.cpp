/*
 * Exercises the panel's decisions without drawing anything. Each test that needs state builds its
 * own StateRig, calls the press functions on it, and checks both the changed ViewerState and the
 * commands that take_commands hands back, whose order matters as much as their number.
 */
#include "halvane/src/bin/panel/control_panel.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/shell/test_viewer_state.hpp"

namespace halvane::viewer {
namespace {

using Rig = viewer_testing::StateRig;

// std::get throws when the command is not a SetSpeed, so a wrong kind of command fails the test
// too.
SimSpeed speed_of(const WorkerCommand& c) { return std::get<SetSpeed>(c).speed; }

TEST(ControlPanel, PlayResumesTheLastRunningSpeed) {
    Rig rig;
    ViewerState& s = *rig.state;
    s.speed = SimSpeed::Paused;
    // Set by hand to a value that only a resume can bring into speed.
    s.last_running_speed = SimSpeed::OneYear;
    EXPECT_STREQ(play_pause_label(s), "▶ Play");
    press_play_pause(s);
    EXPECT_EQ(s.speed, SimSpeed::OneYear);
    EXPECT_STREQ(play_pause_label(s), "⏸ Pause");
    press_play_pause(s);
    EXPECT_EQ(s.speed, SimSpeed::Paused);
    // If pausing overwrote this field, the next Play would resume Paused and the button would be
    // stuck.
    EXPECT_EQ(s.last_running_speed, SimSpeed::OneYear);
    const auto sent = rig.take_commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(speed_of(sent[0]), SimSpeed::OneYear);
    EXPECT_EQ(speed_of(sent[1]), SimSpeed::Paused);
}

TEST(ControlPanel, StepPausesFirst) {
    Rig rig;
    ViewerState& s = *rig.state;
    s.speed = SimSpeed::ThirtyDays;
    press_step_one_day(s);
    EXPECT_EQ(s.speed, SimSpeed::Paused);
    EXPECT_STREQ(play_pause_label(s), "▶ Play");
    const auto sent = rig.take_commands();
    ASSERT_EQ(sent.size(), 2u);
    // The order is the point: SetSpeed first, Step second.
    EXPECT_EQ(speed_of(sent[0]), SimSpeed::Paused);
    EXPECT_TRUE(std::holds_alternative<Step>(sent[1]));
}

TEST(ControlPanel, SpeedListKeepsTheLastRunningSpeedOnPause) {
    Rig rig;
    ViewerState& s = *rig.state;
    choose_speed(s, SimSpeed::Full);
    EXPECT_EQ(s.last_running_speed, SimSpeed::Full);
    choose_speed(s, SimSpeed::Paused);
    // Choosing Paused from the list must keep the speed that Play returns to, just as the button
    // does.
    EXPECT_EQ(s.last_running_speed, SimSpeed::Full);
    choose_speed(s, SimSpeed::Paused);  // the current one again is sent again
    EXPECT_EQ(rig.take_commands().size(), 3u);
}

TEST(ControlPanel, FieldsHoldTheirRanges) {
    EXPECT_EQ(clamp_to_field(kSettlementsField, 0), 1u);
    // Values beyond either end land on the nearest limit, here 20000 on 16000, and below 10 on 64.
    EXPECT_EQ(clamp_to_field(kWorldChunksField, 20000), 16000u);
    EXPECT_EQ(clamp_to_field(kWorldChunksField, 10), 64u);
    EXPECT_EQ(clamp_to_field(kChunkTilesField, 5000), 1024u);
    EXPECT_EQ(clamp_to_field(kGenerationCapField, 1), 64u);
    // The upper limit itself is allowed, so the largest seed passes unchanged.
    EXPECT_EQ(clamp_to_field(kSeedField, UINT64_MAX), UINT64_MAX);
}

TEST(ControlPanel, MapCommandsAndRandomize) {
    Rig rig;
    ViewerState& s = *rig.state;
    // Cleared first, so the check below proves that the press set them.
    s.fit_pending = false;
    s.auto_fit = false;
    press_fit_whole_world(s);
    EXPECT_TRUE(s.fit_pending && s.auto_fit);
    press_randomize(s, 1234);
    EXPECT_EQ(s.regeneration.seed, 1234u);
    const auto sent = rig.take_commands();
    // One command for two presses: fitting the map stays in the viewer, and only the new seed
    // reaches the worker.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<Regenerate>(sent[0]).settings.seed, 1234u);
}

TEST(ControlPanel, ReadOuts) {
    Rig rig;
    ViewerState& s = *rig.state;
    EXPECT_FALSE(world_readout(s));
    EXPECT_FALSE(overview_readout(s));
    auto snap = std::make_shared<ViewSnapshot>();
    snap->world_cells = {16000, 16000};
    snap->chunk_size = 32;
    snap->overview_size = {2048, 2048};
    s.snapshot = snap;
    EXPECT_EQ(world_readout(s), "World 16000x16000 chunks of 32 tiles");
    EXPECT_EQ(overview_readout(s), "Overview 2048x2048 texels (7.8 chunks each)");
    // A snapshot alone gives no detail line; that one depends on the lattice.
    EXPECT_FALSE(detail_readout(s));
    s.detail_lattice = DetailLattice{{}, 1024, 768, 1};
    s.detail_blend = 0.5f;
    EXPECT_EQ(detail_readout(s), "Detail 1024x768 texels of 1 tile at 50%");
    // A step other than 1 switches the text to the plural "tiles".
    s.detail_lattice->step = 4;
    s.detail_blend = 1.0f;
    EXPECT_EQ(detail_readout(s), "Detail 1024x768 texels of 4 tiles at 100%");
}

}  // namespace
}  // namespace halvane::viewer
