// halvane_viewer's worker side: a world from the defaults up to its first
// snapshot, and the snapshot builder at 6 and 120 settlements.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "halvane/src/bin/snapshot/snapshot.hpp"
#include "halvane/src/bin/worker/worker.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"

namespace {

using halvane::viewer::RegenerationSettings;

// 16000 chunks of 32 tiles from a 1200 generation grid, 6 settlements.
void BM_LaunchToDayZero(benchmark::State& state) {
    for (auto _ : state) {
        auto g = halvane::viewer::generate(RegenerationSettings{1, 6, 16000, 32, 1200}, {});
        if (!g) {
            state.SkipWithError(g.error().full().c_str());
            return;
        }
        auto snap = halvane::viewer::build_view_snapshot(*g->engine, 1, 1, g->world, g->overview_size.width,
                                                         g->overview_size.height, g->overview);
        benchmark::DoNotOptimize(snap.settlements.size());
    }
}
BENCHMARK(BM_LaunchToDayZero)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A year into a world of the default size with the given number of settlements.
const halvane::viewer::Generation& year_old_world(std::uint64_t settlements) {
    static std::map<std::uint64_t, halvane::viewer::Generation> worlds;
    auto it = worlds.find(settlements);
    if (it == worlds.end()) {
        auto g = halvane::viewer::generate(RegenerationSettings{3, settlements, 16000, 32, 1200}, {});
        if (!g) std::abort();
        halvane::step_days(*g->engine, 365);
        it = worlds.emplace(settlements, std::move(*g)).first;
    }
    return it->second;
}

void BM_BuildViewSnapshot(benchmark::State& state) {
    const auto& g = year_old_world(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        auto snap = halvane::viewer::build_view_snapshot(*g.engine, 1, 1, g.world, g.overview_size.width,
                                                         g.overview_size.height, g.overview);
        benchmark::DoNotOptimize(snap.territory_pixels->data());
    }
    state.counters["settlements"] = static_cast<double>(g.engine->settlements.size());
}
BENCHMARK(BM_BuildViewSnapshot)->Arg(6)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
