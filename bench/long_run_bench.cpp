// The cost of a simulated day over long runs at the viewer's defaults
// (16000 x 16000 chunks from the 1200 generation grid, 6 settlements, the
// world's seed seeding the engine), without log capture so that debug
// events are never built. Three centuries of every seed are engine_bench's
// BM_ThreeCenturies.
//
// BM_Window: the engine of a seed is stepped to a year on 8 threads
// (untimed, kept for the other arguments of the same seed and year), and
// a copy of it is stepped for a number of days on a thread count: the
// steady cost at that age, for profiles and paired runs. It prints a line
// when the window starts, so that a profiler can be switched on there.
// process_cpu_ms_per_day is every thread's processor time, set against one
// thread's cpu_ms_per_day it is what running on the crew costs beyond the work.
//   long_run_bench --benchmark_filter='BM_Window/seed:5/year:275/days:365/threads:1/'
//
// BM_FirstYear: the first year of the 6 settlements founded on a seed's
// world on a thread count, founded afresh each iteration (untimed); on one
// thread its processor time too.
//
// BM_FirstSurveys: the natural-site survey's six passes (days 0, 30, ...,
// 150) of the 6 settlements founded on a seed's world, one pass after the
// other as the first half year makes them, on a thread count; the time of
// each pass over all six towns is printed, and the sites found are counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "corvale/src/testing/bench_measures.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/settlement/natural_sites.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

constexpr int kSetUpThreads = 8;

// Only the last seed's world is kept: a default world is over a gigabyte,
// and the runs are listed seed by seed.
std::shared_ptr<const corvale::GeneratedWorld> world_of(std::uint64_t seed) {
    static std::uint64_t kept_seed = 0;
    static std::shared_ptr<const corvale::GeneratedWorld> world;
    if (!world || kept_seed != seed) {
        world.reset();
        platform::log::Capture quiet;
        world = platform::with_threads(kSetUpThreads, [seed] { return testing::generated_world(16000, 1200, seed); });
        kept_seed = seed;
    }
    return world;
}

// The runs of a family seed by seed, each seed's thread counts together.
void seed_by_seed(benchmark::internal::Benchmark* b) {
    for (std::int64_t seed = 1; seed <= 8; ++seed) {
        for (const std::int64_t threads : {8, 1}) b->Args({seed, threads});
    }
}

// The windows seed by seed and year by year, so that one aged engine is
// carried from each year to the next. Seeds 3 and 6 have the slowest
// decades: 120 towns, and on seed 6 one town of 20 000 and more whose day
// alone bounds the phase.
void windows(benchmark::internal::Benchmark* b) {
    for (const std::int64_t seed : {1, 2, 3, 5, 6}) {
        for (const std::int64_t year : {100, 200, 275, 300, 400}) {
            for (const std::int64_t threads : {1, 8}) b->Args({seed, year, 365, threads});
        }
    }
}

