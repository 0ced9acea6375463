// The land value stage at the built-in world (16000 x 16000, zoom 1) on
// generation grids of 1200 and 512, fed by the plates stage.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "corvale/src/land_value/inland_sea.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/land_value/land_value_inputs.hpp"
#include "corvale/src/testing/must.hpp"
#include "corvale/src/testing/stage_bench.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads. The plates input is copied outside the
// timed region.
void BM_LandValueStage(benchmark::State& state) {
    // Only the stages up to the plates run here, before any timing. Without a chain there is
    // nothing to measure and the loop is never entered.
    const auto chain = testing::stage_bench_chain(state, WorldStage::tectonic_plates);
    if (!chain) return;
    const int threads = testing::stage_bench_threads(state);
    std::size_t lakes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The run below moves from this copy, while the chain's own plates must stay intact for
        // the next iteration.
        TectonicPlates input = *chain->tectonic_plates;
        state.ResumeTiming();
        // The result is carried out of the lambda so that a failure can be handled here, where the
        // loop can be left.
        auto out = platform::with_threads(threads, [&] {
            return run_land_value(std::move(input), chain->settings.land_value, chain->context);
        });
        if (!out) {
            state.SkipWithError(out.error().full().c_str());
            // Leaving the loop by hand is required after SkipWithError. The counters below are
            // still set, with 0 lake cells if the first iteration failed.
            break;
        }
        // Overwritten, not summed: the input is the same each time, so the counter describes one
        // run.
        lakes = out->lake_cells.size();
        benchmark::DoNotOptimize(out->cell_values.data());
    }
    state.counters["lake_cells"] = static_cast<double>(lakes);
    testing::count_grid_cells(state, chain->grid);
}
BENCHMARK(BM_LandValueStage)->Apply(testing::stage_bench_grids);

// The two sequential steps on their own, on the stage's own data at 1200:
// the chamfer distance and the inland filling. They bound the stage's
// scaling with threads.
struct DefaultStageData {
    TectonicPlates plates;
    LandValueField field;  // the seas left unfilled
    LandValueSettings settings;
    StageContext ctx;
};

// Built once and shared by the two benchmarks below, which copy the raster they change.
const DefaultStageData& default_stage_data() {
    static const DefaultStageData data = [] {
        testing::StageChain chain =
            testing::must(testing::run_chain(16000, 16000, 1200, WorldStage::tectonic_plates), "tectonic plates");
        DefaultStageData d;
        d.plates = std::move(*chain.tectonic_plates);
        d.settings = chain.settings.land_value;
        d.ctx = chain.context;
        // A separate copy, because d.settings must keep the real spans: BM_InlandFill1200 derives
        // its limits from them. Zero spans here leave the seas in the field for that benchmark to
        // fill.
        LandValueSettings unfilled = d.settings;
        unfilled.inland_sea_max_span = 0.0;
        unfilled.inland_lake_max_span = 0.0;
        d.field = testing::must(run_land_value(d.plates, unfilled, d.ctx), "land value");
        return d;
    }();
    return data;
}

void BM_ChamferDistance1200(benchmark::State& state) {
    const DefaultStageData& d = default_stage_data();
    // Flags and source raster are prepared once, so the loop times the distance pass alone.
    const auto flags =
        continental_flags(d.ctx.seed, d.plates.plate_centroids.size(), d.settings.continental_plate_probability);
    const platform::Raster<float> sources = boundary_sources(d.plates.plate_ids, flags, d.plates.width, d.plates.height);
    platform::Raster<float> grid;
    for (auto _ : state) {
        state.PauseTiming();
        // The distances are written over the sources in place, so the grid is reset before each
        // pass. Otherwise a pass would start from finished distances.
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
    // The settings are shares of the world's span, and the fill takes squared lengths. With a span
    // of 1000 and a share of 0.1, sea is 100 and 10000 is passed.
    const double sea = span * d.settings.inland_sea_max_span;
    const double lake = span * d.settings.inland_lake_max_span;
    platform::Raster<float> values;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the unfilled values back, as the previous iteration has already filled its seas and
        // would leave less to do.
        values = d.field.cell_values;
        state.ResumeTiming();
        auto lakes = fill_inland_seas(values, d.field.width, d.field.height, d.ctx.water_level_threshold, sea * sea,
                                      lake * lake);
        benchmark::DoNotOptimize(lakes.data());
    }
}
BENCHMARK(BM_InlandFill1200)->Unit(benchmark::kMillisecond);

}  // namespace
