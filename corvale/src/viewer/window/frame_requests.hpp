#pragma once
// When the window asks for another frame by itself. Polling a stage worker
// needs frames, but only for stages that will run: a pending stage after
// the shown tab's stage starts only when its tab is shown or a generate
// button is used, so waiting for it would redraw the window for nothing.

#include <cstdint>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// True while the chain up to `stage` (0..6, 8) can still move: some stage
// of it is pending and every stage before that one has its output. A stage
// that failed (not pending, no output) stops the chain.
bool stage_chain_active(const WorldToolApp& app, std::uint8_t stage);

// The stage the shown tab waits for (temperature for the biome tab,
// resources for the upscale tab).
std::uint8_t shown_tab_stage(const WorldToolApp& app);

// With "Live update" on: another frame at once while the shown tab's chain
// is active.
bool live_update_needs_frame(const WorldToolApp& app);

// The runner of a stage index (0..6, 8); nothing for other indices.
void ensure_stage(WorldToolApp& app, std::uint8_t stage);

}  // namespace corvale::viewer
