// The simulation engine on the viewer's default world (16000 x 16000 chunks
// from the 1200 generation grid, seed 1) with the shipped definitions, on 8
// threads: founding 6 and 120 settlements (engine construction included),
// the natural-site survey, days per second of the day loop once they stand
// (also on one thread), and a hundred years from 6 settlements as colonies
// are founded; the first year for each of the seeds 1 to 8; three centuries
// of every seed 1 to 8 (seed 5 also on one thread); two centuries of seeds 1
// and 5 quiet, beside one busy process per core and on one thread; and a
// century and a half of a 64-chunk world. The long runs capture no log, as
// in the viewer. Worlds are generated outside the timings.
//   engine_bench --benchmark_filter='BM_SharedCores/seed:5/'
// The long runs print every decade to stderr as it ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvale/src/testing/bench_measures.hpp"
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
// when none is given). The last seed's world is kept for the next asker.
std::shared_ptr<const corvale::GeneratedWorld> default_world(std::uint64_t seed = 1) {
    static std::uint64_t kept_seed = 0;
    static std::shared_ptr<const corvale::GeneratedWorld> world;
    if (!world || kept_seed != seed) {
        world.reset();
        platform::log::Capture quiet;
        world = platform::with_threads(kThreads, [seed] { return testing::generated_world(16000, 1200, seed); });
        kept_seed = seed;
    }
    return world;
}

