/*
 * Checks the worker from its pure rules up to the whole thread: pacing and settings by value, the
 * overview against sampled cells, generation against edited copies of the data folder, and the
 * worker itself over real channels. Most of the thread tests share a harness that starts the
 * worker, sends it commands, polls its events under a deadline and joins it at the end. They
 * depend on the order of events, with Generating ahead of a world's snapshot or failure, and on
 * timing margins tied to the worker's intervals.
 */
#include "halvane/src/bin/worker/worker.hpp"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvale/src/world/cell_sample.hpp"
#include "halvane/src/bin/worker/overview.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "pellmark/src/data_dir.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(PacedDays, DaysAndIntervalsPerSpeed) {
    struct Case {
        SimSpeed speed;
        Clock::duration since;
        std::optional<std::uint64_t> days;
    };
    // The times sit on both sides of a threshold, such as 999 ms and 1 s, because an interval
    // counts as reached when it is exactly met.
    const Case cases[] = {
        {SimSpeed::Paused, 10s, std::nullopt},     {SimSpeed::OneDay, 999ms, std::nullopt},
        {SimSpeed::OneDay, 1s, 1},                 {SimSpeed::ThirtyDays, 99ms, std::nullopt},
        {SimSpeed::ThirtyDays, 100ms, 3},          {SimSpeed::OneYear, 100ms, 36},
        {SimSpeed::OneYear, 50ms, std::nullopt},   {SimSpeed::Full, 0ms, 30},
    };
    for (const auto& c : cases) EXPECT_EQ(paced_days(c.speed, c.since), c.days) << sim_speed_label(c.speed);
    EXPECT_STREQ(sim_speed_label(SimSpeed::ThirtyDays), "30 days / sec");
    EXPECT_STREQ(sim_speed_label(SimSpeed::Full), "Full speed");
}

TEST(WorldSettingsFor, OverridesSizeZoomAndCap) {
    // The values follow the member order: seed, settlements, chunks, chunk size, generation cap.
    // Reordering the struct would silently change the meaning of these brace lists.
    RegenerationSettings s{7, 6, 1600, 16, 1200};
    auto ws = world_settings_for(s);
    ASSERT_TRUE(ws) << ws.error().full();
    EXPECT_EQ(ws->seed, 7u);
    EXPECT_EQ(ws->world_width, 1600u);
    EXPECT_EQ(ws->world_height, 1600u);
    EXPECT_EQ(ws->chunk_size, 16u);
    EXPECT_DOUBLE_EQ(ws->zoom, 0.1);
    EXPECT_EQ(ws->max_generation_dimension, 1200u);
    // A cap above the world's side is cut to its 1600 chunks.
    s.generation_size = 4000;
    EXPECT_EQ(world_settings_for(s)->max_generation_dimension, 1600u);
    s.world_chunks = 16000;
    EXPECT_DOUBLE_EQ(world_settings_for(s)->zoom, 1.0);
}

TEST(WorldSettingsFor, RefusesWorldsBeyondTheTileAndCellRanges) {
    // One case for each guard. 2147483648 is one more than the largest i32; 70000 and 32768 each
    // pass alone but their product does not; and the last has few enough tiles but too many cells.
    const std::pair<RegenerationSettings, const char*> cases[] = {
        {{1, 6, 64, 2147483648u, 64}, "chunk size of 2147483648 tiles"},
        {{1, 6, 70000, 32768, 64}, "2293760000 tiles across"},
        {{1, 6, 65536, 1, 64}, ""},  // 2^32 cells
    };
    for (const auto& [s, words] : cases) {
        const auto ws = world_settings_for(s);
        ASSERT_FALSE(ws) << s.world_chunks;
        EXPECT_NE(ws.error().full().find(words), std::string::npos) << ws.error().full();
    }
    // One chunk less per side gives 4294836225 cells, just under 2^32, and is accepted.
    EXPECT_TRUE(world_settings_for({1, 6, 65535, 1, 64}));
}

