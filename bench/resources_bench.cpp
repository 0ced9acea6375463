// The resources stage on the default 1200 x 1200 generation grid (a 16000 x
// 16000 world at zoom 1), with 1, 2 and 8 threads, and its two halves.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/resources/geology.hpp"
#include "corvale/src/resources/registry.hpp"
#include "corvale/src/resources/resources_stage.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/error.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// The earlier stages' outputs, built once with the built-in settings.
struct Inputs {
    WorldSettings settings;
    StageContext context;
    LandValueField land;
    ElevationField elevation;
    std::shared_ptr<const BiomeTable> biomes;
};

template <class T>
T must(platform::Result<T> r, const char* what) {
    if (!r) platform::fatal(std::string(what) + ": " + r.error().full());
    return std::move(*r);
}

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs i;
        i.settings = load_default_world_settings();
        const GenerationGrid grid = generation_grid_size(i.settings.world_width, i.settings.world_height,
                                                         i.settings.max_generation_dimension);
        i.context = make_stage_context(i.settings, grid.generation_scale);
        TectonicPlates plates = must(run_tectonic_plates(i.settings.tectonic_plates, i.context, i.settings.world_width,
                                                         i.settings.world_height, grid.generation_width,
                                                         grid.generation_height),
                                     "tectonic plates");
        i.land = must(run_land_value(std::move(plates), i.settings.land_value, i.context), "land value");
        i.elevation = must(run_elevation(clone_land_value_field(i.land), i.settings.elevation, i.context), "elevation");
        i.biomes = must(build_world_biome_table(i.settings.biome, i.context), "biome table");
        return i;
    }();
    return in;
}

void BM_ResourcesStage(benchmark::State& state) {
    const Inputs& in = inputs();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ElevationField elevation = clone_elevation_field(in.elevation);
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            auto out = run_resources_stage(in.settings.resources, in.context, in.land, std::move(elevation), in.biomes);
            if (!out) platform::fatal(out.error().full());
            benchmark::DoNotOptimize(out->geology.data());
        });
    }
}
BENCHMARK(BM_ResourcesStage)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeologyMap(benchmark::State& state) {
    const Inputs& in = inputs();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            auto map = build_geology_map(in.land, in.elevation.boundaries, in.settings.resources.tectonic_margin_width,
                                         world_span(in.context));
            if (!map) platform::fatal(map.error().full());
            benchmark::DoNotOptimize(map->geology.data());
        });
    }
}
BENCHMARK(BM_GeologyMap)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResourceRegistry(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        auto reg = build_resource_registry(in.settings.resources.placement_profiles, in.settings.resources.resources,
                                           in.biomes, in.context.seed);
        if (!reg) platform::fatal(reg.error().full());
        benchmark::DoNotOptimize(reg->get());
    }
}
BENCHMARK(BM_ResourceRegistry)->Unit(benchmark::kMillisecond);

}  // namespace