std::uint64_t people_of(const HalvaneEngine& engine) {
    std::uint64_t people = 0;
    for (const Settlement& s : engine.settlements) people += s.population.citizens.size();
    return people;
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
            state.counters["people"] = static_cast<double>(people_of(engine));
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

// One busy-looping process per core while alive, at the priority this one
// has: the other programs of a desktop that wants its whole machine. They
// are processes, not threads of this one, so the scheduler treats them as
// it treats any other program, and their time is not this process's.
class BusyCores {
public:
    BusyCores() {
        const pid_t parent = getpid();
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < std::max(cores, 1L); ++i) {
            const pid_t pid = fork();
            if (pid == 0) spin(parent);
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : children_) kill(pid, SIGKILL);
        for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    std::size_t count() const { return children_.size(); }

private:
    // Only system calls after the fork: the other threads' locks are gone.
    [[noreturn]] static void spin(pid_t parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile std::uint64_t turns = 0;
        for (;;) turns = turns + 1;
    }
    std::vector<pid_t> children_;
};

// What a long run saw at the end of a decade.
struct Decade {
    std::uint64_t year = 0;
    double days_per_s = 0.0;
    // Citizens alive times days, per second of stepping and per thread.
    double citizen_days_per_core_s = 0.0;
    std::size_t settlements = 0;
    std::uint64_t people = 0;
};

struct LongRun {
    double seconds = 0.0;      // stepping, wall clock
    double cpu_seconds = 0.0;  // stepping, the whole process's user and system time
    std::vector<Decade> decades;
    std::uint64_t state = 0;  // the engine's state hash at the end
};

// `years` from the 6 founded settlements on `threads` pool threads, a year
// at a time, as the viewer runs them: no log capture, so that debug events
// are never built. Every decade is printed to stderr as it ends, since a run
// takes minutes. Founding and the state hash are outside the timings.
LongRun long_run(const std::shared_ptr<const corvale::GeneratedWorld>& world, std::uint64_t seed,
                 std::uint64_t years, int threads, const char* label) {
    LongRun run;
    platform::with_threads(threads, [&] {
        HalvaneEngine engine = testing::founded_engine_on(world, 6, seed);
        double decade_s = 0.0;
        double citizen_days = 0.0;
        for (std::uint64_t year = 1; year <= years; ++year) {
            const std::uint64_t before = people_of(engine);
            const double cpu = corvale::testing::process_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            step_days(engine, 365);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.cpu_seconds += corvale::testing::process_cpu_seconds() - cpu;
            run.seconds += took;
            decade_s += took;
            const std::uint64_t after = people_of(engine);
            citizen_days += 365.0 * 0.5 * static_cast<double>(before + after);
            if (year % 10 != 0) continue;
            const Decade d{year, 3650.0 / decade_s, citizen_days / decade_s / threads, engine.settlements.size(), after};
            run.decades.push_back(d);
            fmt::print(stderr, "seed {} {} ({} threads) year {}: {:.0f} days/s, {} settlements, {} people, {:.2f} M "
                       "citizen-days/s per core\n",
                       seed, label, threads, year, d.days_per_s, d.settlements, d.people,
                       1e-6 * d.citizen_days_per_core_s);
            decade_s = 0.0;
            citizen_days = 0.0;
        }
        run.state = testing::engine_state_hash(engine);
    });
    fmt::print(stderr, "seed {} {} ({} threads): {} years in {:.1f} s, {:.1f} CPU-s\n", seed, label, threads, years,
               run.seconds, run.cpu_seconds);
    return run;
}

// Three centuries on the viewer's default world of a seed: days per second
// of every decade, and at every 50th year the settlements, the people and
// the citizen-days per second per thread; the stepping's CPU time.
void BM_ThreeCenturies(benchmark::State& state) {
    constexpr std::uint64_t kYears = 300;
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    const auto world = default_world(seed);
    for (auto _ : state) {
        const LongRun run = long_run(world, seed, kYears, threads, "quiet");
        state.SetIterationTime(run.seconds);
        double slowest = 0.0;
        for (const Decade& d : run.decades) {
            const std::string tag = fmt::format("y{:03}", d.year);
            state.counters[tag + "_days_per_s"] = d.days_per_s;
            slowest = slowest == 0.0 ? d.days_per_s : std::min(slowest, d.days_per_s);
            if (d.year % 50 != 0) continue;
            state.counters[tag + "_settlements"] = static_cast<double>(d.settlements);
            state.counters[tag + "_people"] = static_cast<double>(d.people);
            state.counters[tag + "_citizen_days_per_core_s"] = d.citizen_days_per_core_s;
        }
        state.counters["slowest_decade_days_per_s"] = slowest;
        state.counters["cpu_s"] = run.cpu_seconds;
    }
}

// Two centuries of a seed three times in one process: on 8 threads on the
// machine as it is, on 8 threads beside one busy process per core, and on
// one thread. The busy run's share of the quiet speed (a fair share is a
// half), its speed against the one thread's, and the CPU time of 8 threads
// against one. The three must end in the same state.
void BM_SharedCores(benchmark::State& state) {
    constexpr std::uint64_t kYears = 200;
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const auto world = default_world(seed);
    for (auto _ : state) {
        const LongRun quiet = long_run(world, seed, kYears, kThreads, "quiet");
        LongRun busy;
        std::size_t others = 0;
        {
            const BusyCores busy_cores;
            others = busy_cores.count();
            busy = long_run(world, seed, kYears, kThreads, "beside busy processes");
        }
        const LongRun alone = long_run(world, seed, kYears, 1, "quiet");
        if (busy.state != quiet.state || alone.state != quiet.state) {
            state.SkipWithError("the runs ended in different states");
            return;
        }
        state.SetIterationTime(busy.seconds);
        state.counters["busy_processes"] = static_cast<double>(others);
        state.counters["quiet_s"] = quiet.seconds;
        state.counters["busy_s"] = busy.seconds;
        state.counters["one_thread_s"] = alone.seconds;
        state.counters["busy_share_of_quiet"] = quiet.seconds / busy.seconds;
        state.counters["busy_speed_over_one_thread"] = alone.seconds / busy.seconds;
        state.counters["quiet_last_decade_days_per_s"] = quiet.decades.back().days_per_s;
        state.counters["busy_last_decade_days_per_s"] = busy.decades.back().days_per_s;
        state.counters["quiet_cpu_s"] = quiet.cpu_seconds;
        state.counters["one_thread_cpu_s"] = alone.cpu_seconds;
        state.counters["cpu_8_over_1_thread"] = quiet.cpu_seconds / alone.cpu_seconds;
    }
}

// Long runs as the viewer makes them: no log capture, so that debug events
// are never built. Days per second and people at the end of every decade.
void run_decades(benchmark::State& state, std::shared_ptr<const corvale::GeneratedWorld> world, std::uint64_t seed,
                 std::uint64_t years, int threads) {
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            HalvaneEngine engine = testing::founded_engine_on(world, 6, seed);
            double slowest = 0.0;
            const double total = step_years_timed(engine, years, [&](std::uint64_t year, double rate) {
                const std::string tag = fmt::format("y{:03}", year);
                state.counters[tag + "_days_per_s"] = rate;
                state.counters[tag + "_people"] = static_cast<double>(people_of(engine));
                // Untimed: a change that should keep the results can be checked
                // against the state hash of the same decade before it.
                const std::uint64_t hash = testing::engine_state_hash(engine);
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

// A century and a half on a world of 64 x 64 chunks (seed 1), where the
// towns crowd each other soon.
void BM_SmallWorld150Years(benchmark::State& state) {
    static const auto world = [] {
        platform::log::Capture quiet;
        return platform::with_threads(kThreads, [] { return testing::generated_world(64, 1200, 1); });
    }();
    run_decades(state, world, 1, 150, kThreads);
}

BENCHMARK(BM_ThreeCenturies)->ArgNames({"seed", "threads"})->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {kThreads}})
    ->Args({5, 1})->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SharedCores)->ArgName("seed")->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SmallWorld150Years)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HundredYears)->ArgName("seed")->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FoundInitialSettlements)->ArgName("settlements")->Arg(6)->Arg(120)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NaturalSiteSurvey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDays)->ArgNames({"settlements", "threads"})->ArgsProduct({{6, 120}, {kThreads, 1}})->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