TEST(Overview, SizeRule) {
    // A world within 2048 keeps its size, and a larger one is scaled until its longer side is
    // 2048. Neither side drops below 1: halving 4096 x 1 leaves a height of 1.
    EXPECT_EQ(overview_size({64, 64}), (Size2{64, 64}));
    EXPECT_EQ(overview_size({16000, 16000}), (Size2{2048, 2048}));
    EXPECT_EQ(overview_size({4096, 1}), (Size2{2048, 1}));
    EXPECT_EQ(overview_size({0, 0}), (Size2{1, 1}));
}

TEST(Overview, OnePixelPerCellShowsTheBiomeColour) {
    const auto world = testing::small_world(8, 6, [](std::uint32_t x, std::uint32_t) { return x >= 4; });
    // With the image as large as the world each block is a single cell, so the mean is exactly
    // that cell's colour and can be compared without a tolerance.
    const Bytes px = render_overview(*world, Size2{8, 6});
    ASSERT_EQ(px.size(), 8u * 6u * 3u);
    for (std::uint32_t y = 0; y < 6; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const auto biome = corvale::sample_world_cell(*world, x, y).biome;
            const auto& c = world->biome_table->defs.at(biome).color;
            // Rows follow one another with three bytes to a pixel: x = 2, y = 1 starts at (8 + 2)
            // * 3 = 30.
            const std::size_t i = (y * 8 + x) * 3;
            EXPECT_EQ(px[i], c[0]);
            EXPECT_EQ(px[i + 1], c[1]);
            EXPECT_EQ(px[i + 2], c[2]);
        }
    }
    // Halved, each pixel averages 2 x 2 cells.
    const Bytes half = render_overview(*world, Size2{4, 3});
    // Only the buffer's size is checked here, 4 * 3 * 3 = 36 bytes, not the averaged colours.
    EXPECT_EQ(half.size(), 4u * 3u * 3u);
}

// A worker on its own thread with real channels.
class WorkerRun {
public:
    // Keeps the GUI's end of each channel and moves the other ends into the thread. The thread
    // starts last because it may send events and call the repaint callback at once.
    WorkerRun(RegenerationSettings settings, SimSpeed speed, WorkerOptions options = {}) {
        auto [cs, cr] = platform::make_channel<WorkerCommand>();
        auto [es, er] = platform::make_channel<WorkerEvent>();
        commands_.emplace(std::move(cs));
        events_.emplace(std::move(er));
        // Replaces any callback the caller set. It captures this, so the object must outlive the
        // thread, which the join in the destructor ensures.
        options.request_repaint = [this] { repaints_.fetch_add(1); };
        thread_ = std::thread(worker_thread_main, std::move(cr), std::move(es), std::move(options), settings, speed);
    }
    // The worker is told to end before the join, which would otherwise wait on a running loop.
    // After end_and_join the thread is no longer joinable and the join is skipped; destroying a
    // std::thread that is still joinable would terminate the program.
    ~WorkerRun() {
        send(Shutdown{});
        commands_.reset();
        if (thread_.joinable()) thread_.join();
    }

    void send(WorkerCommand c) { commands_->send(std::move(c)); }

    // The next event within the time, or none.
    std::optional<WorkerEvent> next(Clock::duration within = 60s) {
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            // Tried before the closed test, so an event that is already waiting is returned first.
            // An empty result therefore means either that time ran out or that the channel closed.
            if (auto e = events_->try_receive()) return e;
            if (events_->closed()) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
    // A timeout gives null without a failure, so callers must check for it. An event of another
    // kind is consumed and recorded as a failure.
    std::shared_ptr<const ViewSnapshot> next_snapshot(Clock::duration within = 60s) {
        auto e = next(within);
        if (!e) return nullptr;
        if (auto* s = std::get_if<SnapshotReady>(&*e)) return s->snapshot;
        ADD_FAILURE() << "expected a snapshot, got event " << e->index();
        return nullptr;
    }
    // Lets a test look at the event channel after the worker has gone, which the destructor alone
    // would not allow.
    void end_and_join() {
        send(Shutdown{});
        thread_.join();
    }
    EventReceiver& events() { return *events_; }
    int repaints() const { return repaints_.load(); }

private:
    std::optional<CommandSender> commands_;
    std::optional<EventReceiver> events_;
    // Raised on the worker's thread and read on the test's, hence atomic.
    std::atomic<int> repaints_{0};
    std::thread thread_;
};

// Seed 1, 6 settlements, 64 chunks a side of 32 tiles, and a cap of 64. The side is below 2048, so
// the overview has one pixel per cell.
const RegenerationSettings kSmall{1, 6, 64, 32, 64};

TEST(Worker, PausedStartPublishesOneSnapshotThenStepsOnRequest) {
    WorkerRun run(kSmall, SimSpeed::Paused);
    // Generating is sent before any work starts, so it has to be the first event.
    auto first = run.next();
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::holds_alternative<Generating>(*first));
    EXPECT_EQ(std::get<Generating>(*first).settings, kSmall);
    const auto s0 = run.next_snapshot();
    ASSERT_TRUE(s0);
    EXPECT_EQ(s0->world_id, 1u);
    EXPECT_EQ(s0->day, 0u);
    EXPECT_EQ(s0->world_cells, (Size2{64, 64}));
    EXPECT_EQ(s0->overview_size, (Size2{64, 64}));
    EXPECT_EQ(s0->overview_pixels->size(), 64u * 64u * 3u);
    EXPECT_FALSE(s0->settlements.empty());
    // Paused: nothing more without a step.
    EXPECT_FALSE(run.next(400ms));

