#pragma once
// The one entry point that turns settings into a finished world: sizes the
// generation grid, runs the nine stages in order, then quantises the stage
// rasters (same size) or materialises them at the requested size.

#include <cstdint>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/world/generated_world.hpp"
#include "platform/error.hpp"

namespace corvale {

// Requested sizes the world cannot hold: a zero side, or 2^32 cells or more
// (cell indices are u32). Checked before anything runs.
platform::Status check_world_size(std::uint32_t world_width, std::uint32_t world_height);

// A zoom every stage can scale by: finite and above zero. Checked before
// anything runs.
platform::Status check_world_zoom(double zoom);

// The detail noise parameters a world keeps: the land value noise, the seed
// and the world's scale.
ReconstructionParams reconstruction_params(const WorldSettings& settings, const StageContext& ctx);

// Blocks until the world is built or a step fails; a failing step's error
// comes back unchanged and nothing of the generation is kept.
platform::Result<GeneratedWorld> generate_world(const WorldSettings& settings);

}  // namespace corvale
