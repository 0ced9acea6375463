// materialize_world alone, at 4000 x 4000 and 16000 x 16000 from the stage
// outputs of the default 1200 x 1200 generation grid (built once, with the
// built-in settings), on 1 and 8 threads. Reports the process's peak
// resident memory (VmHWM, reset before each benchmark; it includes the
// retained stage outputs) and the time of each pass and of the whole stage
// (without dropping the world) of the last run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "corvale/src/resources/resources.hpp"
#include "corvale/src/testing/bench_measures.hpp"
#include "corvale/src/testing/must.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/generate_world.hpp"
#include "corvale/src/world/materialize.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;
using testing::must;

// The stage outputs materialisation reads, from the built-in settings on the
// 1200 x 1200 generation grid of a 16000 x 16000 world.
const testing::StageChain& inputs() {
    static const testing::StageChain chain =
        must(testing::run_chain(16000, 16000, 1200, WorldStage::resources), "stages");
    return chain;
}

void BM_MaterializeWorld(benchmark::State& state) {
    const testing::StageChain& in = inputs();
    const ReconstructionParams reconstruction = reconstruction_params(in.settings, in.context);
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const double baseline = testing::current_rss_mib();
    testing::reset_peak_rss();
    std::map<std::string, double> passes;
    for (auto _ : state) {
        state.PauseTiming();
        platform::Raster<std::uint16_t> region_ids = in.regions->region_ids;
        ResourcesOutput resources = must(validate_resource_target(*in.resources, side, side, world_scale(in.context)),
                                         "resource target");
        platform::log::Capture capture;
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            auto world = materialize_world(std::move(region_ids), std::move(resources), in.settings, in.biome_table,
                                           reconstruction, in.grid.generation_width, in.grid.generation_height,
                                           side, side, in.land_value->cell_values, *in.hydrology,
                                           in.rainfall->moisture, in.temperature->temperature);
            if (!world) platform::fatal(world.error().full());
            benchmark::DoNotOptimize(world->land_value.codes.data());
        });
        passes.clear();
        for (const auto& e : capture.with_message("materialize pass finished")) {
            passes[e.field("pass")->text()] = testing::elapsed_ms_field(e);
        }
        for (const auto& e : capture.with_message("corvale stage finished")) {
            passes["stage"] = testing::elapsed_ms_field(e);
        }
    }
    state.counters["peak_rss_mib"] = testing::peak_rss_mib();
    state.counters["inputs_rss_mib"] = baseline;
    for (const auto& [name, ms] : passes) state.counters[name + "_ms"] = ms;
}

BENCHMARK(BM_MaterializeWorld)
    ->ArgNames({"side", "threads"})
    ->Args({4000, 8})
    ->Args({16000, 8})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
