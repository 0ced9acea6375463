// Two centuries of the viewer's default world of a seed (6 settlements, the
// world's seed seeding the engine), every settlement checked after every
// day: the money audit, the population invariants and the plan's
// invariants (re-checked when the plan changed). A run with a fault ends in
// an error naming the first one's day, settlement and text; the counters
// give the settlement-days checked, the plans checked, the faults, the
// process's resident memory at every 20th year and at the end, and the
// settlements and people at the end. No log capture, as in the viewer.
//   long_run_audit_bench --benchmark_filter='seed:7/'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/population_invariants.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace halvane;

constexpr std::uint64_t kYear = 365;

// The resident set of this process in MiB (Linux), 0 where unknown.
double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0.0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    return 0.0;
}

struct Fault {
    std::uint64_t day = 0;
    std::uint64_t settlement = 0;
    std::string text;
};

void BM_AuditedTwoCenturies(benchmark::State& state) {
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    const auto years = static_cast<std::uint64_t>(state.range(2));
    std::shared_ptr<const corvale::GeneratedWorld> world;
    {
        platform::log::Capture quiet;
        world = platform::with_threads(threads, [seed] { return testing::generated_world(16000, 1200, seed); });
    }
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            HalvaneEngine engine = testing::founded_engine_on(world, 6, seed);

            std::uint64_t checked = 0;
            std::uint64_t plan_checks = 0;  // plans checked again after a change
            std::uint64_t faults = 0;
            Fault first;
            auto fault = [&](std::uint64_t day, std::uint64_t settlement, std::string text) {
                if (faults++ == 0) {
                    first = Fault{day, settlement, std::move(text)};
                    fmt::print(stderr, "first fault: day {}, settlement {}: {}\n", day, settlement, first.text);
                }
            };
            // By settlement id: colonies join and towns die along the way.
            std::map<std::uint64_t, testing::LayoutWatch> plans;
            std::map<std::uint64_t, std::int64_t> money;
            for (std::uint64_t d = 0; d < years * kYear; ++d) {
                money.clear();
                for (const Settlement& s : engine.settlements) money[s.id.value] = testing::money_in(s);
                const std::uint64_t day = engine.day;
                step_days(engine, 1);
                std::map<std::uint64_t, testing::LayoutWatch> living;
                for (const Settlement& s : engine.settlements) {
                    ++checked;
                    const auto before = money.find(s.id.value);
                    if (auto f = testing::audit_money(s, before == money.end() ? 0 : before->second, day); !f.empty()) {
                        fault(day, s.id.value, f);
                    }
                    if (auto f = testing::population_faults(s, *engine.business_kinds); !f.empty()) {
                        fault(day, s.id.value, f);
                    }
                    auto watch = plans.extract(s.id.value);
                    testing::LayoutWatch w = watch.empty() ? testing::LayoutWatch{} : watch.mapped();
                    const auto seen = w.last;
                    const bool fresh = !w.checked;
                    if (auto f = w.new_faults(s.layout, *engine.world); !f.empty()) fault(day, s.id.value, "plan: " + f);
                    plan_checks += fresh || w.last != seen;
                    living.emplace(s.id.value, w);
                }
                plans = std::move(living);
                if ((d + 1) % (10 * kYear) == 0) {
                    // Progress, as a run takes many minutes.
                    const std::uint64_t year = (d + 1) / kYear;
                    const double rss = resident_mib();
                    fmt::print(stderr, "seed {} year {}: {} settlements, {} faults, {:.0f} MiB\n", seed, year,
                               engine.settlements.size(), faults, rss);
                    if (year % 20 == 0) state.counters[fmt::format("y{:03}_rss_mib", year)] = rss;
                }
            }
            std::uint64_t people = 0;
            for (const Settlement& s : engine.settlements) people += s.population.citizens.size();
            state.counters["settlement_days_checked"] = static_cast<double>(checked);
            state.counters["days"] = static_cast<double>(years * kYear);
            state.counters["plan_checks"] = static_cast<double>(plan_checks);
            state.counters["faults"] = static_cast<double>(faults);
            state.counters["rss_mib"] = resident_mib();
            state.counters["settlements"] = static_cast<double>(engine.settlements.size());
            state.counters["people"] = static_cast<double>(people);
            if (faults > 0) {
                state.SkipWithError(
                    fmt::format("day {}, settlement {}: {}", first.day, first.settlement, first.text).c_str());
            }
        });
    }
}

// Seeds 1, 3, 5 (which colonises widely) and 7 on two threads, 200 years each.
BENCHMARK(BM_AuditedTwoCenturies)
    ->ArgNames({"seed", "threads", "years"})
    ->ArgsProduct({{1, 3, 5, 7}, {2}, {200}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
