#pragma once
// The map view's decisions as plain functions: which tiles a screen
// rectangle covers, which marker lies under the pointer, how drag and wheel
// move the view, when the pointer has come to rest, and where the tooltip
// window goes.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "halvane/src/bin/shell/viewer_state.hpp"
#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

using Vec2 = std::array<float, 2>;

struct ScreenRect {
    Vec2 min{};
    Vec2 max{};
    Vec2 centre() const { return {(min[0] + max[0]) / 2.0f, (min[1] + max[1]) / 2.0f}; }
    Vec2 size() const { return {max[0] - min[0], max[1] - min[1]}; }
};

inline constexpr float kPickRadius = 14.0f;
inline constexpr float kMaxZoom = 32.0f;
inline constexpr float kZoomPerPoint = 0.0018f;
// A wheel notch counts as this many points of scroll.
inline constexpr float kPointsPerNotch = 50.0f;
// Ctrl + wheel stands in for a pinch: this factor per notch.
inline constexpr float kPinchPerNotch = 1.1f;
inline constexpr float kHoverRestPoints = 3.0f;
inline constexpr std::chrono::milliseconds kHoverRest{350};

// Inclusive tile-index ranges (first column, last column, first row, last
// row) of a screen rectangle, each clamped to [0, tiles - 1]. Tile index =
// map coordinate + the world's integer half in tiles.
struct TileRange {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    friend bool operator==(const TileRange&, const TileRange&) = default;
};
TileRange visible_tile_rect(const ScreenRect& rect, std::uint32_t tiles_x, std::uint32_t tiles_y, double half_x,
                            double half_y, Vec2 pan, float zoom);

// The marker centre: chunk * cs + cs / 2 in integers, the point markers,
// picking and focus share.
Vec2 marker_centre(const SettlementView& view, std::uint32_t chunk_size);
// The centre links and routes are drawn between: (chunk + 0.5) * cs.
Vec2 link_centre(std::int32_t chunk_x, std::int32_t chunk_y, std::uint32_t chunk_size);

Vec2 map_to_screen(Vec2 map, Vec2 centre, Vec2 pan, float zoom);
Vec2 screen_to_map(Vec2 screen, Vec2 centre, Vec2 pan, float zoom);

// The nearest marker within 14 points of the position; the earlier view on
// a tie.
std::optional<SettlementId> pick_marker(const ViewSnapshot& snapshot, Vec2 pan, float zoom, const ScreenRect& region,
                                        std::optional<Vec2> position);

void apply_drag(ViewerState& state, Vec2 delta);
// The wheel and pinch factor of a frame: exp(scroll points * 0.0018) * pinch.
float zoom_factor(float scroll_points, float pinch);
// Zooms about the anchor (the region's centre when none) within
// [0.5 x the fitting zoom, 32]; keeps the map point under the anchor.
void apply_zoom(ViewerState& state, float factor, std::optional<Vec2> anchor, const ScreenRect& region);

// The hover-rest rule: returns where a tooltip is requested, if anywhere,
// and moves the anchor as the pointer strays.
std::optional<Vec2> hover_rest(std::optional<HoverAnchor>& anchor, std::optional<Vec2> hover,
                               std::chrono::steady_clock::time_point now);
// How long until a resting pointer's tooltip is due; none without an anchor
// or once it is due. The map asks for a frame then: nothing else would come.
std::optional<std::chrono::milliseconds> hover_rest_wait(const std::optional<HoverAnchor>& anchor,
                                                         std::chrono::steady_clock::time_point now);

// Top-left corner and width of the tooltip window next to the anchor.
struct TooltipPlacement {
    Vec2 position{};
    float width = 0.0f;
};
TooltipPlacement place_tooltip(Vec2 anchor, const ScreenRect& region);
// Moves a box of `size` at `position` inside the region shrunk by `margin`
// (top-left wins when it cannot fit).
Vec2 keep_inside(Vec2 position, Vec2 size, const ScreenRect& region, float margin);

}  // namespace halvane::viewer
