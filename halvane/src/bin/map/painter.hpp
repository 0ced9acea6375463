#pragma once
// One frame of the map as draw commands, in eleven layers: world images,
// chunk and tile grids, the selection's routes and shipments, armies,
// settler parties, the selection's capital and wars, city layouts, and
// settlement markers. It also finds the parcel under a resting pointer and
// returns the tooltip content.

#include <functional>
#include <optional>
#include <string_view>

#include "halvane/src/bin/map/draw_commands.hpp"
#include "halvane/src/bin/map/map_model.hpp"
#include "halvane/src/bin/map/tooltips.hpp"

namespace halvane::viewer {

struct LatticeImage {
    gui::Texture texture;
    std::uint32_t origin_x = 0, origin_y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t step = 1;
    float blend = 0.0f;
};

// A parcel is drawn only when its box is at least this many points across.
inline constexpr float kMinParcelPoints = 1.5f;

struct PaintInput {
    ScreenRect region;
    const ViewSnapshot* snapshot = nullptr;
    std::optional<LatticeImage> detail;
    gui::Texture overview;   // empty: none
    gui::Texture territory;  // empty: none (or "Territory borders" off)
    Vec2 pan{};
    float zoom = 1.0f;
    std::optional<SettlementId> selection;
    std::optional<Vec2> tooltip_anchor;  // a tooltip is requested there
    // Width in points of a text drawn at a size, for labels that must not
    // cover each other; empty: estimated from the count of characters.
    std::function<float(float size, std::string_view text)> text_width;
};

struct PaintResult {
    DrawList commands;
    std::optional<MapTooltip> tooltip;
};

PaintResult paint_map(const PaintInput& input);

// The opacity of the chunk grid for a chunk size on screen, and of the tile
// grid for a zoom; 0 when not drawn.
std::uint8_t chunk_grid_alpha(float chunk_points);
std::uint8_t tile_grid_alpha(float zoom);

}  // namespace halvane::viewer
