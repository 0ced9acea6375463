// Hydrology at the default 1200 x 1200 generation grid: flow routing in
// cells per second, droplet erosion in droplets per second, and the whole
// stage. Inputs come from the real earlier stages on the default settings;
// should one of them fail, a synthetic island stands in.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "corvale/src/hydrology/droplet.hpp"
#include "corvale/src/hydrology/flow.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/pool.hpp"

namespace {

std::optional<corvale::HydrologyInput> from_stages() {
    const auto chain =
        corvale::testing::run_chain(corvale::load_default_world_settings(), corvale::WorldStage::rainfall);
    if (!chain) return std::nullopt;
    return corvale::hydrology_input(chain->settings, *chain);
}

corvale::HydrologyInput synthetic(std::uint32_t n) {
    corvale::HydrologyInput in;
    in.width = in.height = n;
    in.world_span = n;
    in.water_level_threshold = 0.5f;
    in.settings = corvale::load_default_world_settings().hydrology;
    const std::size_t cells = std::size_t{n} * n;
    in.elevation.resize(cells);
    in.cell_values.resize(cells);
    in.moisture.resize(cells);
    const float c = static_cast<float>(n) / 2.0f;
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::size_t i = std::size_t{y} * n + x;
            const float dx = (static_cast<float>(x) - c) / c;
            const float dy = (static_cast<float>(y) - c) / c;
            const float ripple = 0.15f * std::sin(9.0f * dx + 2.0f * dy) * std::cos(7.0f * dy - dx);
            const float r = std::sqrt(dx * dx + dy * dy) + ripple;
            in.cell_values[i] = 1.2f - r;
            const float land = 0.7f - r;
            const float ridge = std::fabs(std::sin(13.0f * dx + 11.0f * dy));
            in.elevation[i] = land > 0.0f ? 0.0001f + 0.04f + land * (0.3f + 1.5f * ridge * land) : -0.2f * (r - 0.7f);
            in.moisture[i] = 0.5f + 0.4f * std::sin(4.0f * dy);
        }
    }
    return in;
}

const corvale::HydrologyInput& bench_input() {
    static const corvale::HydrologyInput input = [] {
        if (auto real = from_stages()) return std::move(*real);
        std::fprintf(stderr, "hydrology bench: earlier stages failed, using a synthetic island\n");
        return synthetic(1200);
    }();
    return input;
}

void BM_RouteFlow(benchmark::State& state) {
    const auto& in = bench_input();
    const auto work = corvale::hydrology_working_values(in.settings, in.world_span, in.moisture, in.cell_values,
                                                        in.width, in.height, in.water_level_threshold);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            auto r = corvale::route_flow(in.elevation, in.cell_values, in.width, in.height, in.water_level_threshold,
                                         work.flow_source);
            benchmark::DoNotOptimize(r.flow.data());
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.width) * in.height);
}
BENCHMARK(BM_RouteFlow)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DropletErosion(benchmark::State& state) {
    const auto& in = bench_input();
    const auto work = corvale::hydrology_working_values(in.settings, in.world_span, in.moisture, in.cell_values,
                                                        in.width, in.height, in.water_level_threshold);
    const auto setup = corvale::plan_droplet_erosion(work.land_mask, in.moisture, in.width, in.height,
                                                     work.cell_length, in.settings.droplet);
    const std::uint64_t droplets =
        setup ? setup->plan.streams * setup->plan.passes * setup->plan.droplets_per_stream_pass : 0;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        platform::Raster<float> surface = in.elevation;
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            benchmark::DoNotOptimize(corvale::run_droplet_erosion(surface, work.land_mask, in.moisture, in.seed,
                                                                  in.width, in.height, work.cell_length,
                                                                  in.settings.droplet));
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(droplets));
    state.counters["droplets"] = static_cast<double>(droplets);
}
BENCHMARK(BM_DropletErosion)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HydrologyStage(benchmark::State& state) {
    const auto& in = bench_input();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        corvale::HydrologyInput copy = in;
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            auto out = corvale::run_hydrology(std::move(copy));
            benchmark::DoNotOptimize(out.flow.data());
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.width) * in.height);
}
BENCHMARK(BM_HydrologyStage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
