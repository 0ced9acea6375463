#pragma once
// Every stage output of one world kept side by side, for tests and
// benchmarks that read several of them (the renderers, the reconstruction).

#include <cstdint>
#include <memory>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/rainfall/moisture_field.hpp"
#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/regions/regions.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/error.hpp"

namespace corvale::testing {

struct StageOutputs {
    WorldSettings settings;
    GenerationGrid grid;
    StageContext context;
    TectonicPlates plates;
    LandValueField land;
    ElevationField elevation;
    MoistureField moisture;
    HydrologyOutput hydrology;
    TemperatureField temperature;
    RegionsOutput regions;
    std::shared_ptr<const BiomeTable> biome_table;
    ResourcesOutput resources;

    // The reconstruction parameters the driver fills for this world.
    ReconstructionParams reconstruction() const;
};

// The built-in settings on a world_width x world_height world whose
// generation grid is capped at `limit`; zoom makes the world scale the
// world's longer side, so features are a few cells to tens of cells wide.
WorldSettings small_world_settings(std::uint32_t world_width, std::uint32_t world_height, std::uint32_t limit,
                                   std::uint64_t seed);

// The generator's own chain up to the biome table; the plates (which land
// value takes over) are run again to be kept, and resources gets a clone of
// the elevation field so the outputs stay whole.
platform::Result<StageOutputs> run_stage_outputs(const WorldSettings& settings);

}  // namespace corvale::testing
