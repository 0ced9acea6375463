#pragma once
// Dropping stale stage results: a changed setting makes its stage and every
// later one pending again; running workers are abandoned, not waited for.

#include <cstdint>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// Clears `stage` and every later one: a stage up to regions clears itself
// and the ones after it up to regions, then the biome view (which shows the
// biome table) and resources; the biome table the biome view and resources;
// resources itself. Every call then empties the upscale cache key, bumps
// settings_generation and
// mesh_input_generation and clears stage_error.
void invalidate_from(WorldToolApp& app, WorldStage stage);

void reset_resources_stage(ResourcesRecord& resources);
void reset_biome_cache(BiomeViewRecord& biome_cache);

// The per-frame logic without its GUI: with live update on, advances the
// current tab's stage. Returns true when another frame should follow at
// once (live update on and some stage pending).
bool app_logic(WorldToolApp& app);

}  // namespace corvale::viewer
