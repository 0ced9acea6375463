// Temperature, regions and biome table at the default 1200 x 1200
// generation grid, on the outputs of the real earlier stages.
#include <benchmark/benchmark.h>

#include <utility>

#include "corvale/src/biome/biome.hpp"
#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/regions/regions.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "corvale/src/testing/must.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;
using testing::must;

// The built-in settings (a 16000 x 16000 world on a 1200 x 1200 grid), up to
// temperature.
const testing::StageChain& upstream() {
    // Built on the first call and then shared by all three benchmarks. Each of them calls
    // upstream() before its timing loop, so the earlier stages never enter a measurement.
    static const testing::StageChain chain =
        must(testing::run_chain(load_default_world_settings(), WorldStage::temperature), "stages");
    return chain;
}

void BM_Temperature(benchmark::State& state) {
    const testing::StageChain& u = upstream();
    platform::with_threads(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            // The stage consumes its input through the move below, so every iteration needs a new
            // one. It is built with the timer paused to keep that cost out of the result.
            TemperatureInput in = temperature_input(u.settings, u);
            state.ResumeTiming();
            benchmark::DoNotOptimize(run_temperature(std::move(in)).value());
        }
    });
}

void BM_Regions(benchmark::State& state) {
    const testing::StageChain& u = upstream();
    std::size_t seeds = 0;
    platform::with_threads(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            RegionsInput in = regions_input(u.settings, u);
            state.ResumeTiming();
            auto r = must(run_regions(std::move(in)), "regions");
            // Taken from the last iteration and reported once after the loop.
            seeds = r.seeds.size();
            benchmark::DoNotOptimize(r);
        }
    });
    state.counters["seeds"] = static_cast<double>(seeds);
}

void BM_BiomeTable(benchmark::State& state) {
    const testing::StageChain& u = upstream();
    platform::with_threads(static_cast<int>(state.range(0)), [&] {
        // Nothing is moved from here: settings and context are passed as they are on every
        // iteration, so no paused setup is needed.
        for (auto _ : state) benchmark::DoNotOptimize(must(run_biome(u.settings.biome, u.context), "biome"));
    });
}

// Real time is used because work done on pool threads would not show in the main thread's CPU
// time, which would make the 8-thread run look too cheap.
BENCHMARK(BM_Temperature)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Regions)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BiomeTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
