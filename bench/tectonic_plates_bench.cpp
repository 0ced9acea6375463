// The tectonic plates stage at the built-in world (16000 x 16000, zoom 1)
// on generation grids of 1200 and 512, and the triangulation on its own.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/testing/stage_bench.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads
void BM_TectonicPlatesStage(benchmark::State& state) {
    // The grid and context alone: the stage is what is timed.
    const auto chain = testing::stage_bench_chain(state, std::nullopt);
    if (!chain) return;
    const int threads = testing::stage_bench_threads(state);
    const WorldSettings& world = chain->settings;
    const GenerationGrid& grid = chain->grid;
    // Declared outside the loop so that the count of the last run is still there for the counter.
    std::size_t plates = 0;
    for (auto _ : state) {
        // The lambda returns the stage's result through with_threads, so the error check runs on
        // the benchmark's own thread and can leave the loop.
        auto out = platform::with_threads(threads, [&] {
            return run_tectonic_plates(world.tectonic_plates, chain->context, world.world_width, world.world_height,
                                       grid.generation_width, grid.generation_height);
        });
        // SkipWithError does not end the loop by itself, so the break is needed. Only this grid
        // and thread count is reported as failed, and the other benchmarks still run.
        if (!out) {
            state.SkipWithError(out.error().full().c_str());
            break;
        }
        plates = out->plate_centroids.size();
        benchmark::DoNotOptimize(out->plate_ids.data());
    }
    state.counters["plates"] = static_cast<double>(plates);
    testing::count_grid_cells(state, grid);
}
BENCHMARK(BM_TectonicPlatesStage)->Apply(testing::stage_bench_grids);

// Deterministic integer points spread over a 1200 x 1200 grid.
std::vector<GridPoint> points(std::size_t n) {
    std::vector<GridPoint> out;
    // The fixed start value makes every call give the same points for the same n, so timings of
    // different runs can be compared. Nothing removes duplicates, so two points may coincide.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < n; ++i) {
        // The unsigned product wraps at 64 bits by design. The shift keeps the upper 31 bits
        // because the low bits of such a generator repeat after short periods. The remainder then
        // gives 0 to 1199: a shifted value of 2500 becomes 100.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const auto x = static_cast<std::int64_t>((s >> 33) % 1200);
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const auto y = static_cast<std::int64_t>((s >> 33) % 1200);
        out.push_back({x, y});
    }
    return out;
}

void BM_Triangulate(benchmark::State& state) {
    // Made once before the loop, so only the triangulation is timed.
    const auto pts = points(static_cast<std::size_t>(state.range(0)));
    std::size_t edges = 0;
    for (auto _ : state) {
        auto out = triangulate(pts);
        edges = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["edges"] = static_cast<double>(edges);
}
BENCHMARK(BM_Triangulate)->Arg(70)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
