// Warfare: a hundred simulated years of the viewer's defaults (16000 x 16000
// chunks from the 1200 generation grid, seed 1, six settlements, shipped
// definitions) with counters for wars, battles, annexations and tribute;
// with argument 1 every settlement first gets each good's starting stock,
// as the daily economy's first update will give it (its stand-in gives
// nothing, so armies would march unfed and unarmed);
// and one warfare pass over a crowded theatre where every settlement plans
// on the same day, the pass's heaviest kind of day.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/war_fixture.hpp"
#include "halvane/src/lib/testing/war_tally.hpp"
#include "halvane/src/lib/warfare/warfare.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

std::shared_ptr<const corvale::GeneratedWorld> default_world() {
    static const auto world = [] {
        platform::log::Capture quiet;
        return platform::with_threads(8, [] { return testing::generated_world(16000, 1200, 1); });
    }();
    return world;
}

void BM_HundredYearsOfWar(benchmark::State& state) {
    default_world();
    testing::WarTally tally;
    for (auto _ : state) {
        platform::log::Capture quiet;
        const auto& defs = testing::shipped_definitions();
        auto engine = new_engine(default_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
        if (!engine) platform::fatal(engine.error().full());
        if (auto r = found_initial_settlements(*engine, 6); !r) platform::fatal(r.error().full());
        if (state.range(0) == 1) {
            for (Settlement& s : engine->settlements) {
                for (std::size_t g = 0; g < engine->goods->size(); ++g) {
                    s.economy.stocks[g] = (*engine->goods)[g].starting_stock_per_settlement;
                }
            }
        }
        const auto start = std::chrono::steady_clock::now();
        tally = testing::step_and_tally_wars(*engine, 100 * 365);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    using T = DiplomaticEventTag;
    state.counters["wars_begun"] = static_cast<double>(tally.wars_begun);
    state.counters["war_declarations"] = static_cast<double>(tally.count(T::WarDeclared));
    state.counters["peace"] = static_cast<double>(tally.count(T::PeaceMade));
    state.counters["battles"] = static_cast<double>(tally.count(T::BattleResolved));
    state.counters["victories"] = static_cast<double>(tally.victories);
    state.counters["annexations"] = static_cast<double>(tally.count(T::SettlementAnnexed));
    state.counters["tributes"] = static_cast<double>(tally.count(T::TributeEstablished));
    state.counters["tribute_payments"] = static_cast<double>(tally.count(T::TributePaid));
}

BENCHMARK(BM_HundredYearsOfWar)->ArgName("starting_stocks")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// n settlements of 200 adults, two civilisations at war, on a grid 40 chunks
// apart; ids 0, 60, 120, ... so that every settlement plans on day 60.
void BM_WarfarePlanningDay(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    testing::Theatre base;
    base.add_civilisation({.militarism = 1.0f, .expansionism = 1.0f});
    base.add_civilisation({.militarism = 1.0f, .expansionism = 1.0f});
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = base.add_settlement(static_cast<CivilisationId>(i % 2), static_cast<std::int32_t>(i % 16) * 40,
                                                  static_cast<std::int32_t>(i / 16) * 40, 200);
        base.settlements[k].id = SettlementId{static_cast<std::uint16_t>(i * 60)};
    }
    base.set_war(0, 1);
    platform::log::Capture quiet;
    for (auto _ : state) {
        state.PauseTiming();
        testing::Theatre t = base;
        state.ResumeTiming();
        t.run(60);
        benchmark::DoNotOptimize(t.warfare.campaigns.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

BENCHMARK(BM_WarfarePlanningDay)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
