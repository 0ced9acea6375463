// Throughput of the noise primitives and the distance transform.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/noise/seeded_rng.hpp"
#include "corvale/src/raster/distance_transform.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// One octave per call, points spread like a row kernel's (fractional, so
// every sample does the full work). Reported as samples per second on
// one thread.
void BM_PerlinNoise2d(benchmark::State& state) {
    const FractalPerlin noise = new_perlin_noise(42);
    const double step = 0.0137;
    double acc = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            const double x = 10.3 + step * i;
            acc += perlin_noise_2d(noise.permutation, x, 7.7 + x * 0.5);
        }
        samples += 4096;
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(samples);
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerlinNoise2d);

// The land value's ten-octave sum, per call.
void BM_SampleFractal10(benchmark::State& state) {
    FractalPerlin noise = new_perlin_noise(42);
    noise.set_lacunarity(1.9);
    noise.set_persistence(0.5);
    noise.set_octaves(10);
    const double k = 1.0 / 240.0;
    double acc = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) acc += noise.sample_fractal(i, 311.0, k);
        calls += 1024;
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(calls);
}
BENCHMARK(BM_SampleFractal10);

void BM_SeededRngNextU32(benchmark::State& state) {
    SeededRng rng = seed_rng(7);
    std::uint32_t acc = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) acc ^= rng.next_u32();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_SeededRngNextU32);

void BM_NewPerlinNoise(benchmark::State& state) {
    std::uint64_t seed = 0;
    for (auto _ : state) {
        FractalPerlin noise = new_perlin_noise(seed++);
        benchmark::DoNotOptimize(noise.permutation.data());
    }
}
BENCHMARK(BM_NewPerlinNoise);

// Coast-like sources: the cells where a smooth noise field is negative.
std::vector<float> coast_sources(std::size_t side) {
    FractalPerlin noise = new_perlin_noise(5);
    noise.set_lacunarity(2.0);
    noise.set_persistence(0.5);
    noise.set_octaves(5);
    std::vector<float> grid(side * side);
    const double k = 1.0 / (static_cast<double>(side) * 0.2);
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            grid[y * side + x] = noise.sample_fractal(double(x), double(y), k) < 0.0 ? 0.0f : kDistanceUnreached;
        }
    }
    return grid;
}

// Args: grid side, threads. Includes the copy of the input (a few percent).
void BM_DistanceTransform(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const std::vector<float> input = coast_sources(side);
    std::vector<float> grid;
    for (auto _ : state) {
        grid = input;
        platform::with_threads(threads, [&] { distance_transform(grid, side, side); });
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side * side));
}
BENCHMARK(BM_DistanceTransform)
    ->Args({512, 1})
    ->Args({512, 8})
    ->Args({1200, 1})
    ->Args({1200, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
