#pragma once
// The generation stages run as generate_world runs them, stopped after a
// given stage, for tests and benchmarks that feed a stage real inputs.

#include <cstdint>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/error.hpp"

namespace corvale::testing {

// A run of the stages together with the settings it ran on. The stage
// inputs (rainfall_input(chain.settings, chain), ...) read from it.
struct StageChain : WorldStages {
    WorldSettings settings;
};

// The built-in settings for a world of the given size, generated on a grid
// of at most max_generation_dimension cells a side.
WorldSettings builtin_settings(std::uint32_t world_width, std::uint32_t world_height,
                               std::uint32_t max_generation_dimension);

// The grid and context of the settings, as the driver sizes them; no stage
// run. Fails on a world size the driver refuses.
platform::Result<StageChain> start_chain(WorldSettings settings);

// The stages from the plates up to and including `last`. A failing stage's
// error comes back unchanged.
platform::Result<StageChain> run_chain(WorldSettings settings, WorldStage last);
platform::Result<StageChain> run_chain(std::uint32_t world_width, std::uint32_t world_height,
                                       std::uint32_t max_generation_dimension, WorldStage last);

}  // namespace corvale::testing
