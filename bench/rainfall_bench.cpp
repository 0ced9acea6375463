// The rainfall stage at the built-in world (16000 x 16000, zoom 1) on
// generation grids of 1200 and 512, fed by the plates, land value and
// elevation stages.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/testing/stage_bench.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads. The inputs are copied outside the timed
// region.
void BM_RainfallStage(benchmark::State& state) {
    const auto chain = testing::stage_bench_chain(state, WorldStage::elevation);
    if (!chain) return;
    const int threads = testing::stage_bench_threads(state);
    for (auto _ : state) {
        state.PauseTiming();
        RainfallInput input = rainfall_input(chain->settings, *chain);
        state.ResumeTiming();
        MoistureField out = platform::with_threads(threads, [&] { return run_rainfall(std::move(input)); });
        benchmark::DoNotOptimize(out.moisture.data());
    }
    testing::count_grid_cells(state, chain->grid);
}
BENCHMARK(BM_RainfallStage)->Apply(testing::stage_bench_grids);

}  // namespace
