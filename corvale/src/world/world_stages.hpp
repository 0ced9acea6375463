#pragma once
// The nine generation stages in the order generate_world runs them, and the
// input each stage takes from the outputs before it. The driver runs them
// all; a caller may stop after any stage and feed the next one itself.

#include <cstdint>
#include <memory>
#include <optional>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/regions/regions.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// The grid and context every stage reads, and the output of each stage run
// so far. A stage that takes an earlier output over whole leaves it empty:
// land value the plates, resources the elevation field.
struct WorldStages {
    GenerationGrid grid;
    StageContext context;
    std::optional<TectonicPlates> tectonic_plates;
    std::optional<LandValueField> land_value;
    std::optional<ElevationField> elevation;
    // A copy of the elevation stage's coast distance, which the world keeps
    // after resources has taken the field.
    platform::Raster<float> coast_distance;
    std::optional<MoistureField> rainfall;
    std::optional<HydrologyOutput> hydrology;
    std::optional<TemperatureField> temperature;
    std::optional<RegionsOutput> regions;
    std::shared_ptr<const BiomeTable> biome_table;  // null until built
    std::optional<ResourcesOutput> resources;
};

// The grid sized from the settings and the context for it; no stage run.
// Fails as check_world_size does on a size the world cannot hold, and as
// check_world_zoom does on a zoom no stage can scale by.
platform::Result<WorldStages> start_world_stages(const WorldSettings& settings);

// Runs the stages from the plates up to and including `last`, each under its
// stage name (run_stage), on the grid and context already in `stages`. A
// failing stage's error comes back unchanged; what ran before it is kept.
platform::Status run_world_stages(const WorldSettings& settings, WorldStage last, WorldStages& stages);

// Each stage's input assembled from the earlier outputs it reads, which are
// cloned or copied so the caller keeps them whole. The driver and the tool's
// stage workers both build their inputs here.
RainfallInput rainfall_input(const RainfallSettings& settings, const StageContext& context,
                             const LandValueField& land, const ElevationField& elevation);
HydrologyInput hydrology_input(const HydrologySettings& settings, const StageContext& context,
                               const LandValueField& land, const ElevationField& elevation,
                               const MoistureField& rainfall);
TemperatureInput temperature_input(const TemperatureSettings& settings, const StageContext& context,
                                   const HydrologyOutput& hydrology);
RegionsInput regions_input(const RegionsSettings& settings, const StageContext& context, const LandValueField& land,
                           const HydrologyOutput& hydrology, const TemperatureField& temperature);

// The same from the outputs in `stages`. An output the stage needs that has
// not been made yet is a broken invariant.
LandValueField elevation_input(const WorldStages& stages);
RainfallInput rainfall_input(const WorldSettings& settings, const WorldStages& stages);
HydrologyInput hydrology_input(const WorldSettings& settings, const WorldStages& stages);
TemperatureInput temperature_input(const WorldSettings& settings, const WorldStages& stages);
RegionsInput regions_input(const WorldSettings& settings, const WorldStages& stages);

}  // namespace corvale
