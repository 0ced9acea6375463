// The daily economy of one settlement on one thread: settlement_day_update
// for settlements of about 100, 1000 and 5000 citizens with the shipped
// definitions and a mix of businesses that grows with the population,
// measured after 200 warm-up days (past the free-food period). People are
// born, marry and die, so the warmed-up settlement is restored every
// simulated year (untimed) to keep its size. Reports citizen-days per
// second; the per-day cost should grow linearly. Also fifty years of six
// towns founded on the shared test world with the shipped definitions, on
// 8 threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/settlement/day_update.hpp"
#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

void BM_SettlementDay(benchmark::State& state) {
    const auto citizens = static_cast<std::size_t>(state.range(0));
    const auto& defs = testing::shipped_definitions();
    // Land all round, 64 by 64 cells of 16 tiles. A settlement's chunk maps
    // to world cell chunk + 32, so the town at chunk (32, 32) sits at the
    // world's far corner: its founding road's nodes lie off the world, and
    // no road can be laid out to farmland or extraction sites.
    const auto world = testing::small_world(64, 64, [](std::uint32_t, std::uint32_t) { return true; });
    pellmark::Culture culture;  // free wage labour under private property: every step has work
    culture.values.private_property = 0.9f;
    culture.values.collectivism = 0.1f;
    culture.values.openness = 0.5f;
    Settlement s = testing::economy_settlement(citizens, *defs.business_kinds, SettlementId{0}, culture, 32, 32);
    std::uint64_t day = 0;
    auto one_day = [&] {
        SimRng rng = sim_rng(settlement_day_seed(day, 0, 1));
        settlement_day_update(s, day, rng, *defs.goods, *defs.business_kinds, *world);
        ++day;
    };
    double citizen_days = 0.0;
    platform::with_threads(1, [&] {
        for (int i = 0; i < 200; ++i) one_day();
        const Settlement warm = s;
        std::uint64_t days = 0;
        for (auto _ : state) {
            if (++days % 365 == 0) {
                state.PauseTiming();
                s = warm;
                state.ResumeTiming();
            }
            citizen_days += static_cast<double>(s.population.citizens.size());
            one_day();
        }
    });
    const double people = static_cast<double>(s.population.citizens.size());
    state.counters["citizens"] = people;
    state.counters["businesses"] = static_cast<double>(s.economy.businesses.size());
    state.counters["jobs"] = static_cast<double>(s.economy.jobs.size());
    state.counters["citizen_days_per_s"] =
        benchmark::Counter(citizen_days, benchmark::Counter::kIsRate);
}

void BM_SixTownsFiftyYears(benchmark::State& state) {
    std::size_t citizens = 0;
    for (auto _ : state) {
        platform::log::Capture quiet;
        platform::with_threads(8, [&] {
            HalvaneEngine e = testing::founded_engine(6, 1);
            const auto start = std::chrono::steady_clock::now();
            step_days(e, 50 * 365);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            citizens = 0;
            for (const Settlement& s : e.settlements) citizens += s.population.citizens.size();
        });
    }
    state.counters["citizens_at_end"] = static_cast<double>(citizens);
}

BENCHMARK(BM_SixTownsFiftyYears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SettlementDay)->ArgName("citizens")->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
