#pragma once
// The current tab's layer as one RGBA image at the world size (one pixel per
// world cell), for "Export PNG" and the headless dump. Continuous relief
// layers are rebuilt at the world size with added detail; flat-colour
// layers are rendered on the generation grid and enlarged by copying; rivers
// are redrawn as lines between world-cell centres. The isometric mesh
// images keep their own size.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale::viewer {

using ExportResult = std::expected<RgbaImage, std::string>;

// Runs the tab's stage runner once (starting or collecting one step, never
// waiting), then renders. A missing output gives its "No … output is
// available to export yet." text. `recycled` lends a buffer for the
// world-size image.
ExportResult render_tab_for_export(WorldToolApp& app, RgbaImage recycled = {});

// Bilinear enlargement of a generation-grid list to the world size, or an
// empty list when no value is greater than 0.
platform::Raster<float> upscale_if_any_positive(std::span<const float> values, std::uint32_t generation_width,
                                                std::uint32_t generation_height, std::uint32_t world_width,
                                                std::uint32_t world_height);

// The world pixel at the centre of generation cell i of a gw x gh grid on a
// W x H image: ((2x + 1) W / 2gw, (2y + 1) H / 2gh), integer arithmetic.
std::pair<std::uint64_t, std::uint64_t> river_cell_centre(std::uint64_t i, std::uint32_t gw, std::uint32_t gh,
                                                          std::uint32_t W, std::uint32_t H);

// Paints every river cell that is not in a lake as a line to its downstream
// river cell (a single pixel when that one is missing, not a river or in a
// lake), in index order, on an image of the world size.
void paint_river_lines(RgbaImage& image, const HydrologyOutput& hydrology, std::uint32_t gw, std::uint32_t gh);

}  // namespace corvale::viewer
