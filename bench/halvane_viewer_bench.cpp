// halvane_viewer's worker side: a world from the defaults up to its first
// snapshot, the snapshot builder at 6 and 120 settlements, and the CPU the
// simulation's threads take while the worker sleeps at "1 year / sec".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <sys/resource.h>

#include "halvane/src/bin/snapshot/snapshot.hpp"
#include "halvane/src/bin/worker/worker.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "platform/pool.hpp"

namespace {

using halvane::viewer::RegenerationSettings;

// 16000 chunks of 32 tiles from a 1200 generation grid, 6 settlements.
void BM_LaunchToDayZero(benchmark::State& state) {
    for (auto _ : state) {
        auto g = halvane::viewer::generate(RegenerationSettings{1, 6, 16000, 32, 1200}, {});
        if (!g) {
            state.SkipWithError(g.error().full().c_str());
            return;
        }
        auto snap = halvane::viewer::build_view_snapshot(*g->engine, 1, 1, g->world, g->overview_size.width,
                                                         g->overview_size.height, g->overview);
        benchmark::DoNotOptimize(snap.settlements.size());
    }
}
BENCHMARK(BM_LaunchToDayZero)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A year into a world of the default size with the given number of settlements.
const halvane::viewer::Generation& year_old_world(std::uint64_t settlements) {
    static std::map<std::uint64_t, halvane::viewer::Generation> worlds;
    auto it = worlds.find(settlements);
    if (it == worlds.end()) {
        auto g = halvane::viewer::generate(RegenerationSettings{3, settlements, 16000, 32, 1200}, {});
        if (!g) std::abort();
        halvane::step_days(*g->engine, 365);
        it = worlds.emplace(settlements, std::move(*g)).first;
    }
    return it->second;
}

void BM_BuildViewSnapshot(benchmark::State& state) {
    const auto& g = year_old_world(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        auto snap = halvane::viewer::build_view_snapshot(*g.engine, 1, 1, g.world, g.overview_size.width,
                                                         g.overview_size.height, g.overview);
        benchmark::DoNotOptimize(snap.territory_pixels->data());
    }
    state.counters["settlements"] = static_cast<double>(g.engine->settlements.size());
}
BENCHMARK(BM_BuildViewSnapshot)->Arg(6)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

// User plus system CPU seconds so far of the process (RUSAGE_SELF) or of
// the calling thread (RUSAGE_THREAD).
double cpu_seconds(int who) {
    rusage use{};
    getrusage(who, &use);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The worker's loop at "1 year / sec" for a few seconds on `threads` pool
// threads: it steps when the pacing says so and sleeps 5 ms between looks,
// as run_world does. The CPU time of the process's other threads while the
// loop sleeps is what the simulation's idle threads cost; it should be near
// nothing. The loop's own thread is counted apart: waking from each sleep
// costs it a little.
void BM_OneYearPerSecondIdle(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLength = std::chrono::seconds(4);
    const auto threads = static_cast<int>(state.range(0));
    const auto& g = year_old_world(6);
    double asleep_cpu = 0.0;
    double asleep_own_cpu = 0.0;
    double stepping_cpu = 0.0;
    double wall = 0.0;
    std::uint64_t days = 0;
    for (auto _ : state) {
        halvane::HalvaneEngine engine = *g.engine;
        platform::with_threads(threads, [&] {
            const Clock::time_point start = Clock::now();
            Clock::time_point last_step = start;
            while (Clock::now() - start < kLength) {
                if (const auto paced = halvane::viewer::paced_days(halvane::viewer::SimSpeed::OneYear,
                                                                   Clock::now() - last_step)) {
                    const double cpu = cpu_seconds(RUSAGE_SELF);
                    halvane::step_days(engine, *paced);
                    stepping_cpu += cpu_seconds(RUSAGE_SELF) - cpu;
                    last_step = Clock::now();
                    days += *paced;
                }
                const double own = cpu_seconds(RUSAGE_THREAD);
                const double cpu = cpu_seconds(RUSAGE_SELF);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const double own_took = cpu_seconds(RUSAGE_THREAD) - own;
                asleep_cpu += cpu_seconds(RUSAGE_SELF) - cpu - own_took;
                asleep_own_cpu += own_took;
            }
            wall += std::chrono::duration<double>(Clock::now() - start).count();
        });
    }
    state.counters["days_per_s"] = static_cast<double>(days) / wall;
    state.counters["asleep_cpu_ms_per_s"] = 1e3 * asleep_cpu / wall;
    state.counters["asleep_own_cpu_ms_per_s"] = 1e3 * asleep_own_cpu / wall;
    state.counters["stepping_cpu_ms_per_s"] = 1e3 * stepping_cpu / wall;
}
BENCHMARK(BM_OneYearPerSecondIdle)->ArgName("threads")->Arg(8)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)
    ->UseRealTime();

}  // namespace

