// The rainfall stage at the default world (16000 x 16000, zoom 1) on
// generation grids of 1200 and 512, fed by the plates, land value and
// elevation stages.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "corvale/src/elevation/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads. The inputs are copied outside the timed
// region.
void BM_RainfallStage(benchmark::State& state) {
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
    auto elevation = run_elevation(clone_land_value_field(*land), world.elevation, ctx);
    if (!elevation) {
        state.SkipWithError(elevation.error().full().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        RainfallInput input{world.rainfall, clone_elevation_field(*elevation), land->cell_values, ctx};
        state.ResumeTiming();
        MoistureField out = platform::with_threads(threads, [&] { return run_rainfall(std::move(input)); });
        benchmark::DoNotOptimize(out.moisture.data());
    }
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(grid.generation_width) * grid.generation_height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RainfallStage)
    ->ArgNames({"side", "threads"})
    ->Args({1200, 8})
    ->Args({1200, 1})
    ->Args({512, 8})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
