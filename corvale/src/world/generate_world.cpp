/*
 * Checks requested sizes and zooms, drives the world stages and packs their results into a
 * GeneratedWorld. generate_world keeps the stage results in one WorldStages object: the run fills
 * it, then the final step moves the regions, resources and biome table out and reads the other
 * fields in place. A grid equal to the requested size goes straight to quantisation, while a
 * different one first has its resources validated against the requested size and is then
 * materialised. A failure at any step returns at once, so the finishing event is logged only for a
 * world that was built.
 */
#include "corvale/src/world/generate_world.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/world/materialize.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/elapsed.hpp"
#include "platform/log.hpp"

namespace corvale {

namespace {

// The same-size world: every stage raster quantised as it is.
GeneratedWorld assemble_same_size_world(const WorldSettings& settings, const GenerationGrid& grid,
                                        const LandValueField& land, const platform::Raster<float>& coast_distance,
                                        const MoistureField& moisture, const HydrologyOutput& hydrology,
                                        const TemperatureField& temperature, RegionsOutput regions,
                                        ResourcesOutput resources, std::shared_ptr<const BiomeTable> biome_table,
                                        const ReconstructionParams& reconstruction) {
    GeneratedWorld world;
    // The threshold goes in with the values because a decoded cell must stay on the same side of
    // the water level as its stage value.
    world.land_value = quantize_raster(land.cell_values, settings.water_level_threshold);
    // Elevation is taken from hydrology, after erosion, and not from the elevation stage.
    world.elevation = quantize_raster_u16(hydrology.elevation);
    world.river_cells = river_set_from_mask(hydrology.river_mask);
    LakeDepths lakes = lake_depth_map_from_raster(hydrology.lake_depth);
    world.lake_depth = std::move(lakes.depths);
    world.lake_depth_cells = lakes.cells;
    // Built from the same two rasters as river_cells and lake_depth, so the blocks agree with
    // those collections.
    world.water_blocks = water_blocks_from_rasters(hydrology.river_mask, hydrology.lake_depth, settings.world_width,
                                                   settings.world_height);
    world.moisture = quantize_raster_u8(moisture.moisture);
    world.coast_distance = quantize_distance_u8(coast_distance);
    world.temperature = quantize_raster_u8(temperature.temperature);
    // 65535, no region, reads as -1.
    world.regions.assign(regions.region_ids.size(), 0);
    // Ids up to 32767 keep their value; a larger one turns negative, so 40000 would read as
    // -25536.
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
    // One side is widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits and
    // pass. 65535 x 65537 gives 2^32 - 1 and is still accepted.
    if (std::uint64_t{world_width} * world_height >= (std::uint64_t{1} << 32)) {
        return platform::fail(
            fmt::format("world must hold fewer than 2^32 cells (requested {}x{})", world_width, world_height));
    }
    return {};
}

platform::Status check_world_zoom(double zoom) {
    // NaN needs the isfinite test, because it compares false with everything and would slip past
    // zoom <= 0.0.
    if (!std::isfinite(zoom) || zoom <= 0.0) {
        return platform::fail(fmt::format("zoom must be a finite positive number, got {}", zoom));
    }
    return {};
}

ReconstructionParams reconstruction_params(const WorldSettings& settings, const StageContext& ctx) {
    return ReconstructionParams{
        .noise = settings.land_value.noise,
        .seed = settings.seed,
        .world_scale = world_scale(ctx),
        .noise_strength = settings.land_value.noise_strength,
        .water_level_threshold = settings.water_level_threshold,
    };
}

platform::Result<GeneratedWorld> generate_world(const WorldSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    // Refused before anything is announced or run: no stage can make such a
    // world, and u32 cell indices cannot address one.
    auto started = start_world_stages(settings);
    if (!started) return platform::fail(std::move(started.error()));
    // A reference into started, which therefore has to live until the world is assembled.
    WorldStages& stages = *started;
    const GenerationGrid grid = stages.grid;
    const std::uint32_t gw = grid.generation_width;
    const std::uint32_t gh = grid.generation_height;
    platform::log::info(kWorldTarget, "generating world",
                        {{"seed", settings.seed},
                         {"requested_width", settings.world_width},
                         {"requested_height", settings.world_height},
                         {"generation_width", gw},
                         {"generation_height", gh}});

    // Resources is the last stage asked for. The results are dereferenced below without a check,
    // which relies on leaving here when the run fails.
    if (auto run = run_world_stages(settings, WorldStage::resources, stages); !run) {
        return platform::fail(std::move(run.error()));
    }
    const StageContext& ctx = stages.context;
    const ReconstructionParams reconstruction = reconstruction_params(settings, ctx);

    // Both sides must match. A 1000x1000 world on a 400x400 grid takes the materialise branch.
    const bool same_size = gw == settings.world_width && gh == settings.world_height;
    platform::Result<GeneratedWorld> world;
    if (same_size) {
        world = assemble_same_size_world(settings, grid, *stages.land_value, stages.coast_distance, *stages.rainfall,
                                         *stages.hydrology, *stages.temperature, std::move(*stages.regions),
                                         std::move(*stages.resources), std::move(stages.biome_table),
                                         reconstruction);
    } else {
        // Validation consumes the stage's resources and hands back the ones to use, so it has to
        // come before materialising and only bound may be used from here on.
        auto bound = validate_resource_target(std::move(*stages.resources), settings.world_width,
                                              settings.world_height, world_scale(ctx));
        if (!bound) return platform::fail(std::move(bound.error()));
        world = materialize_world(std::move(stages.regions->region_ids), std::move(*bound), settings,
                                  std::move(stages.biome_table), reconstruction, gw, gh, settings.world_width,
                                  settings.world_height, stages.land_value->cell_values, *stages.hydrology,
                                  stages.rainfall->moisture, stages.temperature->temperature);
        // Leaves before the finishing event, which a failed materialisation must not log.
        if (!world) return world;
    }
    platform::log::info(kWorldTarget, "world generation finished", {{"elapsed_ms", platform::elapsed_ms(start)}});
    return world;
}

}  // namespace corvale
