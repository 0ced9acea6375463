#pragma once
// The resources stage: the geology map, then the resource registry.

#include <cstdint>
#include <memory>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/settings/resource_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/error.hpp"

namespace corvale {

// Everything the stage body consumes.
struct ResourcesInput {
    std::vector<PlacementProfile> placement_profiles;
    std::vector<ResourceDef> resources;
    float tectonic_margin_width = 55.0f;
    LandValueField land;
    ElevationField elevation;
    std::shared_ptr<const BiomeTable> biome_table;
    std::uint64_t seed = 0;
    double world_span = 0.0;  // zoom * 16000 * generation_scale
};

// The stage body. Errors carry the context "building the geology map" or
// "building the resource registry".
platform::Result<ResourcesOutput> build_geology_and_resources(ResourcesInput input);

// The stage as the driver runs it, under the stage name "resources". Works
// on its own copy of `land`; takes `elevation` over.
platform::Result<ResourcesOutput> run_resources(const ResourceSettings& settings, const StageContext& context,
                                                      const LandValueField& land, ElevationField elevation,
                                                      const std::shared_ptr<const BiomeTable>& biome_table);

}  // namespace corvale
