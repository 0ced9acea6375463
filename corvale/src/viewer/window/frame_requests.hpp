#pragma once
// When the window asks for another frame by itself. Polling a stage worker
// needs frames, but only for stages that will run: a pending stage after
// the shown tab's stage starts only when its tab is shown or a generate
// button is used, so waiting for it would redraw the window for nothing.

#include <cstdint>

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// True while the chain up to `stage` can still move: some stage
// of it is pending and every stage before that one has its output. A stage
// that failed (not pending, no output) stops the chain.
bool stage_chain_active(const WorldToolApp& app, WorldStage stage);

// The stage the shown tab waits for (temperature for the biome tab,
// resources for the upscale tab).
WorldStage shown_tab_stage(const WorldToolApp& app);

// With "Live update" on: another frame at once while the shown tab's chain
// is active.
bool live_update_needs_frame(const WorldToolApp& app);

}  // namespace corvale::viewer
