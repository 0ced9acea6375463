#pragma once
// The biome tab's two plots: "biome-climate" (the classification scatter
// over the rule regions) and "biome-elevation-profile" (the stacked log
// histogram with the rules' elevation bounds).

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

void classification_plot(WorldToolApp& app, gui::Frame& frame);
void elevation_profile_plot(WorldToolApp& app, gui::Frame& frame);

}  // namespace corvale::viewer
