// Fifty simulated years of the viewer's defaults (16000 x 16000 chunks from
// the 1200 generation grid, seed 1, six settlements, shipped definitions):
// wall time on 1 and 8 threads, with counters for what diplomacy and trade
// did. The two runs must end in the same state. The world is generated once,
// outside the timings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/civilisation_tally.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

constexpr std::uint64_t kDays = 50 * 365;

std::shared_ptr<const corvale::GeneratedWorld> default_world() {
    static const auto world = [] {
        platform::log::Capture quiet;
        return platform::with_threads(8, [] { return testing::generated_world(16000, 1200, 1); });
    }();
    return world;
}

std::optional<std::uint64_t> g_first_hash;

void BM_FiftyYears(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    default_world();
    testing::CivilisationTally tally;
    for (auto _ : state) {
        platform::log::Capture quiet;
        platform::with_threads(threads, [&] {
            const auto& defs = testing::shipped_definitions();
            auto engine = new_engine(default_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
            if (!engine) platform::fatal(engine.error().full());
            if (auto r = found_initial_settlements(*engine, 6); !r) platform::fatal(r.error().full());
            const auto start = std::chrono::steady_clock::now();
            tally = testing::step_and_tally(*engine, kDays);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            const std::uint64_t hash = testing::state_hash(testing::dump_engine(*engine));
            if (!g_first_hash) g_first_hash = hash;
            if (*g_first_hash != hash) platform::fatal("fifty years differ between thread counts");
        });
    }
    std::printf("threads %d: %s\n", threads, tally.text().c_str());
    state.counters["wars"] = static_cast<double>(tally.events("WarDeclared"));
    state.counters["peace"] = static_cast<double>(tally.events("PeaceMade"));
    state.counters["routes_closed"] = static_cast<double>(tally.routes_closed);
    state.counters["deliveries"] = static_cast<double>(tally.deliveries);
}

BENCHMARK(BM_FiftyYears)->ArgName("threads")->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
