#pragma once
// The central view: in the narrow layout the tab strip and option rows,
// then the pipeline row, the last stage error and the view area. Drawing a
// tab runs its stage runner every frame and fills its texture once the
// outputs are there.

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

void layer_view(WorldToolApp& app, gui::Frame& frame, bool show_tab_strip);

// Runs the shown tab's stage runner and uploads its picture when its slot
// is empty and its inputs are present.
void drive_shown_layer(WorldToolApp& app, gui::TextureManager& textures);

}  // namespace corvale::viewer
