/*
 * Drives world generation from the plates to the resources and builds the inputs that pass between
 * stages. start_world_stages checks the settings and fixes the grid and context; run_world_stages
 * then fills the optional outputs in WorldStages one after another, returning early at the
 * requested stage or on the first error. The input builders come in two layers: one takes the
 * fields themselves, the other picks them out of WorldStages and hands them to the first. Because
 * later stages read earlier outputs, the order of the blocks in run_world_stages can't be changed
 * freely.
 */
#include "corvale/src/world/world_stages.hpp"

#include <string>
#include <utility>

#include "corvale/src/biome/biome.hpp"
#include "corvale/src/elevation/elevation.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/resources/resources.hpp"
#include "corvale/src/world/generate_world.hpp"

namespace corvale {

namespace {

// Returns a reference into the optional, so it holds only while that output stays in place. A
// missing output is a mistake in the calling order, not bad settings, so it goes to
// platform::fatal with the stage named instead of coming back as an error.
template <class T>
const T& made(const std::optional<T>& output, const char* stage) {
    if (!output) platform::fatal(std::string("the ") + stage + " output is needed before it has been made");
    return *output;
}

}  // namespace

platform::Result<WorldStages> start_world_stages(const WorldSettings& settings) {
    // Both checks come before the grid is sized, so a zero width or an unusable zoom is turned
    // away before a scale is derived from the settings.
    if (auto size = check_world_size(settings.world_width, settings.world_height); !size) {
        return platform::fail(std::move(size.error()));
    }
    if (auto zoom = check_world_zoom(settings.zoom); !zoom) return platform::fail(std::move(zoom.error()));
    WorldStages stages;
    stages.grid =
        generation_grid_size(settings.world_width, settings.world_height, settings.max_generation_dimension);
    // The context needs the scale the grid was reduced by, so the grid has to be computed first. A
    // 300 x 200 world limited to 150 gets a 150 x 100 grid and a scale of 0.5.
    stages.context = make_stage_context(settings, stages.grid.generation_scale);
    return stages;
}

RainfallInput rainfall_input(const RainfallSettings& settings, const StageContext& context,
                             const LandValueField& land, const ElevationField& elevation) {
    // The elevation field is cloned whole, but of the land value field just the cell values go in.
    return RainfallInput{
        .settings = settings,
        .elevation = clone_elevation_field(elevation),
        .cell_values = land.cell_values,
        .context = context,
    };
}

HydrologyInput hydrology_input(const HydrologySettings& settings, const StageContext& context,
                               const LandValueField& land, const ElevationField& elevation,
                               const MoistureField& rainfall) {
    // Takes single rasters out of three earlier outputs instead of cloning the fields whole. The
    // seed and water level come from the context, so they match what the other stages were given.
    return HydrologyInput{
        .elevation = elevation.elevation,
        .cell_values = land.cell_values,
        .lake_cells = land.lake_cells,
        .moisture = rainfall.moisture,
        .seed = context.seed,
        // The elevation field is made on the generation grid.
        .width = elevation.width,
        .height = elevation.height,
        .settings = settings,
        .world_span = world_span(context),
        .water_level_threshold = context.water_level_threshold,
    };
}

TemperatureInput temperature_input(const TemperatureSettings& settings, const StageContext& context,
                                   const HydrologyOutput& hydrology) {
    return TemperatureInput{
        .settings = settings,
        .hydrology = clone_hydrology_output(hydrology),
        .context = context,
    };
}

RegionsInput regions_input(const RegionsSettings& settings, const StageContext& context, const LandValueField& land,
                           const HydrologyOutput& hydrology, const TemperatureField& temperature) {
    return RegionsInput{
        .settings = settings,
        .hydrology = clone_hydrology_output(hydrology),
        .temperature = temperature,
        .cell_values = land.cell_values,
        .context = context,
    };
}

LandValueField elevation_input(const WorldStages& stages) {
    // The elevation stage takes its land value field by value. It gets a clone because rainfall,
    // hydrology, regions and resources still read the original afterwards.
    return clone_land_value_field(made(stages.land_value, "land value"));
}

RainfallInput rainfall_input(const WorldSettings& settings, const WorldStages& stages) {
    return rainfall_input(settings.rainfall, stages.context, made(stages.land_value, "land value"),
                          made(stages.elevation, "elevation"));
}

HydrologyInput hydrology_input(const WorldSettings& settings, const WorldStages& stages) {
    return hydrology_input(settings.hydrology, stages.context, made(stages.land_value, "land value"),
                           made(stages.elevation, "elevation"), made(stages.rainfall, "rainfall"));
}

TemperatureInput temperature_input(const WorldSettings& settings, const WorldStages& stages) {
    return temperature_input(settings.temperature, stages.context, made(stages.hydrology, "hydrology"));
}

RegionsInput regions_input(const WorldSettings& settings, const WorldStages& stages) {
    return regions_input(settings.regions, stages.context, made(stages.land_value, "land value"),
                         made(stages.hydrology, "hydrology"), made(stages.temperature, "temperature"));
}

// Starts at the plates on every call, so a second call on the same stages runs them again and
// overwrites their outputs; it doesn't resume after the last one made. Each block follows the same
// pattern: run, return the error if there is one, store the output, then return if this was the
// last stage wanted.
platform::Status run_world_stages(const WorldSettings& settings, WorldStage last, WorldStages& stages) {
    // A reference into stages, which stays valid because the blocks below assign outputs and leave
    // the context alone.
    const StageContext& ctx = stages.context;

    auto plates = run_stage(WorldStage::tectonic_plates, [&] {
        return run_tectonic_plates(settings.tectonic_plates, ctx, settings.world_width, settings.world_height,
                                   stages.grid.generation_width, stages.grid.generation_height);
    });
    if (!plates) return platform::fail(std::move(plates.error()));
    stages.tectonic_plates = std::move(*plates);
    if (last == WorldStage::tectonic_plates) return {};

    auto land = run_stage(WorldStage::land_value, [&] {
        return run_land_value(std::move(*stages.tectonic_plates), settings.land_value, ctx);
    });
    // Moving out of the optional leaves it engaged with a moved-from value, so it has to be reset
    // to read as empty. This comes before the error check, so the plates are gone even when land
    // value fails.
    stages.tectonic_plates.reset();
    if (!land) return platform::fail(std::move(land.error()));
    stages.land_value = std::move(*land);
    if (last == WorldStage::land_value) return {};

    auto elevation =
        run_stage(WorldStage::elevation, [&] { return run_elevation(elevation_input(stages), settings.elevation, ctx); });
    if (!elevation) return platform::fail(std::move(elevation.error()));
    stages.elevation = std::move(*elevation);
    stages.coast_distance = stages.elevation->coast_distance;
    if (last == WorldStage::elevation) return {};

    // run_rainfall gives back a bare field, so platform::ok wraps it into the result form that
    // run_stage gets from stages that can fail. Hydrology below does the same.
    auto moisture = run_stage(WorldStage::rainfall, [&] { return platform::ok(run_rainfall(rainfall_input(settings, stages))); });
    if (!moisture) return platform::fail(std::move(moisture.error()));
    stages.rainfall = std::move(*moisture);
    if (last == WorldStage::rainfall) return {};

    auto hydrology =
        run_stage(WorldStage::hydrology, [&] { return platform::ok(run_hydrology(hydrology_input(settings, stages))); });
    if (!hydrology) return platform::fail(std::move(hydrology.error()));
    stages.hydrology = std::move(*hydrology);
    if (last == WorldStage::hydrology) return {};

    // Temperature reads just the hydrology output, so it depends on elevation and rainfall only
    // through that.
    auto temperature =
        run_stage(WorldStage::temperature, [&] { return run_temperature(temperature_input(settings, stages)); });
    if (!temperature) return platform::fail(std::move(temperature.error()));
    stages.temperature = std::move(*temperature);
    if (last == WorldStage::temperature) return {};

    auto regions = run_stage(WorldStage::regions, [&] { return run_regions(regions_input(settings, stages)); });
    if (!regions) return platform::fail(std::move(regions.error()));
    stages.regions = std::move(*regions);
    if (last == WorldStage::regions) return {};

    // Carries the "building the biome table" context into the failed event.
    auto biome_table = run_stage(WorldStage::biome_table, [&] { return run_biome(settings.biome, ctx); });
    // The table is built from the settings and context alone; it must exist before resources,
    // which takes it as an argument.
    if (!biome_table) return platform::fail(std::move(biome_table.error()));
    stages.biome_table = std::move(*biome_table);
    if (last == WorldStage::biome_table) return {};

    // The last stage: the elevation field is not read again.
    auto resources = run_resources(settings.resources, ctx, *stages.land_value, std::move(*stages.elevation),
                                         stages.biome_table);
    // As with the plates, the moved-from field is emptied before the error check, so no caller
    // finds a hollow elevation field after a failure. The coast distance survives in its own copy.
    stages.elevation.reset();
    if (!resources) return platform::fail(std::move(resources.error()));
    stages.resources = std::move(*resources);
    return {};
}

}  // namespace corvale
