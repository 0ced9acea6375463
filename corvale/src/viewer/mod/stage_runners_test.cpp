/*
 * Drives the stage runners against small in-memory apps and checks the state they leave in the
 * stage slots. A test sets up an app, edits its settings, then either calls a runner directly, to
 * look at the state after a single step, or uses run_tab_stage to carry the chain as far as it
 * will go. What happened is read from the slots (pending, output, worker, abandoned, started,
 * elapsed) and from app.stage_error. The workers are real threads, so the tests poll and compare
 * against a separately built expected app instead of relying on timing. Settings have to be
 * changed before the stage that reads them starts, or be followed by invalidate_from.
 */
#include "corvale/src/viewer/mod/stage_runners.hpp"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

using testing::run_tab_stage;
using testing::small_app;

// Counts the stages for which stage_has_worker holds, so a stage that is only waiting for its
// abandoned worker to end counts too. Zero therefore means that nothing is running, uncollected or
// queued behind an abandoned run.
int workers(const WorldToolApp& app) {
    int n = 0;
    for (auto s : kWorkerStages) n += stage_has_worker(app, s) ? 1 : 0;
    return n;
}

// A 1000 x 10 world tells the mean side apart from either side: sqrt(1000 * 10) = 100. The span
// takes both the zoom and the generation scale: 2.0 * 16000 * 0.1 = 3200.
TEST(StageRunners, WorldParams) {
    WorldToolApp app = small_app(1000, 10, 100, 9);
    app.zoom = 2.0;
    app.water_level_threshold = 0.25f;
    const StageWorldParams p = stage_world_params(app);
    EXPECT_EQ(p.seed, 9u);
    EXPECT_EQ(p.zoom, 2.0);
    EXPECT_EQ(p.water_level_threshold, 0.25f);
    EXPECT_DOUBLE_EQ(p.world_mean_side, 100.0);
    EXPECT_DOUBLE_EQ(p.generation_scale, 0.1);
    const StageContext ctx = stage_context(p);
    EXPECT_EQ(ctx.seed, 9u);
    EXPECT_DOUBLE_EQ(ctx.requested_mean_side, 100.0);
    EXPECT_DOUBLE_EQ(world_span(ctx), 2.0 * 16000.0 * 0.1);
}

// The product (2^32 - 1)^2 = 2^64 - 2^33 + 1 still fits in 64 bits. Multiplied in 32 bits it would
// wrap to 1, and the mean side would come out as 1 instead of 4294967295.
TEST(StageRunners, MeanSideIsTakenIn64Bits) {
    WorldToolApp app = small_app();
    app.world_width = 4294967295u;
    app.world_height = 4294967295u;
    EXPECT_DOUBLE_EQ(stage_world_params(app).world_mean_side, 4294967295.0);
}

TEST(StageRunners, TabToStage) {
    using S = WorldStage;
    // Two tabs have no stage of their own: Biome needs the chain only as far as temperature,
    // because the biome table has no worker, and Upscale needs the chain's last stage, resources.
    const std::pair<Tab, S> rows[] = {
        {Tab::TectonicPlates, S::tectonic_plates}, {Tab::LandValue, S::land_value}, {Tab::Elevation, S::elevation},
        {Tab::Rainfall, S::rainfall},             {Tab::Hydrology, S::hydrology},   {Tab::Temperature, S::temperature},
        {Tab::Regions, S::regions},               {Tab::Biome, S::temperature},     {Tab::Resources, S::resources},
        {Tab::Upscale, S::resources}};
    for (auto [tab, stage] : rows) EXPECT_EQ(tab_stage(tab), stage) << tab_id(tab);
}

