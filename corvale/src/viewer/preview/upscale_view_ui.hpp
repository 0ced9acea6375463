#pragma once
// The "upscale" tab: the "Target:" row, the hint line and the tile view.

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// `entry_width`: the width available when the layer view began.
void upscaled_tile_view(WorldToolApp& app, gui::Frame& frame, float entry_width);

}  // namespace corvale::viewer
