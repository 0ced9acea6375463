#pragma once
// The left side panel's content for one frame.

#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer {

void control_panel_ui(ViewerState& state);

// One legend row: a 12 x 12 square of the land use's colour and its name.
void zone_legend_entry(std::uint8_t land_use, const char* name);

}  // namespace halvane::viewer
