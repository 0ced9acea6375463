// The simulation engine on the viewer's default world (16000 x 16000 chunks
// from the 1200 generation grid, seed 1) with the shipped definitions, on 8
// threads: founding 6 and 120 settlements (engine construction included),
// days per second of the day loop once they stand, and a hundred years from
// 6 settlements as colonies are founded. The world is
// generated once, outside the timings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

constexpr int kThreads = 8;

std::shared_ptr<const corvale::GeneratedWorld> default_world() {
    static const auto world = [] {
        platform::log::Capture quiet;
        return platform::with_threads(kThreads, [] { return testing::generated_world(16000, 1200, 1); });
    }();
    return world;
}

HalvaneEngine founded_engine(std::uint64_t settlements) {
    const auto& defs = testing::shipped_definitions();
    auto engine = new_engine(default_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
    if (!engine) platform::fatal(engine.error().full());
    if (auto r = found_initial_settlements(*engine, settlements); !r) platform::fatal(r.error().full());
    return std::move(*engine);
}

void BM_FoundInitialSettlements(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    default_world();
    std::size_t founded = 0;
    for (auto _ : state) {
        platform::log::Capture quiet;
        platform::with_threads(kThreads, [&] {
            const auto start = std::chrono::steady_clock::now();
            HalvaneEngine engine = founded_engine(count);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            founded = engine.settlements.size();
        });
    }
    state.counters["settlements"] = static_cast<double>(founded);
}

void BM_StepDays(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    constexpr std::uint64_t kDays = 100;
    default_world();
    platform::log::Capture quiet;
    HalvaneEngine engine = platform::with_threads(kThreads, [&] { return founded_engine(count); });
    for (auto _ : state) {
        platform::with_threads(kThreads, [&] {
            const auto start = std::chrono::steady_clock::now();
            step_days(engine, kDays);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
    }
    state.counters["days_per_s"] = benchmark::Counter(static_cast<double>(kDays * state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["settlements"] = static_cast<double>(engine.settlements.size());
}

// A hundred years from the 6 founded settlements, a year at a time: days per
// second and the settlement count at the end of every decade, as colonies
// are founded.
void BM_HundredYears(benchmark::State& state) {
    constexpr std::uint64_t kYears = 100;
    default_world();
    for (auto _ : state) {
        platform::log::Capture quiet;
        platform::with_threads(kThreads, [&] {
            HalvaneEngine engine = founded_engine(6);
            double total = 0.0;
            double decade = 0.0;
            for (std::uint64_t year = 1; year <= kYears; ++year) {
                const auto start = std::chrono::steady_clock::now();
                step_days(engine, 365);
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                total += took;
                decade += took;
                if (year % 10 == 0) {
                    const std::string tag = fmt::format("y{:03}", year);
                    state.counters[tag + "_days_per_s"] = 3650.0 / decade;
                    state.counters[tag + "_settlements"] = static_cast<double>(engine.settlements.size());
                    decade = 0.0;
                }
            }
            state.SetIterationTime(total);
        });
    }
    state.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(kYears * 365 * state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HundredYears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FoundInitialSettlements)->ArgName("settlements")->Arg(6)->Arg(120)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepDays)->ArgName("settlements")->Arg(6)->Arg(120)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