    // Two steps 50 ms apart: the second waits for the 200 ms throttle.
    run.send(SetSpeed{SimSpeed::Paused});
    // The 400 ms wait above has used up the snapshot interval, so this step can be published
    // without delay.
    run.send(Step{});
    const auto s1 = run.next_snapshot();
    const auto t1 = Clock::now();
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->day, 1u);
    std::this_thread::sleep_for(50ms);
    run.send(Step{});
    const auto s2 = run.next_snapshot();
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->day, 2u);
    // The worker starts its interval close to the send, while t1 is read only after the test has
    // polled the event. The measured gap can thus be a little under 200 ms, and 180 leaves room
    // for that.
    EXPECT_GE(Clock::now() - t1, 180ms);
    // One request for Generating and one for each of the three snapshots make four.
    EXPECT_GE(run.repaints(), 4);
}

TEST(Worker, ThrottlesSnapshotsAtFullSpeedAndPacesThirtyDaysASecond) {
    WorkerRun run(kSmall, SimSpeed::Paused);
    // This event and the first snapshot are taken out of the way, so that only snapshots made at
    // full speed are timed.
    ASSERT_TRUE(run.next());
    ASSERT_TRUE(run.next_snapshot());
    run.send(SetSpeed{SimSpeed::Full});
    std::vector<Clock::time_point> times;
    std::vector<std::uint64_t> days;
    const auto end = Clock::now() + 1200ms;
    while (Clock::now() < end) {
        // The wait is limited to what is left of the 1200 ms, so the last one does not run past
        // the end.
        if (auto s = run.next_snapshot(end - Clock::now())) {
            times.push_back(Clock::now());
            days.push_back(s->day);
        }
    }
    ASSERT_GE(times.size(), 2u);
    // Snapshots at 0, 200 and so on up to 1200 ms make seven at most.
    EXPECT_LE(times.size(), 7u);
    // The 150 ms bound allows for one event being picked up late and the next on time. The days
    // are multiples of 30 because the world began at day 0 and had no single steps.
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 150ms);
        EXPECT_GT(days[i], days[i - 1]);
        EXPECT_EQ(days[i] % 30, 0u);  // full speed steps 30 days a pass
    }

    // 30 days / sec: 3 days every 100 ms.
    run.send(SetSpeed{SimSpeed::ThirtyDays});
    // Gives the worker time to take up the new speed. The drain that follows throws away snapshots
    // still queued from full speed, which would otherwise spoil the starting day.
    std::this_thread::sleep_for(100ms);
    while (run.events().try_receive()) {}
    auto before = run.next_snapshot(2s);
    ASSERT_TRUE(before);
    const auto t0 = Clock::now();
    std::shared_ptr<const ViewSnapshot> after;
    // Keeps the latest snapshot. A wait begun just before the second is over can run on to the
    // next one, about 200 ms later.
    while (Clock::now() - t0 < 1000ms) {
        if (auto s = run.next_snapshot(1500ms)) after = s;
    }
    ASSERT_TRUE(after);
    // About 30 days are expected. The upper bound of 36 is twelve steps of 3 days, matching a last
    // snapshot at 1200 ms; the lower bound of 9 leaves room for a slow machine.
    const std::uint64_t gained = after->day - before->day;
    EXPECT_EQ(gained % 3, 0u);
    EXPECT_GE(gained, 9u);
    EXPECT_LE(gained, 36u);
}

