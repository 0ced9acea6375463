// The tectonic plates stage at the default world (16000 x 16000, zoom 1)
// on generation grids of 1200 and 512, and the triangulation on its own.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvale/src/settings/stage.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// args: generation side, threads
void BM_TectonicPlatesStage(benchmark::State& state) {
    WorldSettings world;  // built-in values: 16000 x 16000, zoom 1, seed 0
    world.max_generation_dimension = static_cast<std::uint32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const GenerationGrid grid =
        generation_grid_size(world.world_width, world.world_height, world.max_generation_dimension);
    const StageContext ctx = make_stage_context(world, grid.generation_scale);
    std::size_t plates = 0;
    for (auto _ : state) {
        auto out = platform::with_threads(threads, [&] {
            return run_tectonic_plates(world.tectonic_plates, ctx, world.world_width, world.world_height,
                                       grid.generation_width, grid.generation_height);
        });
        if (!out) {
            state.SkipWithError(out.error().full().c_str());
            break;
        }
        plates = out->plate_centroids.size();
        benchmark::DoNotOptimize(out->plate_ids.data());
    }
    state.counters["plates"] = static_cast<double>(plates);
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(grid.generation_width) * grid.generation_height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TectonicPlatesStage)
    ->ArgNames({"side", "threads"})
    ->Args({1200, 8})
    ->Args({1200, 1})
    ->Args({512, 8})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Deterministic integer points spread over a 1200 x 1200 grid.
std::vector<GridPoint> points(std::size_t n) {
    std::vector<GridPoint> out;
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const auto x = static_cast<std::int64_t>((s >> 33) % 1200);
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const auto y = static_cast<std::int64_t>((s >> 33) % 1200);
        out.push_back({x, y});
    }
    return out;
}

void BM_Triangulate(benchmark::State& state) {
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