// ---- the map on the GUI thread ----

#include <imgui.h>

#include "gui/headless.hpp"
#include "gui/panels.hpp"
#include "halvane/src/bin/map/detail_lattice.hpp"
#include "halvane/src/bin/map/map_painter_ui.hpp"
#include "halvane/src/bin/map/map_view_ui.hpp"
#include "halvane/src/bin/map/painter.hpp"
#include "halvane/src/bin/shell/viewer_state.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane::viewer;

std::shared_ptr<const ViewSnapshot> snapshot_of(const Generation& g) {
    return std::make_shared<const ViewSnapshot>(build_view_snapshot(*g.engine, 1, 1, g.world, g.overview_size.width,
                                                                    g.overview_size.height, g.overview));
}

// paint_map and its replay at 120 settlements, plans drawn (0.12 points per
// tile and more), centred on the first town.
void BM_PaintMapAndReplay(benchmark::State& state) {
    const auto snap = snapshot_of(year_old_world(120));
    gui::HeadlessGui gui(ImVec2(1500, 900));
    PaintInput in;
    in.region = ScreenRect{{265, 0}, {1145, 900}};
    in.snapshot = snap.get();
    in.zoom = static_cast<float>(state.range(0)) / 100.0f;
    const auto& first = snap->settlements.front();
    in.pan = {static_cast<float>(first.chunk_x * 32), static_cast<float>(first.chunk_y * 32)};
    in.selection = first.id;
    std::size_t commands = 0;
    for (auto _ : state) {
        gui.frame([&](gui::Frame&) {
            ImGui::Begin("bench");
            const PaintResult r = paint_map(in);
            replay_draw_list(ImGui::GetWindowDrawList(), r.commands);
            commands = r.commands.size();
            ImGui::End();
        });
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["settlements"] = static_cast<double>(snap->settlements.size());
}
BENCHMARK(BM_PaintMapAndReplay)->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1024 x 1024 lattice refill: coarse (a chunk a texel) and fine (a tile).
void BM_LatticeRefill(benchmark::State& state) {
    const auto& g = year_old_world(6);
    LatticePlan plan;
    plan.step = static_cast<std::uint32_t>(state.range(0));
    plan.width = plan.step >= 32 ? 1024 : 768;
    plan.height = plan.width;
    plan.origin_x = 7000 * 32;
    plan.origin_y = 7000 * 32;
    const int threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        platform::with_threads(threads, [&] { benchmark::DoNotOptimize(fill_lattice(*g.world, 1, plan).data()); });
    }
    state.counters["texels"] = static_cast<double>(plan.width) * plan.height;
}
BENCHMARK(BM_LatticeRefill)->Args({32, 8})->Args({1, 8})->Args({32, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole map frames on the GUI thread while panning and zooming the default
// world (lattice rebuilds included, GPU excluded).
void BM_MapFramesPanAndZoom(benchmark::State& state) {
    const auto snap = snapshot_of(year_old_world(6));
    gui::HeadlessGui gui(ImVec2(1500, 900));
    auto [cs, cr] = platform::make_channel<WorkerCommand>();
    auto [es, er] = platform::make_channel<WorkerEvent>();
    ViewerState s(std::move(cs), std::move(er));
    s.snapshot = snap;
    s.overview_texture = gui.textures().load("civ-world-1", gui::from_rgb(snap->overview_size.width, snap->overview_size.height, *snap->overview_pixels));
    // Around the first town: 40 points a frame, turning every 30 frames;
    // the zoom doubles every 60 frames from 0.05 to 1.6 points per tile and
    // back, through coarse and fine lattices.
    const auto& first = snap->settlements.front();
    s.fit_pending = false;
    s.auto_fit = false;
    s.zoom_set = true;
    s.zoom = 0.05f;
    s.pan = {static_cast<float>(first.chunk_x * 32), static_cast<float>(first.chunk_y * 32)};
    std::uint64_t frame = 0;
    double lattice_frames = 0;
    double longest = 0.0;
    double slow = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        gui.frame([&](gui::Frame& f) { gui::central_panel([&] { map_view_ui(s, f); }); });
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        longest = std::max(longest, ms);
        slow += ms > 1000.0 / 60.0 ? 1 : 0;
        const float direction = (frame / 30) % 2 == 0 ? 1.0f : -1.0f;
        s.pan[0] += direction * 40.0f / s.zoom;
        ++frame;
        if (frame % 60 == 0) s.zoom *= (frame / 60) % 10 < 5 ? 2.0f : 0.5f;
        lattice_frames += s.detail_lattice ? 1 : 0;
    }
    state.counters["frames_with_lattice"] = lattice_frames;
    state.counters["longest_ms"] = longest;
    state.counters["frames_over_16_7ms"] = slow;
}
BENCHMARK(BM_MapFramesPanAndZoom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

}  // namespace