TEST(Worker, OneDayASecond) {
    WorkerRun run(kSmall, SimSpeed::OneDay);
    ASSERT_TRUE(run.next());
    const auto s0 = run.next_snapshot();
    ASSERT_TRUE(s0);
    // No automatic step is due in the first second, so the first snapshot still shows the founding
    // day.
    EXPECT_EQ(s0->day, 0u);
    const auto s1 = run.next_snapshot(3s);
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->day, 1u);
    // The next step is due a full second after the last, so 700 ms pass with nothing new to
    // publish.
    EXPECT_FALSE(run.next(700ms));
}

TEST(Worker, FailureWaitsThenRegeneratesWithTheNextWorldId) {
    RegenerationSettings bad = kSmall;
    // One above the largest i32, so the settings are refused before definitions are loaded or a
    // world is generated.
    bad.chunk_size = 2147483648u;
    WorkerRun run(bad, SimSpeed::Paused);
    ASSERT_TRUE(std::holds_alternative<Generating>(*run.next()));
    auto failed = run.next();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(std::holds_alternative<Failed>(*failed));
    // rfind from position 0 can match only at the start, which makes this a prefix test; the rest
    // of the message is left open.
    EXPECT_EQ(std::get<Failed>(*failed).text.rfind("generating world: a chunk size of 2147483648 tiles", 0), 0u)
        << std::get<Failed>(*failed).text;
    // While waiting: Step is dropped, speed is remembered.
    run.send(Step{});
    run.send(SetSpeed{SimSpeed::Paused});
    // The silence shows that neither command produced an event or started a generation.
    EXPECT_FALSE(run.next(100ms));
    run.send(Regenerate{kSmall});
    auto gen = run.next();
    ASSERT_TRUE(gen);
    ASSERT_TRUE(std::holds_alternative<Generating>(*gen));
    const auto s = run.next_snapshot();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->world_id, 1u);  // a failed generation takes no id
    EXPECT_EQ(s->day, 0u);
    // This time the failure follows a running world, so the command is taken by the running loop
    // and not by the wait after a failure.
    run.send(Regenerate{bad});
    ASSERT_TRUE(std::holds_alternative<Generating>(*run.next()));
    ASSERT_TRUE(std::holds_alternative<Failed>(*run.next()));
    run.send(Regenerate{kSmall});
    ASSERT_TRUE(std::holds_alternative<Generating>(*run.next()));
    const auto again = run.next_snapshot();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->world_id, 2u);
}

TEST(Worker, ClicksDuringAGenerationStartOneMoreWithTheLatestSettings) {
    WorkerRun run(kSmall, SimSpeed::Paused);
    ASSERT_TRUE(run.next());  // Generating: the worker reads no commands now
    RegenerationSettings latest = kSmall;
    // Four requests with seeds 10 to 13 pile up in the channel while the first world is being
    // generated.
    for (std::uint64_t seed = 10; seed < 14; ++seed) {
        latest.seed = seed;
        run.send(Regenerate{latest});
    }
    std::vector<RegenerationSettings> generating;
    std::shared_ptr<const ViewSnapshot> last;
    for (;;) {
        auto e = run.next(20s);
        if (!e) break;
        if (auto* g = std::get_if<Generating>(&*e)) generating.push_back(g->settings);
        // The queue is read before a world's first snapshot, so the first world is normally
        // dropped unseen. The loop accepts its snapshot anyway and stops only at the latest seed.
        if (auto* s = std::get_if<SnapshotReady>(&*e)) {
            last = s->snapshot;
            if (last->seed == latest.seed) break;
        }
    }
    // The first Generating was consumed before the loop, so the single one counted here stands for
    // all four requests.
    ASSERT_EQ(generating.size(), 1u);
    EXPECT_EQ(generating[0], latest);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->seed, 13u);
}

