/*
 * Drives a ViewerState from the worker's side of its two channels. A test sends events, calls
 * drain_worker_events and checks the status, textures, snapshot and selection that result, or
 * reads the command channel to see what the window sent. Sent events wait in the channel until a
 * drain, so several sent before one drain are taken in order within it. Steps inside a test build
 * on the state the earlier drains left, so their order matters. The settings and status texts are
 * checked directly, without a rig.
 */
#include "halvane/src/bin/shell/viewer_state.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/shell/test_viewer_state.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

// The state with the worker's channel ends, and textures without a GPU.
struct Rig : viewer_testing::StateRig {
    // The drain takes the texture manager as an argument, so the rig holds one beside the state.
    // The headless backend still gives the labels, sizes, options and serials that the tests
    // compare.
    gui::TextureManager textures{gui::headless_texture_backend()};
};

// Settlement ids start at 4, so the first settlement is id 4 at index 0 and a selection made by
// index instead of by id would fail the tests.
std::shared_ptr<const ViewSnapshot> snapshot(std::uint64_t world_id, std::uint64_t day, int settlements) {
    auto s = std::make_shared<ViewSnapshot>();
    s->world_id = world_id;
    s->day = day;
    for (int i = 0; i < settlements; ++i) {
        SettlementView v;
        v.id = SettlementId(static_cast<std::uint16_t>(i + 4));
        v.summary.population = 10;  // alive
        s->settlements.push_back(v);
    }
    // The byte counts must follow the sizes: 4 × 2 × 3 = 24 bytes for three channels here, and 2 ×
    // 2 × 4 = 16 bytes for the territory with its alpha.
    s->overview_size = {4, 2};
    s->overview_pixels = std::make_shared<const Bytes>(Bytes(4 * 2 * 3, 200));
    s->territory_size = {2, 2};
    s->territory_pixels = std::make_shared<const Bytes>(Bytes(2 * 2 * 4, 128));
    return s;
}

// The expected values read in the order seed, settlements, world chunks, tiles per chunk, cap. A
// chunk size given as 0 is raised to 1; it does not fall back to the default of 32, which is used
// only when the option is absent.
TEST(FirstWorldSettings, ClampsFromBelowOnly) {
    Cli cli;
    cli.settlements = 0;
    cli.world_chunks = 10;
    cli.chunk_size = 0;
    cli.generation_size = 0;
    EXPECT_EQ(first_world_settings(cli, 32, 99), (RegenerationSettings{99, 1, 64, 1, 64}));
    cli = Cli{};
    // Seed 0 counts as given, so the result keeps 0 and not the random 99. The 20000 chunks pass
    // through because there is no upper limit.
    cli.seed = 0;
    cli.world_chunks = 20000;
    EXPECT_EQ(first_world_settings(cli, 32, 99), (RegenerationSettings{0, 6, 20000, 32, 1200}));
    cli.chunk_size = 7;
    EXPECT_EQ(first_world_settings(cli, 32, 99).chunk_size, 7u);
    EXPECT_EQ(initial_speed(Cli{}), SimSpeed::ThirtyDays);
    cli.paused = true;
    EXPECT_EQ(initial_speed(cli), SimSpeed::Paused);
}

TEST(StatusTexts, GeneratingAndDays) {
    EXPECT_EQ(generating_status(RegenerationSettings{42, 6, 64, 32, 64}),
              "Generating 64×64 chunks (32×32 tiles each) for seed 42…");
    // Years are days divided by 365, to two decimals: 1000 / 365 = 2.7397 reads 2.74.
    const std::pair<std::uint64_t, const char*> days[] = {
        {0, "Day 0 · 0.00 years · 3 settlements"},
        {365, "Day 365 · 1.00 years · 3 settlements"},
        {1000, "Day 1000 · 2.74 years · 3 settlements"},
    };
    for (auto [day, text] : days) EXPECT_EQ(day_status(*snapshot(1, day, 3)), text);
}

TEST(StatusTexts, CountsSettlementsAndSaysWhenAllHaveDied) {
    struct Case {
        std::vector<std::uint64_t> populations;
        const char* text;
    };
    // Dead settlements are counted as long as one still lives, so {12, 0} reads 2. The text about
    // all having died needs at least one settlement, so an empty list reads 0, and exactly one
    // takes the singular.
    const std::vector<Case> cases = {
        {{}, "Day 30 · 0.08 years · 0 settlements"},
        {{12}, "Day 30 · 0.08 years · 1 settlement"},
        {{12, 0}, "Day 30 · 0.08 years · 2 settlements"},
        {{0}, "Day 30 · 0.08 years · every settlement has died"},
        {{0, 0, 0}, "Day 30 · 0.08 years · every settlement has died"},
    };
    for (const Case& c : cases) {
        // The helper hands out a pointer to const, so the test copies the snapshot before it
        // overwrites the populations.
        auto s = std::make_shared<ViewSnapshot>(*snapshot(1, 30, static_cast<int>(c.populations.size())));
        for (std::size_t i = 0; i < c.populations.size(); ++i) s->settlements[i].summary.population = c.populations[i];
        EXPECT_EQ(day_status(*s), c.text) << c.populations.size();
    }
}

