#pragma once
// What the side panel's sections do to the state, without their widgets:
// the invalidation of a section's edits and the generate buttons.

#include <optional>

#include "corvale/src/stage/stage.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// A section's committed edits: invalidates from `pending` (nothing when
// none). True when another frame is to follow (live update on).
bool apply_section_edits(WorldToolApp& app, std::optional<WorldStage> pending);

// A "Generate …" button: invalidates from the stage and starts its runner
// (which first advances the stages before it).
void generate_stage(WorldToolApp& app, WorldStage stage);

}  // namespace corvale::viewer
