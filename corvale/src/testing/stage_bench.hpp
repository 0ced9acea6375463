#pragma once
// For the stage benchmark programs: the built-in 16000 x 16000 world
// generated on a grid of the benchmark's first argument, the stage run with
// the thread count of its second, on the grids and thread counts they all
// report.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "corvale/src/testing/stage_chain.hpp"

namespace corvale::testing {

// The stages up to `last` (none: the grid and context alone). Empty, the
// benchmark skipped with the error, when a stage fails.
inline std::optional<StageChain> stage_bench_chain(benchmark::State& state, std::optional<WorldStage> last) {
    WorldSettings settings = builtin_settings(16000, 16000, static_cast<std::uint32_t>(state.range(0)));
    auto chain = last ? run_chain(std::move(settings), *last) : start_chain(std::move(settings));
    if (!chain) {
        state.SkipWithError(chain.error().full().c_str());
        return std::nullopt;
    }
    return std::move(*chain);
}

inline int stage_bench_threads(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

// Generation cells per second of one iteration.
inline void count_grid_cells(benchmark::State& state, const GenerationGrid& grid) {
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(grid.generation_width) * grid.generation_height,
                           benchmark::Counter::kIsIterationInvariantRate);
}

// Sides 1200 and 512 with 8 and 1 threads, in milliseconds of real time.
inline void stage_bench_grids(benchmark::internal::Benchmark* b) {
    b->ArgNames({"side", "threads"})
        ->Args({1200, 8})
        ->Args({1200, 1})
        ->Args({512, 8})
        ->Args({512, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace corvale::testing