TEST(Worker, UnknownResourceOfABusinessKindFails) {
    // The process id keeps test processes running side by side apart, and the removal below clears
    // what an earlier run may have left under the same name.
    const fs::path dir = fs::temp_directory_path() / ("halvane_worker_data_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(pellmark::resolve_data_dir() / "halvane", dir / "halvane", fs::copy_options::recursive);
    const fs::path kind = dir / "halvane" / "business_kinds" / "clay_pit.json";
    std::stringstream text;
    text << std::ifstream(kind).rdbuf();
    std::string json = text.str();
    // The 8 is the length of the text searched for, brackets and quotes included. If the file no
    // longer held that text, replace would throw std::out_of_range.
    json.replace(json.find("[\"clay\"]"), 8, "[\"moonstone\"]");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the worker starts.
    std::ofstream(kind, std::ios::trunc) << json;

    WorkerOptions options;
    options.data_dir = dir;
    WorkerRun run(kSmall, SimSpeed::Paused, options);
    ASSERT_TRUE(std::holds_alternative<Generating>(*run.next()));
    auto failed = run.next();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(std::holds_alternative<Failed>(*failed));
    // No "loading" prefix appears, because generate passes on the error of this check without
    // adding a context.
    EXPECT_EQ(std::get<Failed>(*failed).text,
              fmt::format("failed to validate {}: invalid business site requirements: business `clay_pit` references "
                          "unknown world resource `moonstone`",
                          kind.native()));
    // Still answering.
    run.end_and_join();
    // The worker's ends of the channels are gone after the join. A closed channel here shows that
    // the worker still obeyed Shutdown after the failure.
    EXPECT_TRUE(run.events().closed());
    fs::remove_all(dir);
}

// One change to a copy of the shipped data folder: `from` replaced by `to`
// in the file, or, with no `from`, the file removed.
struct Edit {
    // Relative to the root of the copy, so it begins with "halvane/".
    const char* relative;
    const char* from = nullptr;
    const char* to = nullptr;
};

// A copy of the shipped data folder with some files edited or removed.
class EditedData {
public:
    // The folder's name depends only on the process id. Two objects alive at once would share it,
    // and the second would wipe the first one's files, so only one may exist at a time.
    explicit EditedData(const std::vector<Edit>& edits)
        : dir_(fs::temp_directory_path() / ("halvane_worker_edit_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy(pellmark::resolve_data_dir() / "halvane", dir_ / "halvane", fs::copy_options::recursive);
        for (const Edit& edit : edits) {
            const fs::path file = dir_ / edit.relative;
            // Set by the first edit only, so with several edits the expected text can still name
            // one file.
            if (file_.empty()) file_ = file;
            if (!edit.from) {
                fs::remove(file);
                continue;
            }
            std::stringstream text;
            text << std::ifstream(file).rdbuf();
            std::string json = text.str();
            const std::size_t at = json.find(edit.from);
            // Text that is missing is recorded as a failure and the file is written back
            // unchanged, so a change in the shipped data shows up here and not as a puzzling error
            // later.
            if (at == std::string::npos) ADD_FAILURE() << edit.from << " is not in " << edit.relative;
            else json.replace(at, std::string_view(edit.from).size(), edit.to);
            std::ofstream(file, std::ios::trunc) << json;
        }
    }
    ~EditedData() { fs::remove_all(dir_); }
    const fs::path& dir() const { return dir_; }
    // The first edited file.
    std::string file() const { return file_.native(); }

private:
    fs::path dir_;
    fs::path file_;
};

// Broken or incomplete definitions are reported before any world is
// generated, with the file or folder that holds them; so is a kind naming a
// good no file defines, or a resource the world settings do not define.
TEST(Generate, ReportsBrokenDefinitionsBeforeGeneratingAWorld) {
    // Texts that begin with "loading" come from a loader, whose errors generate wraps in a
    // context. The others come from the checks between definitions, which are passed on as they
    // are.
    const struct {
        std::vector<Edit> edits;
        std::string error;  // {file}: the first edited file; {dir}: the data folder
    } cases[] = {
        {{{"halvane/goods/grain.json", R"("base_price": 1.2)", R"("base_price": -1)"}},
         "loading goods: failed to validate {file}: good `grain` has an invalid `base_price`: -1 is not a finite number "
         "above 0 and at most 1000000"},
        {{{"halvane/business_kinds/windmill.json", R"("output_good": "flour")", R"("output_good": "flour_x")"}},
         "failed to validate {file}: business `windmill` names unknown good `flour_x` in `output_good`"},
        {{{"halvane/civilizations/vessary.json", R"("openness": 0.9)", R"("openness": 9)"}},
         "loading civilizations: failed to validate {file}: civilisation `vessary` has an invalid "
         "`culture.values.openness`: 9 is not a finite number from 0 to 1"},
        {{{"halvane/business_kinds/clay_pit.json", R"(["clay"])", R"(["moonstone"])"}},
         "failed to validate {file}: invalid business site requirements: business `clay_pit` references unknown world "
         "resource `moonstone`"},
        {{{"halvane/business_kinds/iron_mine.json", R"("search_radius_km": 6.0)", R"("search_radius_km": 1e30)"}},
         "loading business definitions: failed to validate {file}: business `iron_mine` has an invalid "
         "`environment.search_radius_km`: 1000000000000000000000000000000 is not a finite number above 0 and at most "
         "10"},
        {{{"halvane/business_kinds/windmill.json", R"("max_workers": 3)", R"("max_workers": 0)"}},
         "loading business definitions: failed to validate {file}: business `windmill` makes `flour` but has a "
         "`max_workers` of 0: no one could work it"},
        {{{"halvane/civilizations/tethwyn.json", R"("species": "fenkin")", R"("species": "")"}},
         "loading civilizations: failed to validate {file}: civilisation `tethwyn` has an empty `species`"},
        {{{"halvane/business_kinds/cottage.json"}},
         "{dir}/halvane/business_kinds defines no business kind that houses people on need (a `residential_capacity` "
         "above 0, no `output_good` and no `development` rule, as a cottage has): settlements could not build homes "
         "for their households"},
        {{{"halvane/civilizations/aldmark.json", R"("species": "human")", R"("species": "elf")"},
          {"halvane/civilizations/corrin_league.json", R"("species": "human")", R"("species": "elf")"},
          {"halvane/civilizations/hallowmere.json", R"("species": "human")", R"("species": "elf")"},
          {"halvane/civilizations/vessary.json", R"("species": "human")", R"("species": "elf")"}},
         "HalvaneEngine requires at least one human civilization: no civilisation in {dir}/halvane/civilizations has "
         "the species \"human\""},
    };
    for (const auto& c : cases) {
        // Adds the first edited file to any failure message, which tells the cases of the loop
        // apart.
        SCOPED_TRACE(c.edits.front().relative);
        // Lives for one pass of the loop: its destructor deletes the folder, so it must outlast
        // the call to generate.
        const EditedData data(c.edits);
        WorkerOptions options;
        options.data_dir = data.dir();
        // Set up before generate runs, so that the last check can show that no "generating world"
        // message was logged.
        platform::log::Capture capture;
        const auto g = generate(kSmall, options);
        ASSERT_FALSE(g);
        // fmt checks literal format strings at compile time; this one is picked at run time and
        // needs fmt::runtime. Named arguments let a case use either placeholder and ignore the
        // other.
        EXPECT_EQ(g.error().full(), fmt::format(fmt::runtime(c.error), fmt::arg("file", data.file()),
                                                fmt::arg("dir", data.dir().native())));
        EXPECT_TRUE(capture.with_message("generating world").empty());
    }
}

TEST(Worker, EndsWhenTheGuiHasGone) {
    auto [cs, cr] = platform::make_channel<WorkerCommand>();
    auto [es, er] = platform::make_channel<WorkerEvent>();
    std::thread t(worker_thread_main, std::move(cr), std::move(es), WorkerOptions{}, kSmall, SimSpeed::Full);
    {
        // The receiver is destroyed at the closing brace while the command sender stays alive, so
        // the worker has to learn of it from a failed send. If Generating got through first, a
        // later snapshot fails to send and ends it.
        EventReceiver gone = std::move(er);
    }
    // The join returning is the actual check; a worker that kept running would hang the test here.
    t.join();  // Generating cannot be delivered: the worker ends
    SUCCEED();
}

}  // namespace
}  // namespace halvane::viewer
