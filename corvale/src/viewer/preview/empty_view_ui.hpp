#pragma once
// The label of a view with nothing to draw yet.

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// "Nothing generated yet.", or while the chain the current tab waits for is
// at work, which stage runs and for how long, so a long run never reads as
// idle; the figure keeps running.
void empty_view_label(const WorldToolApp& app, gui::Frame& frame);

}  // namespace corvale::viewer
