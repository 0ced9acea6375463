// The simulation engine on the viewer's default world (16000 x 16000 chunks
// from the 1200 generation grid, seed 1) with the shipped definitions, on 8
// threads: founding 6 and 120 settlements (engine construction included),
// the natural-site survey, days per second of the day loop once they stand
// (also on one thread), and a hundred years from 6 settlements as colonies
// are founded; the first year for each of the seeds 1 to 8; two centuries
// of seeds 1 and 3 on 8 and 1 threads and a century and a half of a 64-chunk
// world without log capture. The world is
// generated once, outside the timings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <algorithm>

#include <fmt/format.h>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/settlement/natural_sites.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

constexpr int kThreads = 8;

// The viewer's world at its default size, for a seed (the viewer draws one
// when none is given). Generated once per seed.
std::shared_ptr<const corvale::GeneratedWorld> default_world(std::uint64_t seed = 1) {
    static std::map<std::uint64_t, std::shared_ptr<const corvale::GeneratedWorld>> worlds;
    auto& world = worlds[seed];
    if (!world) {
        platform::log::Capture quiet;
        world = platform::with_threads(kThreads, [seed] { return testing::generated_world(16000, 1200, seed); });
    }
    return world;
}

HalvaneEngine founded_engine(std::uint64_t settlements, std::uint64_t seed = 1) {
    return testing::founded_engine_on(default_world(seed), settlements, seed);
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

// The day loop on `threads` pool threads, to show how well the settlements'
// days spread over them.
void BM_StepDays(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    constexpr std::uint64_t kDays = 100;
    default_world();
    platform::log::Capture quiet;
    HalvaneEngine engine = platform::with_threads(kThreads, [&] { return founded_engine(count); });
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            const auto start = std::chrono::steady_clock::now();
            step_days(engine, kDays);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
    }
    state.counters["days_per_s"] = benchmark::Counter(static_cast<double>(kDays * state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["settlements"] = static_cast<double>(engine.settlements.size());
}

// The natural-site survey of every settlement founded for 120, all six
// rings of every kind, on one thread: the survey days are the heaviest days
// of the loop, as settlements founded together survey together.
void BM_NaturalSiteSurvey(benchmark::State& state) {
    default_world();
    platform::log::Capture quiet;
    const HalvaneEngine engine = platform::with_threads(kThreads, [&] { return founded_engine(120); });
    std::uint64_t sites = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Settlement> towns = engine.settlements;
        for (Settlement& s : towns) {
            s.natural_sites.clear();
            s.survey_progress.clear();
        }
        state.ResumeTiming();
        for (Settlement& s : towns) {
            for (std::uint64_t ring = 0; ring < kSurveyRings; ++ring) {
                run_natural_site_survey(s, ring * kSurveyPeriodDays, *engine.business_kinds, *engine.world);
            }
        }
        state.PauseTiming();
        sites = 0;
        for (const Settlement& s : towns) {
            for (const auto& [kind, cells] : s.natural_sites) sites += cells.size();
        }
        state.ResumeTiming();
    }
    state.counters["settlements"] = static_cast<double>(engine.settlements.size());
    state.counters["sites"] = static_cast<double>(sites);
}

// Steps the engine a year at a time and calls at_decade(year, days per
// second) at the end of every decade. Returns the seconds spent stepping.
template <class AtDecade>
double step_years_timed(HalvaneEngine& engine, std::uint64_t years, AtDecade at_decade) {
    double total = 0.0;
    double decade = 0.0;
    for (std::uint64_t year = 1; year <= years; ++year) {
        const auto start = std::chrono::steady_clock::now();
        step_days(engine, 365);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += took;
        decade += took;
        if (year % 10 == 0) {
            at_decade(year, 3650.0 / decade);
            decade = 0.0;
        }
    }
    return total;
}

// A hundred years from the 6 founded settlements on the world of a seed, a
// year at a time: days per second and the settlement count at the end of
// every decade, as colonies are founded, and what became of the settler
// parties.
void BM_HundredYears(benchmark::State& state) {
    constexpr std::uint64_t kYears = 100;
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    default_world(seed);
    for (auto _ : state) {
        platform::log::Capture quiet;
        platform::with_threads(kThreads, [&] {
            HalvaneEngine engine = founded_engine(6, seed);
            const double total = step_years_timed(engine, kYears, [&](std::uint64_t year, double rate) {
                const std::string tag = fmt::format("y{:03}", year);
                state.counters[tag + "_days_per_s"] = rate;
                state.counters[tag + "_settlements"] = static_cast<double>(engine.settlements.size());
            });
            state.SetIterationTime(total);
            state.counters["parties_sent"] = static_cast<double>(quiet.with_message("settlers dispatched").size());
            state.counters["colonies_founded"] = static_cast<double>(quiet.with_message("colony founded").size());
            state.counters["parties_lost"] = static_cast<double>(
                quiet.with_message("expedition abandoned before it could found anything").size());
            state.counters["break_aways"] = static_cast<double>(quiet.with_message("colony broke away").size());
            std::uint64_t people = 0;
            for (const Settlement& s : engine.settlements) people += s.population.citizens.size();
            state.counters["people"] = static_cast<double>(people);
            std::size_t wars = 0;
            for (const auto& event : quiet.with_message("diplomatic event")) {
                const auto* kind = event.field("kind");
                wars += kind != nullptr && kind->text() == "WarDeclared";
            }
            state.counters["wars"] = static_cast<double>(wars);
        });
    }
    state.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(kYears * 365 * state.iterations()), benchmark::Counter::kIsRate);
}

