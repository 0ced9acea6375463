#include "corvale/src/world/generate_world.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/hydrology/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/raster/materialize.hpp"
#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/regions/input.hpp"
#include "corvale/src/resources/resources_stage.hpp"
#include "corvale/src/settings/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/log.hpp"

namespace corvale {

namespace {

template <class T>
platform::Result<T> ok(T value) {
    return platform::Result<T>(std::move(value));
}

// The same-size world: every stage raster quantised as it is.
GeneratedWorld assemble_same_size_world(const WorldSettings& settings, const GenerationGrid& grid,
                                        const LandValueField& land, const platform::Raster<float>& coast_distance,
                                        const MoistureField& moisture, const HydrologyOutput& hydrology,
                                        const TemperatureField& temperature, RegionsOutput regions,
                                        ResourcesOutput resources, std::shared_ptr<const BiomeTable> biome_table,
                                        const ReconstructionParams& reconstruction) {
    GeneratedWorld world;
    world.land_value = quantize_raster(land.cell_values, settings.water_level_threshold);
    world.elevation = quantize_raster_u16(hydrology.elevation);
    world.river_cells = river_set_from_mask(hydrology.river_mask);
    LakeDepths lakes = lake_depth_map_from_raster(hydrology.lake_depth);
    world.lake_depth = std::move(lakes.depths);
    world.lake_depth_cells = lakes.cells;
    world.moisture = quantize_raster_u8(moisture.moisture);
    world.coast_distance = quantize_distance_u8(coast_distance);
    world.temperature = quantize_raster_u8(temperature.temperature);
    // 65535, no region, reads as -1.
    world.regions.assign(regions.region_ids.size(), 0);
    for (std::size_t i = 0; i < regions.region_ids.size(); ++i) {
        world.regions[i] = static_cast<std::int16_t>(regions.region_ids[i]);
    }
    world.resources = std::move(resources);
    world.biome_table = std::move(biome_table);
    world.width = settings.world_width;
    world.height = settings.world_height;
    world.reconstruction = reconstruction;
    world.generation_width = grid.generation_width;
    world.generation_height = grid.generation_height;
    world.chunk_size = settings.chunk_size;
    world.water_level_threshold = settings.water_level_threshold;
    return world;
}

}  // namespace

platform::Status check_world_size(std::uint32_t world_width, std::uint32_t world_height) {
    if (world_width == 0 || world_height == 0) {
        return platform::fail(
            fmt::format("world width and height must be non-zero (requested {}x{})", world_width, world_height));
    }
    if (std::uint64_t{world_width} * world_height >= (std::uint64_t{1} << 32)) {
        return platform::fail(
            fmt::format("world must hold fewer than 2^32 cells (requested {}x{})", world_width, world_height));
    }
    return {};
}

platform::Result<GeneratedWorld> generate_world(const WorldSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    // Refused before anything is announced or run: no stage can make such a
    // world, and u32 cell indices cannot address one.
    if (auto size = check_world_size(settings.world_width, settings.world_height); !size) {
        return platform::fail(std::move(size.error()));
    }
    const GenerationGrid grid =
        generation_grid_size(settings.world_width, settings.world_height, settings.max_generation_dimension);
    const std::uint32_t gw = grid.generation_width;
    const std::uint32_t gh = grid.generation_height;
    platform::log::info(kWorldTarget, "generating world",
                        {{"seed", settings.seed},
                         {"requested_width", settings.world_width},
                         {"requested_height", settings.world_height},
                         {"generation_width", gw},
                         {"generation_height", gh}});
    const StageContext ctx = make_stage_context(settings, grid.generation_scale);

    auto plates = run_stage("tectonic_plates", [&] {
        return run_tectonic_plates(settings.tectonic_plates, ctx, settings.world_width, settings.world_height, gw,
                                   gh);
    });
    if (!plates) return platform::fail(std::move(plates.error()));

    auto land = run_stage("land_value",
                          [&] { return run_land_value(std::move(*plates), settings.land_value, ctx); });
    if (!land) return platform::fail(std::move(land.error()));

    auto elevation = run_stage("elevation", [&] {
        return run_elevation(clone_land_value_field(*land), settings.elevation, ctx);
    });
    if (!elevation) return platform::fail(std::move(elevation.error()));
    const platform::Raster<float> coast_distance = elevation->coast_distance;

    auto moisture = run_stage("rainfall", [&] {
        return ok(run_rainfall(RainfallInput{
            .settings = settings.rainfall,
            .elevation = clone_elevation_field(*elevation),
            .cell_values = land->cell_values,
            .context = ctx,
        }));
    });

    auto hydrology = run_stage("hydrology", [&] {
        return ok(run_hydrology(HydrologyInput{
            .elevation = elevation->elevation,
            .cell_values = land->cell_values,
            .lake_cells = land->lake_cells,
            .moisture = moisture->moisture,
            .seed = ctx.seed,
            .width = gw,
            .height = gh,
            .settings = settings.hydrology,
            .world_span = world_span(ctx),
            .water_level_threshold = ctx.water_level_threshold,
        }));
    });

    auto temperature = run_stage("temperature", [&] {
        return ok(run_temperature(TemperatureInput{
            .settings = settings.temperature,
            .hydrology = clone_hydrology_output(*hydrology),
            .context = ctx,
        }));
    });

    auto regions = run_stage("regions", [&] {
        return run_regions(RegionsInput{
            .settings = settings.regions,
            .hydrology = clone_hydrology_output(*hydrology),
            .temperature = *temperature,
            .cell_values = land->cell_values,
            .context = ctx,
        });
    });
    if (!regions) return platform::fail(std::move(regions.error()));

    const ReconstructionParams reconstruction{
        .noise = settings.land_value.noise,
        .seed = settings.seed,
        .world_scale = world_scale(ctx),
        .noise_strength = settings.land_value.noise_strength,
        .water_level_threshold = settings.water_level_threshold,
    };

    // Carries the "building the biome table" context into the failed event.
    auto biome_table = run_stage("biome_table", [&] { return build_world_biome_table(settings.biome, ctx); });
    if (!biome_table) return platform::fail(std::move(biome_table.error()));

    auto resources =
        run_resources_stage(settings.resources, ctx, *land, std::move(*elevation), *biome_table);
    if (!resources) return platform::fail(std::move(resources.error()));

    const bool same_size = gw == settings.world_width && gh == settings.world_height;
    platform::Result<GeneratedWorld> world;
    if (same_size) {
        world = assemble_same_size_world(settings, grid, *land, coast_distance, *moisture, *hydrology, *temperature,
                                         std::move(*regions), std::move(*resources), std::move(*biome_table),
                                         reconstruction);
    } else {
        auto bound = validate_resource_target(std::move(*resources), settings.world_width, settings.world_height,
                                              world_scale(ctx));
        if (!bound) return platform::fail(std::move(bound.error()));
        world = materialize_world(std::move(regions->region_ids), std::move(*bound), settings,
                                  std::move(*biome_table), reconstruction, gw, gh, settings.world_width,
                                  settings.world_height, land->cell_values, *hydrology, moisture->moisture,
                                  temperature->temperature);
        if (!world) return world;
    }
    platform::log::info(kWorldTarget, "world generation finished", {{"elapsed_ms", elapsed_ms_since(start)}});
    return world;
}

}  // namespace corvale
