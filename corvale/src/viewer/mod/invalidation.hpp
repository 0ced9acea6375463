#pragma once
// Dropping stale stage results: a changed setting makes its stage and every
// later one pending again; running workers are abandoned, not waited for.

#include <cstdint>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// Stage indices: 0 plates, 1 land value, 2 elevation, 3 rainfall,
// 4 hydrology, 5 temperature, 6 regions, 7 biome view, 8 resources.
// k <= 6 clears k..6, then the biome view and resources; 7 the biome view
// and resources; 8 resources; larger k no stage. Every call then empties
// the upscale cache key, bumps settings_generation and clears stage_error.
void invalidate_from(WorldToolApp& app, std::uint8_t stage);

void reset_resources_stage(ResourcesRecord& resources);
void reset_biome_cache(BiomeViewRecord& biome_cache);

// The per-frame logic without its GUI: with live update on, advances the
// current tab's stage. Returns true when another frame should follow at
// once (live update on and some stage pending).
bool app_logic(WorldToolApp& app);

}  // namespace corvale::viewer
