// The resources stage on the default 1200 x 1200 generation grid (a 16000 x
// 16000 world at zoom 1), with 1, 2 and 8 threads, and its two halves.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/resources/geology.hpp"
#include "corvale/src/resources/registry.hpp"
#include "corvale/src/resources/resources.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/must.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "platform/error.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// The earlier stages' outputs, built once with the built-in settings.
const testing::StageChain& inputs() {
    // Built on the first call and then shared by the three benchmarks below. Each of them calls
    // inputs() before its loop, so the cost of running the stages up to the biome table never
    // falls into a timing.
    static const testing::StageChain chain =
        testing::must(testing::run_chain(load_default_world_settings(), WorldStage::biome_table), "stages");
    return chain;
}

void BM_ResourcesStage(benchmark::State& state) {
    const testing::StageChain& in = inputs();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // run_resources takes the elevation field by move, so every iteration hands it a fresh
        // clone and the shared chain stays whole for the next one. The copy is made while the
        // timer is paused.
        ElevationField elevation = clone_elevation_field(*in.elevation);
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            auto out = run_resources(in.settings.resources, in.context, *in.land_value, std::move(elevation),
                                           in.biome_table);
            // A failed stage ends the whole program, since a time for it would mean nothing.
            if (!out) platform::fatal(out.error().full());
            benchmark::DoNotOptimize(out->geology.data());
        });
    }
}
// Wall time is used because the library's default CPU time covers just the calling thread and
// would miss work done on the pool's other threads.
BENCHMARK(BM_ResourcesStage)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeologyMap(benchmark::State& state) {
    const testing::StageChain& in = inputs();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Unlike the whole stage, this half only reads the elevation boundaries, so it needs no
        // clone and no timer pause.
        platform::with_threads(threads, [&] {
            auto map = build_geology_map(*in.land_value, in.elevation->boundaries,
                                         in.settings.resources.tectonic_margin_width, world_span(in.context));
            if (!map) platform::fatal(map.error().full());
            benchmark::DoNotOptimize(map->geology.data());
        });
    }
}
BENCHMARK(BM_GeologyMap)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResourceRegistry(benchmark::State& state) {
    const testing::StageChain& in = inputs();
    for (auto _ : state) {
        // No thread count is set here, so there is no thread argument either.
        auto reg = build_resource_registry(in.settings.resources.placement_profiles, in.settings.resources.resources,
                                           in.biome_table, in.context.seed);
        if (!reg) platform::fatal(reg.error().full());
        benchmark::DoNotOptimize(reg->get());
    }
}
BENCHMARK(BM_ResourceRegistry)->Unit(benchmark::kMillisecond);

}  // namespace
