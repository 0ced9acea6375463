// generate_world at the simulation viewer's sizes: 4000 x 4000 and
// 16000 x 16000 materialised from the default 1200 x 1200 generation grid,
// on 8 threads. Reports the process's peak resident memory (VmHWM, reset
// before each benchmark) and the time of every stage and materialisation
// pass of the last run. The time is that of generate_world alone; dropping
// the world is reported apart (drop_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>
#include <cstdint>
#include <map>
#include <string>

#include "corvale/src/raster/distance_transform.hpp"
#include "corvale/src/raster/near_distance.hpp"
#include "corvale/src/raster/quantize.hpp"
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
    // Peak memory only ever rises within a process, so without the reset an earlier, larger
    // benchmark would show in this one's figure. The peak read after the loop covers all
    // iterations.
    testing::reset_peak_rss();
    std::map<std::string, double> steps;
    double drop_ms = 0.0;
    for (auto _ : state) {
        // A new capture for each iteration, so the events read below belong to this run alone. It
        // must outlive the with_threads call, since they are read after it.
        platform::log::Capture capture;
        platform::with_threads(threads, [&] {
            const auto start = std::chrono::steady_clock::now();
            auto world = generate_world(settings);
            // Read before the error check and the drop, so that neither counts towards the
            // generation time.
            const auto built = std::chrono::steady_clock::now();
            if (!world) platform::fatal(world.error().full());
            benchmark::DoNotOptimize(world->land_value.codes.data());
            // Manual timing needs this call in every iteration, and it takes seconds: a run of
            // 1500 ms is passed as 1.5.
            state.SetIterationTime(std::chrono::duration<double>(built - start).count());
            drop_generated_world(*world);
            // Counted from the moment the world was built. The world is dropped explicitly, so its
            // release can be timed before the variable goes out of scope.
            drop_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - built).count();
        });
        // Cleared so that only the last run's steps reach the counters.
        steps.clear();
        for (const auto& e : capture.events()) {
            if (e.message == "corvale stage finished") steps[e.field("stage")->text()] = testing::elapsed_ms_field(e);
            if (e.message == "materialize pass finished") {
                // The prefix keeps a pass apart from a stage of the same name. Within one run a
                // repeated name overwrites the earlier time.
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
    // At side 16000 this is 256 million floats, about 1 GB, so it is made once and reused by every
    // iteration.
    platform::Raster<float> distances(side * side);
    // Each task writes only its own row, so the rows can be filled in parallel. The pattern spans
    // 0 to 29.9: x = 50 and y = 10 give 380, the remainder 80 and the distance 8.0.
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

// Coast-distance codes of a 16000 x 16000 map of smooth coastlines and
// islands: the float transform with the quantiser, as materialisation ran
// them, against the capped row-band kernel it runs now.
const std::vector<std::uint8_t>& coast_mask() {
    // Built on first use and kept until the program ends, as its 256 million bytes are costly to
    // compute and the same for every variant.
    static const std::vector<std::uint8_t> mask = [] {
        constexpr std::size_t side = 16000;
        std::vector<std::uint8_t> m(side * side);
        platform::parallel_for(0, side, [&](std::size_t y) {
            for (std::size_t x = 0; x < side; ++x) {
                const double fx = x / 900.0, fy = y / 900.0;
                // The sum stays between -2.35 and 2.35, and cells below 0.2 become 1, the sources
                // that distances are measured from. At x = 0 and y = 0 only the cosine counts, so
                // v is 1 and the cell is 0.
                const double v = std::sin(fx * 1.3 + std::sin(fy * 2.1)) + std::cos(fy * 1.7 + std::sin(fx * 2.9)) +
                                 0.35 * std::sin(fx * 9.0 + fy * 6.0);
                m[y * side + x] = v < 0.2 ? 1 : 0;
            }
        });
        return m;
    }();
    return mask;
}

void BM_CoastDistance(benchmark::State& state) {
    constexpr std::size_t side = 16000;
    // Fetched before the loop so that building the mask is not timed.
    const auto& mask = coast_mask();
    const bool capped = state.range(0) != 0;
    for (auto _ : state) {
        platform::with_threads(static_cast<int>(state.range(1)), [&] {
            if (capped) {
                // The kernel asks for its source flags one row at a time, and the callback copies
                // side bytes, so the buffer must hold a full row. It only reads the shared mask.
                const corvale::SourceRow row = [&](std::size_t y, std::uint8_t* flags) {
                    std::memcpy(flags, mask.data() + y * side, side);
                };
                auto codes = corvale::near_distance_codes(row, side, side);
                benchmark::DoNotOptimize(codes.data());
            } else {
                auto grid = platform::make_raster<float>(side * side);
                // The transform overwrites its grid, so the grid is filled anew in each iteration
                // and the fill is part of the measured time. Sources start at 0 and all other
                // cells as unreached.
                platform::parallel_for(0, side, [&](std::size_t y) {
                    for (std::size_t x = 0; x < side; ++x) {
                        grid[y * side + x] = mask[y * side + x] ? 0.0f : corvale::kDistanceUnreached;
                    }
                });
                corvale::distance_transform(grid, side, side);
                // Must follow the transform, since before it the grid holds only the start values
                // and no distances.
                auto q = corvale::quantize_distance_u8(grid);
                benchmark::DoNotOptimize(q.codes.data());
            }
        });
    }
}
// The two 8-thread rows compare the methods, and the last row shows how the capped kernel scales
// from one thread.
BENCHMARK(BM_CoastDistance)
    ->ArgNames({"capped", "threads"})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
