/*
 * Sizes a world from its settings, then runs the stages into the same StageChain up to the one
 * asked for, handing any error back to the caller.
 */
#include "corvale/src/testing/stage_chain.hpp"

#include <utility>

#include "corvale/src/settings/default_settings.hpp"

namespace corvale::testing {

WorldSettings builtin_settings(std::uint32_t world_width, std::uint32_t world_height,
                               std::uint32_t max_generation_dimension) {
    WorldSettings settings = load_default_world_settings();
    settings.world_width = world_width;
    settings.world_height = world_height;
    settings.max_generation_dimension = max_generation_dimension;
    return settings;
}

platform::Result<StageChain> start_chain(WorldSettings settings) {
    // Needs the settings intact, so it comes before they are moved into the chain.
    auto stages = start_world_stages(settings);
    if (!stages) return platform::fail(std::move(stages.error()));
    return StageChain{std::move(*stages), std::move(settings)};
}

platform::Result<StageChain> run_chain(WorldSettings settings, WorldStage last) {
    auto chain = start_chain(std::move(settings));
    if (!chain) return chain;
    // The parameter was moved from above, so the settings are read from the chain, whose
    // WorldStages part also receives the stage outputs.
    if (auto run = run_world_stages(chain->settings, last, *chain); !run) return platform::fail(std::move(run.error()));
    return chain;
}

platform::Result<StageChain> run_chain(std::uint32_t world_width, std::uint32_t world_height,
                                       std::uint32_t max_generation_dimension, WorldStage last) {
    return run_chain(builtin_settings(world_width, world_height, max_generation_dimension), last);
}

}  // namespace corvale::testing