TEST(StageRunners, ChainAdvancesOneStageAtATime) {
    WorldToolApp app = small_app();
    // Asking for the last stage starts only the first. The runners in between find no input yet,
    // so they leave their slots pending without a worker.
    ensure_resources(app);
    EXPECT_TRUE(stage_has_worker(app, WorldStage::tectonic_plates));
    EXPECT_EQ(workers(app), 1);
    EXPECT_FALSE(app.land_value.slot.worker.has_value());
    EXPECT_TRUE(app.land_value.slot.pending);

    std::vector<WorldStage> started_order{WorldStage::tectonic_plates};
    WorldStage last = WorldStage::tectonic_plates;
    // A worker started by one call is collected by a later call at the earliest, so looking after
    // every call sees each stage at least once, however fast it runs. That makes started_order
    // complete, and the short sleep only keeps the loop from spinning.
    while (app.resources.slot.pending) {
        ensure_resources(app);
        ASSERT_LE(workers(app), 1);
        for (auto s : kWorkerStages) {
            // A stage keeps its worker over many polls; comparing with the last one seen records
            // it once.
            if (stage_has_worker(app, s) && s != last) {
                started_order.push_back(s);
                last = s;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    using S = WorldStage;
    EXPECT_EQ(started_order, (std::vector<WorldStage>{S::tectonic_plates, S::land_value, S::elevation, S::rainfall,
                                                      S::hydrology, S::temperature, S::regions, S::resources}));
    // The streamed message is evaluated only when the expectation fails, which is when stage_error
    // holds a value, so the empty optional is not dereferenced on success.
    EXPECT_FALSE(app.stage_error.has_value()) << *app.stage_error;
    for (auto s : kWorkerStages) EXPECT_FALSE(stage_pending(app, s));
    EXPECT_TRUE(app.resources.slot.output.has_value());
    EXPECT_TRUE(app.resources.slot.elapsed.has_value());
    EXPECT_TRUE(app.regions.slot.started.has_value());  // kept after collection
    EXPECT_EQ(app.tectonic_plates.slot.output->width, 64u);
    // The seed and span are stored beside the output to record which world values it was made
    // from; here they must match the app, which has not changed since.
    EXPECT_EQ(app.tectonic_plates.output_seed, 42u);
    EXPECT_DOUBLE_EQ(app.tectonic_plates.output_span, app_world_span(app));
}

TEST(StageRunners, RunnerWithoutPrerequisiteDoesNothing) {
    WorldToolApp app = small_app();
    ensure_tectonic_plates(app);
    // Plates may be running or done, but the land value stage only starts
    // from a call that finds the plates output present.
    app.tectonic_plates.slot.output.reset();
    // Destroying the worker cancels and detaches its thread without moving it to abandoned, so no
    // later call waits for it.
    app.tectonic_plates.slot.worker.reset();
    // Not pending and without output is the state a failed stage leaves. The plates runner then
    // starts nothing, and the later stages stay pending for lack of input.
    app.tectonic_plates.slot.pending = false;
    ensure_elevation(app);
    EXPECT_TRUE(app.land_value.slot.pending);
    EXPECT_FALSE(app.land_value.slot.worker.has_value());
    EXPECT_TRUE(app.elevation.slot.pending);
    EXPECT_FALSE(app.elevation.slot.worker.has_value());
}

TEST(StageRunners, SecondCallStartsNoSecondWorker) {
    WorldToolApp app = small_app(1024, 1024, 512);
    ensure_tectonic_plates(app);
    ASSERT_TRUE(app.tectonic_plates.slot.started.has_value());
    // The start time stands for the worker's identity: starting another worker would overwrite it.
    // It must stay the same through repeated calls and through collection.
    const auto first = *app.tectonic_plates.slot.started;
    ensure_tectonic_plates(app);
    ensure_tectonic_plates(app);
    EXPECT_EQ(*app.tectonic_plates.slot.started, first);
    run_tab_stage(app, Tab::TectonicPlates);
    EXPECT_EQ(*app.tectonic_plates.slot.started, first);
    EXPECT_TRUE(app.tectonic_plates.slot.output.has_value());
}

TEST(StageRunners, FailedStageIsNotRetriedUntilInvalidated) {
    WorldToolApp app = small_app();
    // A probability of 2.0 is outside [0, 1], so the stage ends with an error instead of an
    // output. The plates stage before it is unaffected.
    app.land_value.settings.continental_plate_probability = 2.0;
    run_tab_stage(app, Tab::Elevation);
    EXPECT_FALSE(app.land_value.slot.pending);
    EXPECT_FALSE(app.land_value.slot.output.has_value());
    EXPECT_FALSE(app.land_value.slot.elapsed.has_value());
    EXPECT_EQ(app.stage_error, "continental plate probability must be in [0, 1]");
    // Elevation never ran, so it stays pending although nothing is left to wait for. A pending
    // flag alone therefore does not mean that work is under way.
    EXPECT_TRUE(app.elevation.slot.pending);
    EXPECT_FALSE(app.elevation.slot.worker.has_value());

    // An unchanged start time shows that the next call did not launch the failed stage again.
    // Without this, a caller asking on every frame would repeat the same failure endlessly.
    const auto started = app.land_value.slot.started;
    ensure_elevation(app);
    EXPECT_EQ(app.land_value.slot.started, started);
    EXPECT_FALSE(app.land_value.slot.worker.has_value());
    EXPECT_FALSE(app.elevation.slot.worker.has_value());

    app.land_value.settings.continental_plate_probability = 0.9;
    // Makes land value and the stages after it pending again and drops the old error. The
    // corrected setting must be in place first, because the next run reads it.
    invalidate_from(app, WorldStage::land_value);
    EXPECT_FALSE(app.stage_error.has_value());
    run_tab_stage(app, Tab::Elevation);
    EXPECT_TRUE(app.elevation.slot.output.has_value());
    EXPECT_FALSE(app.stage_error.has_value());
}

// Each slot has its own output type, so the stages cannot be looped over directly and need this
// switch. The biome table has no slot here and reports false.
bool has_output(const WorldToolApp& app, WorldStage stage) {
    switch (stage) {
        case WorldStage::tectonic_plates: return app.tectonic_plates.slot.output.has_value();
        case WorldStage::land_value: return app.land_value.slot.output.has_value();
        case WorldStage::elevation: return app.elevation.slot.output.has_value();
        case WorldStage::rainfall: return app.rainfall.slot.output.has_value();
        case WorldStage::hydrology: return app.hydrology.slot.output.has_value();
        case WorldStage::temperature: return app.temperature.slot.output.has_value();
        case WorldStage::regions: return app.regions.slot.output.has_value();
        case WorldStage::resources: return app.resources.slot.output.has_value();
        case WorldStage::biome_table: break;
    }
    return false;
}

// Every stage that can fail stops the chain at itself with its own message:
// no later stage starts or keeps an output.
TEST(StageRunners, AFailingStageStopsTheChainWithItsOwnError) {
    // The edit is a plain function pointer, so the lambdas in the table must not capture anything.
    struct Case {
        const char* name;
        void (*edit)(WorldToolApp&);
        WorldStage failed;
        const char* error;
    };
    const std::vector<Case> cases{
        {"boundary warp octaves", [](WorldToolApp& a) { a.tectonic_plates.settings.boundary_warp_octaves = 17; },
         WorldStage::tectonic_plates, "boundary warp octaves must be at most 16"},
        {"continental probability", [](WorldToolApp& a) { a.land_value.settings.continental_plate_probability = 2.0; },
         WorldStage::land_value, "continental plate probability must be in [0, 1]"},
        {"plate speed", [](WorldToolApp& a) { a.elevation.settings.plate_vectors_max_speed = -1.0f; },
         WorldStage::elevation, "plate vectors max speed must be finite and non-negative"},
        {"latitude warp octaves", [](WorldToolApp& a) { a.temperature.settings.latitude_warp_octaves = 17; },
         WorldStage::temperature, "latitude warp octaves must be at most 16"},
        {"no land", [](WorldToolApp& a) { a.water_level_threshold = 1000.0f; }, WorldStage::regions,
         "regions generation requires at least one seed"},
        {"no resources", [](WorldToolApp& a) { a.resources.settings.resources.clear(); }, WorldStage::resources,
         "building the resource registry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldToolApp app = small_app();
        c.edit(app);
        // Asks for the last stage in every case, so that each failure has the whole chain after it
        // to stop.
        run_tab_stage(app, Tab::Resources);
        EXPECT_EQ(app.stage_error, c.error);
        EXPECT_EQ(workers(app), 0);
        for (auto s : kWorkerStages) {
            SCOPED_TRACE(std::string(stage_name(s)));
            const bool made = has_output(app, s);
            // Relies on WorldStage values being declared in chain order. With elevation failing,
            // for example, plates and land value must have outputs, elevation must be neither
            // pending nor filled, and rainfall through resources must still be pending and empty.
            if (s < c.failed) {
                EXPECT_TRUE(made);
            } else {
                EXPECT_FALSE(made);
                EXPECT_EQ(stage_pending(app, s), s != c.failed);
            }
        }
    }
}

// Caps the address space a little above what the process uses now, so a
// large allocation fails at once instead of being granted.
class AddressSpaceCap {
public:
    // The first number in /proc/self/statm is the process's total virtual size in pages;
    // multiplied by the page size it gives bytes, the unit RLIMIT_AS uses.
    explicit AddressSpaceCap(std::uint64_t headroom) {
        getrlimit(RLIMIT_AS, &old_);
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        rlimit capped = old_;
        // Only the soft limit is lowered. The hard limit keeps its old value, which lets the
        // destructor raise the soft limit again without privileges.
        capped.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
        setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &old_); }

private:
    rlimit old_{};
};

TEST(StageRunners, ThrowingStageIsReportedAsPanic) {
    // A world whose plate raster cannot be allocated: the stage throws.
    WorldToolApp app = small_app();
    // 65535 * 65535 = 4294836225 is just below 2^32, so the world passes the size check and the
    // failure happens inside the worker, not before it starts.
    app.world_width = 65535u;
    app.world_height = 65535u;  // 2^32 - 2^17 + 1 cells, the most the world holds
    app.max_generation_dimension = 65535u;
    app.zoom = 1e6;  // one plate seed: the raster is the first big thing
    {
        // One GiB leaves room for the worker's stack and small allocations, while a raster of
        // about 4.29 billion cells needs some 4 GiB even at one byte per cell. The inner scope
        // lifts the cap before the expectations run.
        const AddressSpaceCap cap(std::uint64_t{1} << 30);
        run_tab_stage(app, Tab::TectonicPlates);
    }
    EXPECT_FALSE(app.tectonic_plates.slot.pending);
    EXPECT_FALSE(app.tectonic_plates.slot.output.has_value());
    EXPECT_FALSE(app.tectonic_plates.slot.elapsed.has_value());
    ASSERT_TRUE(app.stage_error.has_value());
    // An exception leaves WorkerPanicked, which carries no message, so the user sees this fixed
    // text. A stage that returns an error shows its own.
    EXPECT_EQ(*app.stage_error, "generation worker panicked");
}

TEST(StageRunners, AWorldTheGeneratorCannotHoldStartsNoStage) {
    struct Case {
        std::uint32_t width, height;
        double zoom;
        const char* message;
    };
    // 400000 * 400000 is 160000000000, which wrapped to 32 bits would be 1086210048 and look
    // acceptable; the check has to use the full product.
    const Case cases[] = {
        {4294967295u, 4294967295u, 1.0, "world must hold fewer than 2^32 cells (requested 4294967295x4294967295)"},
        {400000u, 400000u, 1.0, "world must hold fewer than 2^32 cells (requested 400000x400000)"},
        {0u, 7u, 1.0, "world width and height must be non-zero (requested 0x7)"},
        {64u, 64u, -1.0, "zoom must be a finite positive number, got -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WorldToolApp app = small_app();
        app.world_width = c.width;
        app.world_height = c.height;
        app.zoom = c.zoom;
        // The same app is asked twice, first through the first stage and then through the end of
        // the chain. A single call suffices each time because the refusal comes without a worker
        // to wait for.
        for (const Tab tab : {Tab::TectonicPlates, Tab::Upscale}) {
            ensure_tab_stage(app, tab);
            EXPECT_EQ(workers(app), 0);
            EXPECT_FALSE(app.tectonic_plates.slot.pending);
            EXPECT_FALSE(app.tectonic_plates.slot.output.has_value());
            EXPECT_EQ(app.stage_error, c.message);
        }
    }
}

// A world with more plates than 16-bit indices hold fails its plates stage
// before any seed is sampled past the limit, naming the rows that set it.
TEST(StageRunners, AWorldPastThePlateLimitNamesTheRowsThatSetIt) {
    struct Case {
        std::uint32_t width, height;
        double zoom;
        const char* message;
        void (*edit)(TectonicPlatesSettings&) = nullptr;
    };
    // The plates asked for grow with the world's area and with 1 / Scale^2. At 16000x16000,
    // 7000000000 plates at 0.0001 means 70 at Scale 1, and sqrt(70 / 65535) = 0.03268..., shown
    // rounded up as 0.03269 so that the advice really suffices. With a billion plates set, the
    // Scale would have to be about 506, and the message suggests a smaller world instead. In the
    // last row the request alone would be 28000, within the limit; the seed count is what exceeds
    // it, so the advice names the seed settings.
    const Case cases[] = {
        {16000u, 16000u, 0.0001,
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world (World width, height) at "
         "Scale 0.0001 asks for 7000000000 plates and has more than 65535 plate seeds; a Scale of at least 0.03269 "
         "asks for few enough"},
        {65535u, 65535u, 0.05,
         "tectonic plate generation supports at most 65535 plates, and a 65535x65535 world (World width, height) at "
         "Scale 0.05 asks for 469748 plates and has more than 65535 plate seeds; a Scale of at least 0.1339 asks for "
         "few enough"},
        {65535u, 65535u, 0.05,
         "tectonic plate generation supports at most 65535 plates, and a 65535x65535 world (World width, height) at "
         "Scale 0.05 asks for 6710681601563 plates and has more than 65535 plate seeds; a smaller world asks for "
         "fewer",
         [](TectonicPlatesSettings& s) { s.num_plates = 1000000000; }},
        {16000u, 16000u, 0.05,
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world (World width, height) at "
         "Scale 0.05 has more than 65535 plate seeds, each of them a plate; raise \"Minimum distance\" or turn off "
         "\"Use seed count as plate count\"",
         [](TectonicPlatesSettings& s) { s.use_seed_count_for_plates = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WorldToolApp app = small_app();
        app.world_width = c.width;
        app.world_height = c.height;
        app.zoom = c.zoom;
        if (c.edit) c.edit(app.tectonic_plates.settings);
        run_tab_stage(app, Tab::Upscale);
        EXPECT_EQ(app.stage_error, c.message);
        EXPECT_FALSE(app.tectonic_plates.slot.output.has_value());
        EXPECT_FALSE(app.land_value.slot.output.has_value());
    }
}

TEST(StageRunners, AbandonedWorkerNeverReachesTheState) {
    // The reference result comes from an app that only ever knew seed 2. Any trace of the seed 1
    // run in the other app would show up as a difference.
    WorldToolApp expected = small_app(128, 128, 64, 2);
    run_tab_stage(expected, Tab::TectonicPlates);

    WorldToolApp app = small_app(128, 128, 64, 1);
    ensure_tectonic_plates(app);
    // One call can start the worker but not collect it, so it must still be in the slot however
    // quickly it finishes.
    ASSERT_TRUE(app.tectonic_plates.slot.worker.has_value());
    invalidate_from(app, WorldStage::tectonic_plates);
    EXPECT_FALSE(app.tectonic_plates.slot.worker.has_value());
    // The abandoned worker took its world values when it started, so this change reaches only the
    // next run.
    app.seed = 2;
    run_tab_stage(app, Tab::TectonicPlates);
    ASSERT_TRUE(app.tectonic_plates.slot.output.has_value());
    EXPECT_EQ(*app.tectonic_plates.slot.output, *expected.tectonic_plates.slot.output);
    EXPECT_EQ(app.tectonic_plates.output_seed, 2u);
}

// An abandoned run is cancelled: a stage that would take the better part
// of a minute (the default world at scale 0.05) stops at its next check,
// leaves a cancelled outcome, and the fresh run starts behind it.
TEST(StageRunners, AnAbandonedRunStopsAndTheFreshOneFollows) {
    // The callback runs when the worker ends, while this thread polls the count, hence the atomic.
    // It is declared before app so that it outlives the callback stored there.
    std::atomic<int> finished{0};
    WorldToolApp app = new_world_tool_app(7);
    app.zoom = 0.05;
    app.stage_finished = [&finished] { finished.fetch_add(1); };
    ensure_tectonic_plates(app);
    ASSERT_TRUE(app.tectonic_plates.slot.worker.has_value());
    invalidate_from(app, WorldStage::tectonic_plates);
    ASSERT_TRUE(app.tectonic_plates.slot.abandoned.has_value());
    // Only the worker's own end is awaited here, however busy the machine.
    auto& abandoned = *app.tectonic_plates.slot.abandoned;
    // The worker asks for a frame when it has ended.
    while (finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Holds only if the worker sets its done flag before it calls stage_finished. The other order
    // could wake the application for a result it cannot collect yet.
    ASSERT_TRUE(abandoned.finished());
    // Index 4 is WorkerCancelled in the Outcome variant, after monostate, Output, Error and
    // WorkerPanicked, so reordering those alternatives breaks this check. The slot still holds
    // this worker afterwards; a second take() skips the join because the thread is no longer
    // joinable.
    EXPECT_EQ(abandoned.take().index(), 4u) << "cancelled, not run to its end";

    // The fresh run: a small world, the same as one never preceded by it.
    WorldToolApp expected = small_app(128, 128, 64, 3);
    run_tab_stage(expected, Tab::TectonicPlates);
    // Replaces the slow world in the same app, so the fresh run has to get past the abandoned
    // worker still held in the slot.
    apply_world_settings(app, corvale::testing::small_world_settings(128, 128, 64, 3));
    run_tab_stage(app, Tab::TectonicPlates);
    ASSERT_TRUE(app.tectonic_plates.slot.output.has_value());
    EXPECT_EQ(*app.tectonic_plates.slot.output, *expected.tectonic_plates.slot.output);
}

TEST(StageRunners, AtMostOneAbandonedWorkerPerStage) {
    // Earlier tests may have left abandoned workers behind.
    for (int i = 0; i < 20000 && running_stage_workers() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    // The count covers the whole process, not one app, so a leftover worker would spoil the
    // maximum below. The wait before this is bounded at about 10 seconds (20000 * 500
    // microseconds).
    ASSERT_EQ(running_stage_workers(), 0u);

    // A slider dragged over a running stage: every frame calls the runner,
    // every step of the drag invalidates it.
    WorldToolApp app = small_app(128, 128, 64, 1);
    std::size_t most = 0;
    for (int step = 0; step < 40; ++step) {
        ensure_tectonic_plates(app);
        // Set after the runner call, so a worker started in one step uses the seed of the step
        // before. The last value, 100 + 39 = 139, is not run inside the loop and is what the final
        // run must use.
        app.seed = 100 + static_cast<std::uint64_t>(step);
        invalidate_from(app, WorldStage::tectonic_plates);
        // Sampled right after the invalidation, when a worker has just been abandoned. While it
        // still runs, the next runner call starts nothing and the next invalidation finds no new
        // worker to abandon.
        most = std::max(most, running_stage_workers());
    }
    EXPECT_LE(most, 1u) << "one abandoned worker runs; the next run waits for it";

    WorldToolApp expected = small_app(128, 128, 64, 139);
    run_tab_stage(expected, Tab::TectonicPlates);
    run_tab_stage(app, Tab::TectonicPlates);
    ASSERT_TRUE(app.tectonic_plates.slot.output.has_value());
    EXPECT_EQ(*app.tectonic_plates.slot.output, *expected.tectonic_plates.slot.output);
    EXPECT_EQ(app.tectonic_plates.output_seed, 139u);
}

TEST(StageRunners, NoResourcesWithoutABiomeTable) {
    WorldToolApp app = small_app();
    run_tab_stage(app, Tab::Regions);
    ASSERT_TRUE(app.regions.slot.output.has_value());
    // Changed without invalidating, so the outputs up to regions stay and only the resources stage
    // meets the bad value. Set at the start, it would have stopped the plates stage with the zoom
    // message instead.
    app.zoom = std::numeric_limits<double>::infinity();
    run_tab_stage(app, Tab::Resources);
    // A failure to build the biome table counts as a failure of the resources stage: it is no
    // longer pending, so it is not tried again on every call.
    EXPECT_FALSE(app.resources.slot.pending);
    EXPECT_FALSE(app.resources.slot.output.has_value());
    EXPECT_EQ(app.stage_error, "biome world scale must be finite and positive");
}

}  // namespace
}  // namespace corvale::viewer
