// Hydrology at the default 1200 x 1200 generation grid: flow routing in
// cells per second, droplet erosion in droplets per second, and the whole
// stage. Inputs come from the real earlier stages on the default settings;
// should one of them fail, a synthetic island stands in.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "corvale/src/hydrology/droplet.hpp"
#include "corvale/src/hydrology/flow.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/hydrology_island.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/pool.hpp"

namespace {

// Runs the generation chain on the default settings up to rainfall and turns its results into
// hydrology's input. A failed chain gives nullopt rather than ending the program, which lets
// bench_input() pick its fallback.
std::optional<corvale::HydrologyInput> from_stages() {
    const auto chain =
        corvale::testing::run_chain(corvale::load_default_world_settings(), corvale::WorldStage::rainfall);
    if (!chain) return std::nullopt;
    return corvale::hydrology_input(chain->settings, *chain);
}

// Built on the first call and then shared by the benchmarks below. Each of them calls this before
// its loop, so the cost of the earlier stages stays out of the timings. The reference is const: a
// benchmark that needs to change or consume the input takes its own copy.
const corvale::HydrologyInput& bench_input() {
    static const corvale::HydrologyInput input = [] {
        if (auto real = from_stages()) return std::move(*real);
        // Printed because the figures then describe different terrain and shouldn't be compared
        // with those of a run on the real stages.
        std::fprintf(stderr, "hydrology bench: earlier stages failed, using a synthetic island\n");
        return corvale::testing::hydrology_island(1200);
    }();
    return input;
}

void BM_RouteFlow(benchmark::State& state) {
    const auto& in = bench_input();
    // Worked out once ahead of the loop, so the time covers the routing alone and not the
    // preparation of flow_source.
    const auto work = corvale::hydrology_working_values(in.settings, in.world_span, in.moisture, in.cell_values,
                                                        in.width, in.height, in.water_level_threshold);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            // The result is local to the lambda, so creating and releasing its buffers counts in
            // every iteration. BM_RouteFlowReused differs in just this.
            auto r = corvale::route_flow(in.elevation, in.cell_values, in.width, in.height, in.water_level_threshold,
                                         work.flow_source);
            benchmark::DoNotOptimize(r.flow.data());
        });
    }
    // Items are grid cells: a 1200 x 1200 grid adds 1,440,000 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.width) * in.height);
}
// The argument is the thread count. Rates use wall time, since processor time is by default taken
// from the main thread alone and would miss the work of the other threads.
BENCHMARK(BM_RouteFlow)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The routing as the erosion loop repeats it: into the buffers of the last.
void BM_RouteFlowReused(benchmark::State& state) {
    const auto& in = bench_input();
    const auto work = corvale::hydrology_working_values(in.settings, in.world_span, in.moisture, in.cell_values,
                                                        in.width, in.height, in.water_level_threshold);
    const int threads = static_cast<int>(state.range(0));
    // Has to live outside the loop to keep its buffers between iterations. The first iteration
    // starts from an empty routing.
    corvale::FlowRouting r;
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            corvale::route_flow_into(r, in.elevation, in.cell_values, in.width, in.height, in.water_level_threshold,
                                     work.flow_source);
            benchmark::DoNotOptimize(r.flow.data());
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.width) * in.height);
}
BENCHMARK(BM_RouteFlowReused)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DropletErosion(benchmark::State& state) {
    const auto& in = bench_input();
    const auto work = corvale::hydrology_working_values(in.settings, in.world_span, in.moisture, in.cell_values,
                                                        in.width, in.height, in.water_level_threshold);
    // This plan serves only to count the droplets. The timed call isn't handed it, but gets the
    // same mask, moisture, size, cell length and settings.
    const auto setup = corvale::plan_droplet_erosion(work.land_mask, in.moisture, in.width, in.height,
                                                     work.cell_length, in.settings.droplet);
    // For example, 8 streams of 2 passes with 100 droplets each make 1600. Without a plan the
    // count is 0, and so is the reported rate, though the loop still runs.
    const std::uint64_t droplets =
        setup ? setup->plan.streams * setup->plan.passes * setup->plan.droplets_per_stream_pass : 0;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // A new copy gives each iteration the same uneroded start and leaves the shared input as
        // it was. Copying a whole raster would distort the figure, hence the pause.
        platform::Raster<float> surface = in.elevation;
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            benchmark::DoNotOptimize(corvale::run_droplet_erosion(surface, work.land_mask, in.moisture, in.seed,
                                                                  in.width, in.height, work.cell_length,
                                                                  in.settings.droplet));
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(droplets));
    state.counters["droplets"] = static_cast<double>(droplets);
}
BENCHMARK(BM_DropletErosion)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HydrologyStage(benchmark::State& state) {
    const auto& in = bench_input();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The stage takes its input by move, so each iteration needs its own copy, made while the
        // clock is stopped.
        corvale::HydrologyInput copy = in;
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            auto out = corvale::run_hydrology(std::move(copy));
            benchmark::DoNotOptimize(out.flow.data());
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.width) * in.height);
}
BENCHMARK(BM_HydrologyStage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
