#pragma once
// What the biome and resource read-outs say about the cell under the
// pointer: the cell hit, the text lines and the colour of the bar beside
// them. Pure functions over stage outputs; the drawing is hover_info.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/resource_query.hpp"

namespace corvale::viewer {

// A rectangle on screen, in points.
struct ScreenRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    bool contains(float x, float y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
};

struct HoverCell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const HoverCell&, const HoverCell&) = default;
};

// The generation cell under the pointer (px, py) on an image drawn in
// `image` at `scale` points per cell of a width x height grid; none when the
// pointer is outside the image (its edges count as inside) or past the grid.
std::optional<HoverCell> hover_cell(float px, float py, const ScreenRect& image, float scale, std::uint32_t width,
                                    std::uint32_t height);

// The world values the read-outs turn cells into world positions with.
struct WorldExtent {
    std::uint32_t world_width = 0;
    std::uint32_t world_height = 0;
    std::uint32_t chunk_size = 0;
};

// The world tile at the centre of the world cell over generation cell
// (cx, cy), the world centred on the origin.
HoverCell biome_tile_position(HoverCell cell, std::uint32_t grid_width, std::uint32_t grid_height,
                              const WorldExtent& world);

// The world cell (column, row) over generation cell (cx, cy).
std::array<std::uint32_t, 2> world_cell_position(HoverCell cell, std::uint32_t grid_width,
                                                 std::uint32_t grid_height, const WorldExtent& world);

// Name of a geology class byte; "unknown" for anything else.
const char* geology_class_label(std::uint8_t geology);

// One line per (amount, resource) pair, in the pairs' order:
// two spaces, the name left-aligned in 16, a space, the amount in 5.2.
void resource_legend_lines(std::vector<std::string>& lines, const std::vector<ResourceAmount>& amounts,
                           const ResourceRegistry& registry);

struct HoverReadout {
    std::vector<std::string> lines;
    std::optional<std::array<std::uint8_t, 3>> bar_color;
    std::string text() const;  // lines joined by line breaks
};

// Biome read-out of a classified cell: the header with the biome id and
// tile position, six value lines, then lake depth and river when present.
HoverReadout biome_readout(const CellSample& sample, const BiomeTable& table, HoverCell cell,
                           std::uint32_t grid_width, std::uint32_t grid_height, const WorldExtent& world);

// Resource read-out of a classified cell: position, biome, geology and the
// resources present, largest amount first.
HoverReadout resource_readout(const CellSample& sample, const ResourcesOutput& resources, HoverCell cell,
                              std::uint32_t grid_width, std::uint32_t grid_height, const WorldExtent& world);

// Where a read-out of w x h points is painted in the bottom-left corner of
// `area`: its box (bottom edge 6 points above the area's), the colour bar
// and the text after it, with 6 points of box left on every side of the
// text.
struct ReadoutBox {
    ScreenRect box;
    float bar_x = 0.0f;   // the 3-point colour bar's left edge
    float text_x = 0.0f;  // top-left corner of the text
    float text_y = 0.0f;
};
ReadoutBox readout_box(const ScreenRect& area, float w, float h);

// A style colour channel scaled for the read-out's box: the whole part of
// c * factor + 0.5, within 0..255.
std::uint8_t scale_color_channel(std::uint8_t c, float factor);

}  // namespace corvale::viewer
