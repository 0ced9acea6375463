// generate_world at the simulation viewer's sizes: 4000 x 4000 and
// 16000 x 16000 materialised from the default 1200 x 1200 generation grid,
// on 8 threads. Reports the process's peak resident memory (VmHWM, reset
// before each benchmark) and the time of every stage and materialisation
// pass of the last run. The time is that of generate_world alone; dropping
// the world is reported apart (drop_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "corvale/src/testing/bench_measures.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/generate_world.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

void BM_GenerateWorld(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const WorldSettings settings = testing::builtin_settings(side, side, 1200);
    const int threads = static_cast<int>(state.range(1));
    testing::reset_peak_rss();
    std::map<std::string, double> steps;
    double drop_ms = 0.0;
    for (auto _ : state) {
        platform::log::Capture capture;
        platform::with_threads(threads, [&] {
            const auto start = std::chrono::steady_clock::now();
            auto world = generate_world(settings);
            const auto built = std::chrono::steady_clock::now();
            if (!world) platform::fatal(world.error().full());
            benchmark::DoNotOptimize(world->land_value.codes.data());
            state.SetIterationTime(std::chrono::duration<double>(built - start).count());
            drop_generated_world(*world);
            drop_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - built).count();
        });
        steps.clear();
        for (const auto& e : capture.events()) {
            if (e.message == "corvale stage finished") steps[e.field("stage")->text()] = testing::elapsed_ms_field(e);
            if (e.message == "materialize pass finished") {
                steps["pass:" + e.field("pass")->text()] = testing::elapsed_ms_field(e);
            }
        }
    }
    state.counters["peak_rss_mib"] = testing::peak_rss_mib();
    state.counters["drop_ms"] = drop_ms;
    for (const auto& [name, ms] : steps) state.counters[name + "_ms"] = ms;
}

BENCHMARK(BM_GenerateWorld)
    ->ArgNames({"side", "threads"})
    ->Args({4000, 8})
    ->Args({16000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

namespace {

// The coast-distance coding materialisation runs on every world cell.
void BM_QuantizeDistance(benchmark::State& state) {
    const std::size_t side = static_cast<std::size_t>(state.range(0));
    platform::Raster<float> distances(side * side);
    platform::parallel_for(0, side, [&](std::size_t y) {
        for (std::size_t x = 0; x < side; ++x) distances[y * side + x] = static_cast<float>((x * 7 + y * 3) % 300) * 0.1f;
    });
    for (auto _ : state) {
        platform::with_threads(static_cast<int>(state.range(1)), [&] {
            auto q = corvale::quantize_distance_u8(distances);
            benchmark::DoNotOptimize(q.codes.data());
        });
    }
}
BENCHMARK(BM_QuantizeDistance)->ArgNames({"side", "threads"})->Args({16000, 1})->Args({16000, 8})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
