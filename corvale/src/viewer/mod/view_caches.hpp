#pragma once
// Edits that invalidate no stage yet change what the cached views show: the
// upscaled tile view's picture depends on the biome table, the resources
// stage and the chunk size; the biome 3D mesh on the biome colours and
// rules. These paths empty the upscale key and advance the mesh counter.

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// "Chunk size" committed: only the upscale view redraws.
void chunk_size_committed(WorldToolApp& app);

// A biome setting committed: the biome view and the resources stage are
// reset, the upscale view redraws and the meshes rebuild. A colour or rule
// bound edit also drops the rule-regions picture (`rules_or_colours`).
void biome_settings_committed(WorldToolApp& app, bool rules_or_colours);

// The resources stage reset on its own (its section, "Generate all").
void resources_stage_reset(WorldToolApp& app);

}  // namespace corvale::viewer