TEST(WorkerEvents, NewWorldThenSameWorld) {
    Rig rig;
    ViewerState& s = *rig.state;
    EXPECT_EQ(s.status, "Waiting for world generator…");
    EXPECT_TRUE(s.generating);
    // No regenerate_world came before this, so no answer is outstanding and the snapshot that
    // follows is taken, not dropped.
    rig.worker_events->send(Generating{RegenerationSettings{5, 6, 64, 16, 64}});
    rig.worker_events->send(SnapshotReady{snapshot(3, 0, 2)});
    drain_worker_events(s, rig.textures);
    EXPECT_FALSE(s.generating);
    EXPECT_EQ(s.status, "Day 0 · 0.00 years · 2 settlements");
    ASSERT_TRUE(s.overview_texture);
    EXPECT_EQ(s.overview_texture.label(), "civ-world-3");
    EXPECT_EQ(s.overview_texture.width(), 4u);
    EXPECT_EQ(s.overview_texture.options().magnification, gui::TextureFilter::nearest);
    ASSERT_TRUE(s.territory_texture);
    EXPECT_EQ(s.territory_texture.label(), "civ-territory");
    EXPECT_EQ(s.territory_texture.options().minification, gui::TextureFilter::linear);
    EXPECT_EQ(s.selection, SettlementId(4));
    EXPECT_TRUE(s.fit_pending);

    // The same world: textures kept (the territory updated in place), the
    // view state untouched; two snapshots in one frame end at the second.
    const auto overview_serial = s.overview_texture.serial();
    const auto territory_serial = s.territory_texture.serial();
    // Each value set here differs from what a new world would bring (selection 4, a pending fit,
    // auto fit on, no lattice), so a reset made by mistake for the same world would show below.
    s.selection = SettlementId(5);
    s.fit_pending = false;
    s.auto_fit = false;
    s.detail_lattice = DetailLattice{};
    rig.worker_events->send(SnapshotReady{snapshot(3, 3, 2)});
    rig.worker_events->send(SnapshotReady{snapshot(3, 6, 2)});
    drain_worker_events(s, rig.textures);
    // A serial identifies the texture itself. Equal serials after new pixels mean it was kept or
    // updated in place and not created again.
    EXPECT_EQ(s.overview_texture.serial(), overview_serial);
    EXPECT_EQ(s.territory_texture.serial(), territory_serial);
    EXPECT_EQ(s.selection, SettlementId(5));
    EXPECT_FALSE(s.fit_pending);
    EXPECT_FALSE(s.auto_fit);
    EXPECT_TRUE(s.detail_lattice);
    EXPECT_EQ(s.snapshot->day, 6u);

    // A new world id: new textures, a fit, the first settlement selected.
    rig.worker_events->send(SnapshotReady{snapshot(4, 0, 0)});
    drain_worker_events(s, rig.textures);
    EXPECT_EQ(s.overview_texture.label(), "civ-world-4");
    // The territory label carries no world id, so the serial has to show the replacement, where
    // the overview shows it by its label.
    EXPECT_NE(s.territory_texture.serial(), territory_serial);
    EXPECT_FALSE(s.selection);  // no settlement views
    EXPECT_TRUE(s.fit_pending && s.auto_fit);
    EXPECT_FALSE(s.detail_lattice);
}

TEST(WorkerEvents, FailureShowsTheChain) {
    Rig rig;
    rig.worker_events->send(Failed{"loading goods: goods.json: bad"});
    // The failure ends the generating state although no snapshot exists, and its text follows the
    // prefix unchanged.
    drain_worker_events(*rig.state, rig.textures);
    EXPECT_FALSE(rig.state->generating);
    EXPECT_EQ(rig.state->status, "Generation failed: loading goods: goods.json: bad");
    EXPECT_FALSE(rig.state->snapshot);
}

TEST(WorkerEvents, AWorkerThatEndsUnaskedIsReportedOnce) {
    Rig rig;
    rig.worker_events->send(SnapshotReady{snapshot(1, 9, 1)});
    // Dropping the sender closes the channel, but the snapshot sent before it can still be
    // received. The drain therefore takes day 9 first and only then meets the closed end, whose
    // status replaces the day text.
    rig.worker_events.reset();  // the worker is gone without a Failed
    platform::log::Capture capture;
    drain_worker_events(*rig.state, rig.textures);
    EXPECT_EQ(rig.state->snapshot->day, 9u);  // what came before is still taken
    EXPECT_EQ(rig.state->status, kWorkerLostStatus);
    EXPECT_TRUE(rig.state->worker_lost);
    // The second drain meets the same closed channel with worker_lost already set. The capture
    // spans both drains, so a count of 1 proves that the log line is not repeated each frame.
    drain_worker_events(*rig.state, rig.textures);
    EXPECT_EQ(capture.with_message("simulation worker ended while the window was open").size(), 1u);
    // Commands to the ended worker are dropped quietly.
    rig.worker_commands.reset();
    // There is nothing to expect afterwards: the test fails only if the send throws or crashes.
    send_command(*rig.state, Step{});
}

