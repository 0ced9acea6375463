// The elevation stage at the built-in world (16000 x 16000, zoom 1) on
// generation grids of 1200 and 512, fed by the plates and land value stages.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "corvale/src/elevation/elevation.hpp"
#include "corvale/src/testing/stage_bench.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads. The land value input is copied outside
// the timed region.
void BM_ElevationStage(benchmark::State& state) {
    const auto chain = testing::stage_bench_chain(state, WorldStage::land_value);
    if (!chain) return;
    const int threads = testing::stage_bench_threads(state);
    std::size_t boundaries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LandValueField input = elevation_input(*chain);
        state.ResumeTiming();
        auto out = platform::with_threads(threads, [&] {
            return run_elevation(std::move(input), chain->settings.elevation, chain->context);
        });
        if (!out) {
            state.SkipWithError(out.error().full().c_str());
            break;
        }
        boundaries = out->boundaries.size();
        benchmark::DoNotOptimize(out->elevation.data());
    }
    state.counters["boundaries"] = static_cast<double>(boundaries);
    testing::count_grid_cells(state, chain->grid);
}
BENCHMARK(BM_ElevationStage)->Apply(testing::stage_bench_grids);

}  // namespace
