#pragma once
// The central map area for one frame.

#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer {

void map_view_ui(ViewerState& state);

}  // namespace halvane::viewer
