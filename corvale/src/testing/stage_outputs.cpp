/*
 * Runs the stages twice on the same settings, once up to the plates and once up to the biome
 * table, and gathers the results in one StageOutputs. Resources run last, on the gathered outputs.
 * A failure in any of the three runs returns its error instead of a partly filled result.
 */
#include "corvale/src/testing/stage_outputs.hpp"

#include <algorithm>
#include <utility>

#include "corvale/src/resources/resources.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/stage_chain.hpp"

namespace corvale::testing {

ReconstructionParams StageOutputs::reconstruction() const {
    return ReconstructionParams{
        .noise = settings.land_value.noise,
        .seed = settings.seed,
        .world_scale = world_scale(context),
        .noise_strength = settings.land_value.noise_strength,
        .water_level_threshold = settings.water_level_threshold,
    };
}

WorldSettings small_world_settings(std::uint32_t world_width, std::uint32_t world_height, std::uint32_t limit,
                                   std::uint64_t seed) {
    WorldSettings s = load_default_world_settings();
    s.seed = seed;
    s.world_width = world_width;
    s.world_height = world_height;
    s.max_generation_dimension = limit;
    // Zoom follows the longer side: a 4000 x 2000 world gets 4000 / 16000 = 0.25.
    s.zoom = static_cast<double>(std::max(world_width, world_height)) / 16000.0;
    return s;
}

platform::Result<StageOutputs> run_stage_outputs(const WorldSettings& settings) {
    StageOutputs out;
    out.settings = settings;
    auto plates = run_chain(settings, WorldStage::tectonic_plates);
    if (!plates) return platform::fail(std::move(plates.error()));
    out.plates = std::move(*plates->tectonic_plates);
    // Starts again from the plates, so both runs must see identical settings for the kept plates
    // to belong to this land.
    auto chain = run_chain(settings, WorldStage::biome_table);
    if (!chain) return platform::fail(std::move(chain.error()));
    out.grid = chain->grid;
    out.context = chain->context;
    // The outputs are dereferenced unchecked: a successful run up to the biome table has filled
    // every stage before it.
    out.land = std::move(*chain->land_value);
    out.elevation = std::move(*chain->elevation);
    out.moisture = std::move(*chain->rainfall);
    out.hydrology = std::move(*chain->hydrology);
    out.temperature = std::move(*chain->temperature);
    out.regions = std::move(*chain->regions);
    out.biome_table = chain->biome_table;
    // Reads context, land, elevation and biome table from `out`, so it must follow the assignments
    // above.
    auto resources = run_resources(settings.resources, out.context, out.land,
                                         clone_elevation_field(out.elevation), out.biome_table);
    if (!resources) return platform::fail(std::move(resources.error()));
    out.resources = std::move(*resources);
    return out;
}

}  // namespace corvale::testing
