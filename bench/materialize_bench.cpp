// materialize_world alone, at 4000 x 4000 and 16000 x 16000 from the stage
// outputs of the default 1200 x 1200 generation grid (built once, with the
// built-in settings), on 1 and 8 threads. Reports the process's peak
// resident memory (VmHWM, reset before each benchmark; it includes the
// retained stage outputs) and the time of each pass and of the whole stage
// (without dropping the world) of the last run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/hydrology/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/raster/materialize.hpp"
#include "corvale/src/regions/input.hpp"
#include "corvale/src/resources/resources_stage.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

double peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
    }
    return 0.0;
}

double current_rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// Linux: "5" resets VmHWM to the current resident size.
void reset_peak_rss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

template <class T>
T must(platform::Result<T> r, const char* what) {
    if (!r) platform::fatal(std::string(what) + ": " + r.error().full());
    return std::move(*r);
}

// The stage outputs materialisation reads, from the built-in settings on the
// 1200 x 1200 generation grid of a 16000 x 16000 world.
struct Inputs {
    WorldSettings settings;
    GenerationGrid grid;
    StageContext context;
    LandValueField land;
    MoistureField moisture;
    HydrologyOutput hydrology;
    TemperatureField temperature;
    RegionsOutput regions;
    ResourcesOutput resources;
    std::shared_ptr<const BiomeTable> biomes;
    ReconstructionParams reconstruction;
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs i;
        i.settings = load_default_world_settings();
        i.settings.world_width = 16000;
        i.settings.world_height = 16000;
        i.settings.max_generation_dimension = 1200;
        i.grid = generation_grid_size(i.settings.world_width, i.settings.world_height,
                                      i.settings.max_generation_dimension);
        const std::uint32_t gw = i.grid.generation_width;
        const std::uint32_t gh = i.grid.generation_height;
        i.context = make_stage_context(i.settings, i.grid.generation_scale);
        const StageContext& ctx = i.context;
        TectonicPlates plates = must(run_tectonic_plates(i.settings.tectonic_plates, ctx, i.settings.world_width,
                                                         i.settings.world_height, gw, gh),
                                     "tectonic plates");
        i.land = must(run_land_value(std::move(plates), i.settings.land_value, ctx), "land value");
        ElevationField elevation =
            must(run_elevation(clone_land_value_field(i.land), i.settings.elevation, ctx), "elevation");
        i.moisture = run_rainfall(RainfallInput{
            .settings = i.settings.rainfall,
            .elevation = clone_elevation_field(elevation),
            .cell_values = i.land.cell_values,
            .context = ctx,
        });
        i.hydrology = run_hydrology(HydrologyInput{
            .elevation = elevation.elevation,
            .cell_values = i.land.cell_values,
            .lake_cells = i.land.lake_cells,
            .moisture = i.moisture.moisture,
            .seed = ctx.seed,
            .width = gw,
            .height = gh,
            .settings = i.settings.hydrology,
            .world_span = world_span(ctx),
            .water_level_threshold = ctx.water_level_threshold,
        });
        i.temperature = run_temperature(TemperatureInput{
            .settings = i.settings.temperature,
            .hydrology = clone_hydrology_output(i.hydrology),
            .context = ctx,
        });
        i.regions = must(run_regions(RegionsInput{
                             .settings = i.settings.regions,
                             .hydrology = clone_hydrology_output(i.hydrology),
                             .temperature = i.temperature,
                             .cell_values = i.land.cell_values,
                             .context = ctx,
                         }),
                         "regions");
        i.biomes = must(build_world_biome_table(i.settings.biome, ctx), "biome table");
        i.resources = must(run_resources_stage(i.settings.resources, ctx, i.land, std::move(elevation), i.biomes),
                           "resources");
        i.reconstruction = ReconstructionParams{
            .noise = i.settings.land_value.noise,
            .seed = i.settings.seed,
            .world_scale = world_scale(ctx),
            .noise_strength = i.settings.land_value.noise_strength,
            .water_level_threshold = i.settings.water_level_threshold,
        };
        return i;
    }();
    return in;
}

double field_ms(const platform::log::Event& e) {
    const auto* f = e.field("elapsed_ms");
    return f && std::holds_alternative<double>(f->get()) ? std::get<double>(f->get()) : 0.0;
}

void BM_MaterializeWorld(benchmark::State& state) {
    const Inputs& in = inputs();
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const double baseline = current_rss_mib();
    reset_peak_rss();
    std::map<std::string, double> passes;
    for (auto _ : state) {
        state.PauseTiming();
        platform::Raster<std::uint16_t> region_ids = in.regions.region_ids;
        ResourcesOutput resources = must(validate_resource_target(in.resources, side, side, world_scale(in.context)),
                                         "resource target");
        platform::log::Capture capture;
        state.ResumeTiming();
        platform::with_threads(threads, [&] {
            auto world = materialize_world(std::move(region_ids), std::move(resources), in.settings, in.biomes,
                                           in.reconstruction, in.grid.generation_width, in.grid.generation_height,
                                           side, side, in.land.cell_values, in.hydrology, in.moisture.moisture,
                                           in.temperature.temperature);
            if (!world) platform::fatal(world.error().full());
            benchmark::DoNotOptimize(world->land_value.codes.data());
        });
        passes.clear();
        for (const auto& e : capture.with_message("materialize pass finished")) {
            passes[e.field("pass")->text()] = field_ms(e);
        }
        for (const auto& e : capture.with_message("corvale stage finished")) passes["stage"] = field_ms(e);
    }
    state.counters["peak_rss_mib"] = peak_rss_mib();
    state.counters["inputs_rss_mib"] = baseline;
    for (const auto& [name, ms] : passes) state.counters[name + "_ms"] = ms;
}

BENCHMARK(BM_MaterializeWorld)
    ->ArgNames({"side", "threads"})
    ->Args({4000, 8})
    ->Args({16000, 8})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
