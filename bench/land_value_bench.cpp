// The land value stage at the default world (16000 x 16000, zoom 1) on
// generation grids of 1200 and 512, fed by the plates stage.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "corvale/src/land_value/inland_sea.hpp"
#include "corvale/src/land_value/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads. The plates input is copied outside the
// timed region.
void BM_LandValueStage(benchmark::State& state) {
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
    std::size_t lakes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TectonicPlates input = *plates;
        state.ResumeTiming();
        auto out = platform::with_threads(threads, [&] {
            return run_land_value(std::move(input), world.land_value, ctx);
        });
        if (!out) {
            state.SkipWithError(out.error().full().c_str());
            break;
        }
        lakes = out->lake_cells.size();
        benchmark::DoNotOptimize(out->cell_values.data());
    }
    state.counters["lake_cells"] = static_cast<double>(lakes);
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(grid.generation_width) * grid.generation_height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LandValueStage)
    ->ArgNames({"side", "threads"})
    ->Args({1200, 8})
    ->Args({1200, 1})
    ->Args({512, 8})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two sequential steps on their own, on the stage's own data at 1200:
// the chamfer distance and the inland filling. They bound the stage's
// scaling with threads.
struct DefaultStageData {
    TectonicPlates plates;
    LandValueField field;
    StageContext ctx;
};

const DefaultStageData& default_stage_data() {
    static const DefaultStageData data = [] {
        WorldSettings world;
        const GenerationGrid grid = generation_grid_size(world.world_width, world.world_height, 1200);
        DefaultStageData d;
        d.ctx = make_stage_context(world, grid.generation_scale);
        d.plates = *run_tectonic_plates(world.tectonic_plates, d.ctx, world.world_width, world.world_height,
                                        grid.generation_width, grid.generation_height);
        LandValueSettings unfilled = world.land_value;
        unfilled.inland_sea_max_span = 0.0;
        unfilled.inland_lake_max_span = 0.0;
        d.field = *run_land_value(d.plates, unfilled, d.ctx);
        return d;
    }();
    return data;
}

void BM_ChamferDistance1200(benchmark::State& state) {
    const DefaultStageData& d = default_stage_data();
    const auto flags = continental_flags(d.ctx.seed, d.plates.plate_centroids.size(), 0.9);
    const platform::Raster<float> sources = boundary_sources(d.plates.plate_ids, flags, d.plates.width, d.plates.height);
    platform::Raster<float> grid;
    for (auto _ : state) {
        state.PauseTiming();
        grid = sources;
        state.ResumeTiming();
        chamfer_distance(grid, d.plates.width, d.plates.height);
        benchmark::DoNotOptimize(grid.data());
    }
}
BENCHMARK(BM_ChamferDistance1200)->Unit(benchmark::kMillisecond);

void BM_InlandFill1200(benchmark::State& state) {
    const DefaultStageData& d = default_stage_data();
    const double span = world_span(d.ctx);
    const double sea = span * 0.04;
    const double lake = span * 0.12;
    platform::Raster<float> values;
    for (auto _ : state) {
        state.PauseTiming();
        values = d.field.cell_values;
        state.ResumeTiming();
        auto lakes = fill_inland_seas(values, d.field.width, d.field.height, d.ctx.water_level_threshold, sea * sea,
                                      lake * lake);
        benchmark::DoNotOptimize(lakes.data());
    }
}
BENCHMARK(BM_InlandFill1200)->Unit(benchmark::kMillisecond);

}  // namespace
