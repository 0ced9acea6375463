// The elevation stage at the default world (16000 x 16000, zoom 1) on
// generation grids of 1200 and 512, fed by the plates and land value stages.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "corvale/src/elevation/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads. The land value input is copied outside
// the timed region.
void BM_ElevationStage(benchmark::State& state) {
    WorldSettings world;
    world.max_generation_dimension = static_cast<std::uint32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const GenerationGrid grid =
        generation_grid_size(world.world_width, world.world_height, world.max_generation_dimension);
    const StageContext ctx = make_stage_context(world, grid.generation_scale);
    auto plates = run_tectonic_plates(world.tectonic_plates, ctx, world.world_width, world.world_height,
                                      grid.generation_width, grid.generation_height);
    if (!plates) {
        state.SkipWithError(plates.error().full().c_str());
        return;
    }
    auto land = run_land_value(std::move(*plates), world.land_value, ctx);
    if (!land) {
        state.SkipWithError(land.error().full().c_str());
        return;
    }
    std::size_t boundaries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LandValueField input = clone_land_value_field(*land);
        state.ResumeTiming();
        auto out = platform::with_threads(threads, [&] {
            return run_elevation(std::move(input), world.elevation, ctx);
        });
        if (!out) {
            state.SkipWithError(out.error().full().c_str());
            break;
        }
        boundaries = out->boundaries.size();
        benchmark::DoNotOptimize(out->elevation.data());
    }
    state.counters["boundaries"] = static_cast<double>(boundaries);
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(grid.generation_width) * grid.generation_height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ElevationStage)
    ->ArgNames({"side", "threads"})
    ->Args({1200, 8})
    ->Args({1200, 1})
    ->Args({512, 8})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
