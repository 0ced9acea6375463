#pragma once
// The read-outs of the biome and resource layers for the cell under the
// pointer, from the application's outputs. No drawing here: hover_info.hpp
// paints them.

#include <optional>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/preview/hover_text.hpp"

namespace corvale::viewer {

// None when the pointer is outside the image or the grid, an output is
// missing or the cell cannot be classified.
std::optional<HoverReadout> biome_hover_readout(const WorldToolApp& app, float px, float py,
                                                const ScreenRect& image, float scale);
std::optional<HoverReadout> resource_hover_readout(const WorldToolApp& app, float px, float py,
                                                   const ScreenRect& image, float scale);

}  // namespace corvale::viewer
