// Temperature, regions and biome table at the default 1200 x 1200
// generation grid, on the outputs of the real earlier stages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/hydrology/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/regions/input.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/error.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

struct Upstream {
    WorldSettings settings;
    StageContext context;
    GenerationGrid grid;
    platform::Raster<float> cell_values;
    HydrologyOutput hydrology;
    TemperatureField temperature;
};

template <class T>
T must(platform::Result<T> r, const char* stage) {
    if (!r) platform::fatal(std::string(stage) + ": " + r.error().full());
    return std::move(*r);
}

// The built-in settings: a 16000-cell world generated on 1200 x 1200.
const Upstream& upstream() {
    static const std::unique_ptr<Upstream> u = [] {
        auto up = std::make_unique<Upstream>();
        up->settings = load_default_world_settings();
        const WorldSettings& s = up->settings;
        up->grid = generation_grid_size(s.world_width, s.world_height, s.max_generation_dimension);
        up->context = make_stage_context(s, up->grid.generation_scale);
        const StageContext& ctx = up->context;
        const std::uint32_t w = up->grid.generation_width, h = up->grid.generation_height;
        auto plates = must(run_tectonic_plates(s.tectonic_plates, ctx, s.world_width, s.world_height, w, h), "plates");
        auto land = must(run_land_value(std::move(plates), s.land_value, ctx), "land value");
        auto elevation = must(run_elevation(clone_land_value_field(land), s.elevation, ctx), "elevation");
        MoistureField moisture =
            run_rainfall(RainfallInput{s.rainfall, clone_elevation_field(elevation), land.cell_values, ctx});
        HydrologyInput hin;
        hin.elevation = elevation.elevation;
        hin.cell_values = land.cell_values;
        hin.lake_cells = land.lake_cells;
        hin.moisture = moisture.moisture;
        hin.seed = ctx.seed;
        hin.width = w;
        hin.height = h;
        hin.settings = s.hydrology;
        hin.world_span = world_span(ctx);
        hin.water_level_threshold = ctx.water_level_threshold;
        up->hydrology = run_hydrology(std::move(hin));
        up->cell_values = std::move(land.cell_values);
        up->temperature = run_temperature({s.temperature, clone_hydrology_output(up->hydrology), ctx});
        return up;
    }();
    return *u;
}

void BM_Temperature(benchmark::State& state) {
    const Upstream& u = upstream();
    platform::with_threads(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            TemperatureInput in{u.settings.temperature, clone_hydrology_output(u.hydrology), u.context};
            state.ResumeTiming();
            benchmark::DoNotOptimize(run_temperature(std::move(in)));
        }
    });
}

void BM_Regions(benchmark::State& state) {
    const Upstream& u = upstream();
    std::size_t seeds = 0;
    platform::with_threads(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            RegionsInput in{u.settings.regions, clone_hydrology_output(u.hydrology), u.temperature, u.cell_values,
                            u.context};
            state.ResumeTiming();
            auto r = must(run_regions(std::move(in)), "regions");
            seeds = r.seeds.size();
            benchmark::DoNotOptimize(r);
        }
    });
    state.counters["seeds"] = static_cast<double>(seeds);
}

void BM_BiomeTable(benchmark::State& state) {
    const Upstream& u = upstream();
    platform::with_threads(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) benchmark::DoNotOptimize(must(build_world_biome_table(u.settings.biome, u.context), "biome"));
    });
}

BENCHMARK(BM_Temperature)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Regions)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BiomeTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
