// The whole default stage chain (plates to resources, the built-in settings
// on their 1200 x 1200 generation grid) on 1 and 8 threads, with each
// stage's time of the last run from the stage events.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/bench_measures.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

void BM_StageChain(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    std::map<std::string, double> stages;
    for (auto _ : state) {
        platform::log::Capture capture;
        platform::with_threads(threads, [&] {
            auto chain = testing::run_chain(load_default_world_settings(), WorldStage::resources);
            if (!chain) platform::fatal(chain.error().full());
            benchmark::DoNotOptimize(chain->resources->geology.data());
        });
        stages.clear();
        for (const auto& e : capture.with_message("corvale stage finished")) {
            stages[e.field("stage")->text()] = testing::elapsed_ms_field(e);
        }
    }
    for (const auto& [name, ms] : stages) state.counters[name + "_ms"] = ms;
}

BENCHMARK(BM_StageChain)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
