#pragma once
// Tab changes and the view reset that comes with them.

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// Drops the 3D view's state; the view builds a fresh one when it is next
// shown.
void replace_mesh3d_view(WorldToolApp& app);

// Pan (0, 0), zoom 1 and a fresh 3D view state.
void view_reset(WorldToolApp& app);

// Shows `tab`; a change of tab comes with the view reset. Texture slots are
// kept. True when the tab changed.
bool select_tab(WorldToolApp& app, Tab tab);

// The tab before or after, none past either end (no wrap-around).
std::optional<Tab> previous_tab(Tab tab);
std::optional<Tab> next_tab(Tab tab);

}  // namespace corvale::viewer