std::uint64_t people_of(const HalvaneEngine& engine) {
    std::uint64_t people = 0;
    for (const Settlement& s : engine.settlements) people += s.population.citizens.size();
    return people;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_Window(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto year = static_cast<std::uint64_t>(state.range(1));
    const auto days = static_cast<std::uint64_t>(state.range(2));
    const auto threads = static_cast<int>(state.range(3));
    // One aged engine is kept, and carried on to a later year of its seed.
    static std::optional<HalvaneEngine> aged;
    static std::uint64_t aged_seed = 0, aged_year = 0;
    if (!aged || aged_seed != seed || aged_year > year) {
        aged.reset();
        const auto world = world_of(seed);
        aged = platform::with_threads(kSetUpThreads, [&] { return testing::founded_engine_on(world, 6, seed); });
        aged_seed = seed;
        aged_year = 0;
    }
    if (aged_year < year) {
        platform::with_threads(kSetUpThreads, [&] { step_days(*aged, (year - aged_year) * 365); });
        aged_year = year;
    }
    const HalvaneEngine* found = &*aged;
    double citizen_days = 0.0;
    double cpu = 0.0;
    double all_cpu = 0.0;
    for (auto _ : state) {
        HalvaneEngine engine = *found;
        std::printf("window starts: seed %llu year %llu\n", static_cast<unsigned long long>(seed),
                    static_cast<unsigned long long>(year));
        std::fflush(stdout);
        platform::with_threads(threads, [&] {
            const double all_start = corvale::testing::process_cpu_seconds();
            const double cpu_start = thread_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            for (std::uint64_t d = 0; d < days; ++d) {
                citizen_days += static_cast<double>(people_of(engine));
                step_days(engine, 1);
            }
            state.SetIterationTime(seconds_since(start));
            cpu += thread_cpu_seconds() - cpu_start;
            all_cpu += corvale::testing::process_cpu_seconds() - all_start;
        });
        std::printf("window ends\n");
        std::fflush(stdout);
    }
    state.counters["settlements"] = static_cast<double>(found->settlements.size());
    state.counters["people"] = static_cast<double>(people_of(*found));
    state.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(days * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["citizen_days_per_s"] = benchmark::Counter(citizen_days, benchmark::Counter::kIsRate);
    // On one thread the calling thread does all the work: its processor
    // time is the window's cost, whatever else the machine runs.
    if (threads == 1) state.counters["cpu_ms_per_day"] = cpu * 1e3 / static_cast<double>(days * state.iterations());
    // Every thread's, the crew's waiting included: set against one
    // thread's, what the crew costs beyond the work.
    state.counters["process_cpu_ms_per_day"] = all_cpu * 1e3 / static_cast<double>(days * state.iterations());
}

void BM_FirstYear(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    const auto world = world_of(seed);
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        HalvaneEngine engine = platform::with_threads(kSetUpThreads, [&] { return testing::founded_engine_on(world, 6, seed); });
        double took = 0.0;
        platform::with_threads(threads, [&] {
            const double cpu_start = thread_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            step_days(engine, 365);
            took = seconds_since(start);
            cpu += thread_cpu_seconds() - cpu_start;
        });
        state.SetIterationTime(took);
        state.ResumeTiming();
    }
    state.counters["days_per_s"] = benchmark::Counter(365.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    if (threads == 1) state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
}

void BM_FirstSurveys(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    const auto world = world_of(seed);
    const HalvaneEngine engine = [&] {
        platform::log::Capture quiet;
        return platform::with_threads(kSetUpThreads, [&] { return testing::founded_engine_on(world, 6, seed); });
    }();
    std::uint64_t sites = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Settlement> towns = engine.settlements;
        std::printf("window starts: seed %llu surveys\n", static_cast<unsigned long long>(seed));
        std::fflush(stdout);
        double total = 0.0;
        platform::with_threads(threads, [&] {
            const double cpu_start = thread_cpu_seconds();
            for (std::uint64_t ring = 0; ring < kSurveyRings; ++ring) {
                const auto start = std::chrono::steady_clock::now();
                for (Settlement& s : towns) {
                    run_natural_site_survey(s, ring * kSurveyPeriodDays, *engine.business_kinds, *engine.world);
                }
                const double took = seconds_since(start);
                total += took;
                std::printf("seed %llu threads %d survey pass %llu: %.2f ms\n", static_cast<unsigned long long>(seed),
                            threads, static_cast<unsigned long long>(ring), took * 1e3);
            }
            cpu += thread_cpu_seconds() - cpu_start;
        });
        std::printf("window ends\n");
        std::fflush(stdout);
        state.SetIterationTime(total);
        sites = 0;
        for (const Settlement& s : towns) {
            for (const auto& [kind, cells] : s.natural_sites) sites += cells.size();
        }
        state.ResumeTiming();
    }
    state.counters["sites"] = static_cast<double>(sites);
    // On one thread the calling thread does all the work.
    if (threads == 1) state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Window)
    ->ArgNames({"seed", "year", "days", "threads"})
    ->Apply(windows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FirstYear)
    ->ArgNames({"seed", "threads"})
    ->Apply(seed_by_seed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FirstSurveys)
    ->ArgNames({"seed", "threads"})
    ->Apply(seed_by_seed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
