#pragma once
// The window's frame: arrow-key tab stepping, then the narrow (stacked) or
// wide (side by side) layout of the settings panel, the layer view and the
// pipeline panel, with splitters between them.

#include <array>

#include "corvale/src/viewer/controls/side_panel.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/window/layout_rules.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// Draws one frame into the whole viewport.
SidePanelEvents app_ui(WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files);

// The two layouts, given the root's available size.
SidePanelEvents narrow_layout(float width, float height, WorldToolApp& app, gui::Frame& frame, const SettingsFiles& files,
                              PanelBounds settings_height);
SidePanelEvents wide_layout(WorldToolApp& app, float height, gui::Frame& frame, const SettingsFiles& files,
                            PanelBounds settings_width,
                            PanelBounds pipeline_width);

}  // namespace corvale::viewer
