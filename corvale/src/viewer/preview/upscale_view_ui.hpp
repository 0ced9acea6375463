#pragma once
// The "upscale" tab: the "Target:" row, the hint line and the tile view;
// and the small captions both image views draw in their top left corner.

#include <string_view>

#include <imgui.h>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// `entry_width`: the width available when the layer view began.
void upscaled_tile_view(WorldToolApp& app, gui::Frame& frame, float entry_width);

// Weak 11-point monospace text 6 points right of and 4 below `view_min`,
// on the dark backing that keeps it readable over any terrain
// (caption_backing), cut at the view's right edge. The backing is probed
// under `probe`.
void view_caption(ImDrawList* draw, ImVec2 view_min, ImVec2 view_max, std::string_view text, std::string_view probe);

}  // namespace corvale::viewer
