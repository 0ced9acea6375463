// The whole engine state's hash every 25 years at the viewer's defaults
// (16000 x 16000 chunks from the 1200 generation grid, 6 settlements, the
// world's seed seeding the engine), printed one line per checkpoint. A
// change that must keep results is run before and after it, on 1, 2 and 8
// threads, and the lines compared:
//   state_hash_bench --benchmark_filter='BM_StateHashes/seed:5/years:300/threads:8/'
// Lines are printed as they come, so a long run can be cut short.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

constexpr std::uint64_t kEveryYears = 25;

void BM_StateHashes(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto years = static_cast<std::uint64_t>(state.range(1));
    const auto threads = static_cast<int>(state.range(2));
    // Only generation is kept quiet: a capture over centuries would hold
    // every event of the run in memory.
    const auto world = [seed] {
        platform::log::Capture quiet;
        return platform::with_threads(8, [seed] { return testing::generated_world(16000, 1200, seed); });
    }();
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            HalvaneEngine engine = testing::founded_engine_on(world, 6, seed);
            for (std::uint64_t year = kEveryYears; year <= years; year += kEveryYears) {
                step_days(engine, 365 * kEveryYears);
                std::uint64_t people = 0;
                for (const Settlement& s : engine.settlements) people += s.population.citizens.size();
                std::printf("seed %llu year %llu settlements %zu people %llu state %016llx\n",
                            static_cast<unsigned long long>(seed), static_cast<unsigned long long>(year),
                            engine.settlements.size(), static_cast<unsigned long long>(people),
                            static_cast<unsigned long long>(testing::engine_state_hash(engine)));
                std::fflush(stdout);
            }
        });
    }
}

BENCHMARK(BM_StateHashes)
    ->ArgNames({"seed", "years", "threads"})
    ->ArgsProduct({benchmark::CreateDenseRange(1, 9, 1), {100, 300}, {1, 2, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