TEST(RegenerateWorld, DropsTheWorldAndSendsTheSettings) {
    Rig rig;
    ViewerState& s = *rig.state;
    rig.worker_events->send(SnapshotReady{snapshot(1, 0, 1)});
    drain_worker_events(s, rig.textures);
    // Moves the view off its defaults, so that the zeros checked below come from the reset and not
    // from values never touched.
    s.pan = {3, 4};
    s.zoom = 2;
    s.zoom_set = true;
    s.map_size = {100, 100};
    s.regeneration = RegenerationSettings{77, 3, 128, 8, 256};
    regenerate_world(s);
    EXPECT_FALSE(s.snapshot);
    EXPECT_FALSE(s.overview_texture);
    EXPECT_TRUE(s.territory_texture);  // kept until the new world's first snapshot
    EXPECT_TRUE(s.generating);
    EXPECT_FALSE(s.selection);
    EXPECT_EQ(s.pan, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(s.zoom, 0.0f);
    EXPECT_FALSE(s.zoom_set);
    EXPECT_TRUE(s.auto_fit);
    // This is the first command in the channel, so taking the earlier snapshot sent nothing to the
    // worker.
    auto cmd = rig.worker_commands->try_receive();
    ASSERT_TRUE(cmd);
    ASSERT_TRUE(std::holds_alternative<Regenerate>(*cmd));
    EXPECT_EQ(std::get<Regenerate>(*cmd).settings, s.regeneration);
}

TEST(RegenerateWorld, DropsWhatTheReplacedWorldStillSends) {
    Rig rig;
    ViewerState& s = *rig.state;
    rig.worker_events->send(SnapshotReady{snapshot(1, 40, 2)});
    drain_worker_events(s, rig.textures);
    s.selection = SettlementId(5);
    // These settings differ from anything the worker has reported, so the status below can only
    // come from the panel's own values.
    s.regeneration = RegenerationSettings{77, 3, 16000, 8, 256};
    regenerate_world(s);
    // Until the worker reads the command, the map says what is coming.
    EXPECT_EQ(s.status, "Generating 16000×16000 chunks (8×8 tiles each) for seed 77…");

    // The old world's last snapshot and a failure it sent are not the new world.
    rig.worker_events->send(SnapshotReady{snapshot(1, 43, 2)});
    rig.worker_events->send(Failed{"old"});
    drain_worker_events(s, rig.textures);
    EXPECT_FALSE(s.snapshot);
    EXPECT_FALSE(s.overview_texture);
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(s.generating);
    EXPECT_EQ(s.status, "Generating 16000×16000 chunks (8×8 tiles each) for seed 77…");

    // Regenerate twice before the worker answers: both answers are awaited.
    regenerate_world(s);
    // Two regenerations are unanswered at this point. This answer leaves one, so world 1's day 44
    // is still dropped; the next answer leaves none, and world 2 is taken.
    rig.worker_events->send(Generating{s.regeneration});
    rig.worker_events->send(SnapshotReady{snapshot(1, 44, 2)});
    drain_worker_events(s, rig.textures);
    EXPECT_FALSE(s.snapshot);
    rig.worker_events->send(Generating{s.regeneration});
    rig.worker_events->send(SnapshotReady{snapshot(2, 0, 3)});
    drain_worker_events(s, rig.textures);
    ASSERT_TRUE(s.snapshot);
    EXPECT_EQ(s.snapshot->world_id, 2u);
    EXPECT_EQ(s.overview_texture.label(), "civ-world-2");
    EXPECT_EQ(s.selection, SettlementId(4));
    EXPECT_EQ(s.status, "Day 0 · 0.00 years · 3 settlements");

    // A failure of the new generation is shown.
    regenerate_world(s);
    // Without this answer the failure would count as the replaced world's and be dropped like
    // "old" above.
    rig.worker_events->send(Generating{s.regeneration});
    rig.worker_events->send(Failed{"generating world: no land"});
    drain_worker_events(s, rig.textures);
    EXPECT_EQ(s.status, "Generation failed: generating world: no land");
}

TEST(ViewerStateEnd, SendsShutdown) {
    Rig rig;
    // Destroying the state sends the command. The rig still holds the receiving end, so it can be
    // read after the state is gone.
    rig.state.reset();
    auto cmd = rig.worker_commands->try_receive();
    ASSERT_TRUE(cmd);
    EXPECT_TRUE(std::holds_alternative<Shutdown>(*cmd));
}

}  // namespace
}  // namespace halvane::viewer