// The first year at the viewer's defaults for a seed: days per second on 8
// threads, and how placement went: the most days on which one town failed
// to place a business, and the failed placements in all. The failures are
// counted in a second run of the same year that listens to the log, as
// listening slows the day. The world is generated outside the timings and
// dropped afterwards.
void BM_YearOne(benchmark::State& state) {
    constexpr std::uint64_t kDays = 365;
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    std::shared_ptr<const corvale::GeneratedWorld> world;
    {
        platform::log::Capture quiet;
        world = platform::with_threads(kThreads, [seed] { return testing::generated_world(16000, 1200, seed); });
    }
    const auto& defs = testing::shipped_definitions();
    auto founded = [&] {
        platform::log::Capture quiet;
        auto engine = new_engine(world, defs.goods, defs.business_kinds, defs.civilisations, seed);
        if (!engine) platform::fatal(engine.error().full());
        if (auto r = found_initial_settlements(*engine, 6); !r) platform::fatal(r.error().full());
        return std::move(*engine);
    };
    for (auto _ : state) {
        HalvaneEngine engine = founded();
        platform::with_threads(kThreads, [&] {
            const auto start = std::chrono::steady_clock::now();
            step_days(engine, kDays);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
    }
    HalvaneEngine engine = founded();
    std::map<std::uint64_t, std::uint64_t> failed_days;  // settlement id -> days with a failed placement
    std::uint64_t failures = 0;
    platform::with_threads(kThreads, [&] {
        for (std::uint64_t day = 0; day < kDays; ++day) {
            platform::log::Capture log;
            step_days(engine, 1);
            std::set<std::uint64_t> failing;
            for (const platform::log::Event& e : log.events()) {
                if (!e.message.starts_with("Error updating city layout")) continue;
                ++failures;
                if (const auto* id = e.field("settlement_id")) failing.insert(std::stoull(id->text()));
            }
            for (const std::uint64_t id : failing) ++failed_days[id];
        }
    });
    std::uint64_t worst = 0;
    for (const auto& [id, days] : failed_days) worst = std::max(worst, days);
    state.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(kDays * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["most_failed_days_of_a_town"] = static_cast<double>(worst);
    state.counters["failed_placements"] = static_cast<double>(failures);
    state.counters["settlements"] = static_cast<double>(engine.settlements.size());
    std::uint64_t placed = 0;
    for (const Settlement& s : engine.settlements) {
        for (const auto& [id, b] : s.economy.businesses) placed += b.parcel ? 1 : 0;
    }
    state.counters["placed_businesses"] = static_cast<double>(placed);
}

BENCHMARK(BM_YearOne)->ArgName("seed")->DenseRange(1, 8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Long runs as the viewer makes them: no log capture, so that debug events
// are never built. Days per second and people at the end of every decade.
void run_decades(benchmark::State& state, std::shared_ptr<const corvale::GeneratedWorld> world, std::uint64_t seed,
                 std::uint64_t years, int threads) {
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            HalvaneEngine engine = testing::founded_engine_on(world, 6, seed);
            double slowest = 0.0;
            const double total = step_years_timed(engine, years, [&](std::uint64_t year, double rate) {
                std::uint64_t people = 0;
                for (const Settlement& s : engine.settlements) people += s.population.citizens.size();
                const std::string tag = fmt::format("y{:03}", year);
                state.counters[tag + "_days_per_s"] = rate;
                state.counters[tag + "_people"] = static_cast<double>(people);
                // Untimed: a change that should keep the results can be checked
                // against the state hash of the same decade before it.
                const std::uint64_t hash = testing::state_hash(testing::dump_engine(engine));
                state.counters[tag + "_state"] = static_cast<double>(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
                slowest = slowest == 0.0 ? rate : std::min(slowest, rate);
            });
            state.SetIterationTime(total);
            state.counters["slowest_decade_days_per_s"] = slowest;
            state.counters["settlements"] = static_cast<double>(engine.settlements.size());
        });
    }
    state.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(years * 365 * state.iterations()), benchmark::Counter::kIsRate);
}

// Two centuries on the viewer's default world of a seed, on 8 or 1 threads.
void BM_TwoCenturies(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    run_decades(state, default_world(seed), seed, 200, threads);
}

// A century and a half on a world of 64 x 64 chunks (seed 1), where the
// towns crowd each other soon.
void BM_SmallWorld150Years(benchmark::State& state) {
    static const auto world = [] {
        platform::log::Capture quiet;
        return platform::with_threads(kThreads, [] { return testing::generated_world(64, 1200, 1); });
    }();
    run_decades(state, world, 1, 150, kThreads);
}

BENCHMARK(BM_TwoCenturies)->ArgNames({"seed", "threads"})->ArgsProduct({{1, 3}, {kThreads, 1}})->UseManualTime()
    ->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SmallWorld150Years)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HundredYears)->ArgName("seed")->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FoundInitialSettlements)->ArgName("settlements")->Arg(6)->Arg(120)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NaturalSiteSurvey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDays)->ArgNames({"settlements", "threads"})->ArgsProduct({{6, 120}, {kThreads, 1}})->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
