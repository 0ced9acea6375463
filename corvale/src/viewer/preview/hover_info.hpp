#pragma once
// Paints the biome and resource read-outs in the bottom-left corner of the
// layer view's area while the pointer is over the image.

#include <optional>

#include <imgui.h>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/preview/hover_text.hpp"

namespace corvale::viewer {

// `pointer` is the hover position over the view area (none when the pointer
// is elsewhere); `scale` is screen points per generation cell.
void biome_hover_info(const WorldToolApp& app, std::optional<ImVec2> pointer, const ScreenRect& image,
                      const ScreenRect& area, float scale);
void resource_hover_info(const WorldToolApp& app, std::optional<ImVec2> pointer, const ScreenRect& image,
                         const ScreenRect& area, float scale);

// The read-out's box, bar and text; `fill_factor` scales the style's window
// background (0.85 biome, 0.9 resources).
void paint_hover_readout(const HoverReadout& readout, const ScreenRect& area, float fill_factor);

}  // namespace corvale::viewer
