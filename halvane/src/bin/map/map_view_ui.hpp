#pragma once
// The central map area for one frame: input into view changes, hover rest,
// the detail lattice, the painter's commands and the tooltip window.

#include "gui/runner.hpp"
#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer {

void map_view_ui(ViewerState& state, gui::Frame& frame);

}  // namespace halvane::viewer
