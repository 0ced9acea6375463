#pragma once
// Replays the painter's draw commands into an ImGui draw list, and lays a
// tooltip out in its window.

#include <imgui.h>

#include "halvane/src/bin/map/draw_commands.hpp"
#include "halvane/src/bin/map/tooltips.hpp"

namespace halvane::viewer {

// The commands hold premultiplied colours; ImGui's backend blends straight
// alpha, so each colour is turned back here, once.
void replay_draw_list(ImDrawList* list, const DrawList& commands);

// Title row with its swatch, the subtitle, a separator and the striped grid
// of rows, at exactly `width` points.
void map_tooltip_ui(float width, const MapTooltip& tooltip);

}  // namespace halvane::viewer
