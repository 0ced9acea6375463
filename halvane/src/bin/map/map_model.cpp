/*
 * Converts between screen points, map coordinates and tile indices, and turns pointer input into
 * changes of the view. The pan is the map point shown at the region's centre and the zoom is
 * screen points per tile, so each conversion is an offset from that centre scaled by the zoom.
 * Dragging and zooming rewrite both in ViewerState and end auto-fit. The hover functions share an
 * anchor kept by the caller: hover_rest moves it, and hover_rest_wait only reads it.
 */
#include "halvane/src/bin/map/map_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "halvane/src/bin/map/map_view.hpp"

namespace halvane::viewer {
namespace {

// Clamps while still in double, since converting a negative, huge or NaN value to an unsigned
// integer is undefined. With 640 tiles, 720.0 becomes 639 and -130.0 becomes 0; with no tiles the
// upper bound is raised to 0 so that the clamp's bounds stay ordered.
std::uint32_t tile_index(double v, std::uint32_t tiles) {
    if (std::isnan(v)) return 0;
    const double top = static_cast<double>(tiles) - 1.0;
    return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, std::max(top, 0.0)));
}

// The tighter axis decides: 640 by 320 points over a world of 640 by 640 tiles gives 1 and 0.5, so
// 0.5 shows all of it.
float fitting_zoom(const ViewSnapshot& s, Vec2 size) {
    const WorldBounds b = map_world_bounds(s);
    const float zx = size[0] / static_cast<float>(b.max_x - b.min_x);
    const float zy = size[1] / static_cast<float>(b.max_y - b.min_y);
    const float z = std::min(zx, zy);
    return std::isnan(z) ? zx : z;
}

}  // namespace

TileRange visible_tile_rect(const ScreenRect& rect, std::uint32_t tiles_x, std::uint32_t tiles_y, double half_x,
                            double half_y, Vec2 pan, float zoom) {
    const Vec2 c = rect.centre();
    // For a rectangle 100 points wide at zoom 1 and pan 0, the left edge is 50 points before the
    // centre; with a half of 320 that is tile 270, and the right edge is tile 370.
    auto at = [&](float edge, float centre, float p, double half, std::uint32_t tiles) {
        return tile_index(static_cast<double>(p) + static_cast<double>((edge - centre) / zoom) + half, tiles);
    };
    return TileRange{at(rect.min[0], c[0], pan[0], half_x, tiles_x), at(rect.max[0], c[0], pan[0], half_x, tiles_x),
                     at(rect.min[1], c[1], pan[1], half_y, tiles_y), at(rect.max[1], c[1], pan[1], half_y, tiles_y)};
}

Vec2 marker_centre(const SettlementView& v, std::uint32_t chunk_size) {
    // Made signed first, or a negative chunk coordinate would be converted to unsigned in the
    // product. Chunk -1 of size 5 gives -5 + 2 = -3, where link_centre gives -2.5.
    const auto cs = static_cast<std::int32_t>(chunk_size);
    return {static_cast<float>(v.chunk_x * cs + cs / 2), static_cast<float>(v.chunk_y * cs + cs / 2)};
}

Vec2 link_centre(std::int32_t chunk_x, std::int32_t chunk_y, std::uint32_t chunk_size) {
    const auto cs = static_cast<float>(chunk_size);
    return {(static_cast<float>(chunk_x) + 0.5f) * cs, (static_cast<float>(chunk_y) + 0.5f) * cs};
}

Vec2 map_to_screen(Vec2 m, Vec2 c, Vec2 pan, float zoom) {
    return {c[0] + (m[0] - pan[0]) * zoom, c[1] + (m[1] - pan[1]) * zoom};
}

// Inverse of map_to_screen for the same centre, pan and zoom; the zoom must not be zero.
Vec2 screen_to_map(Vec2 s, Vec2 c, Vec2 pan, float zoom) {
    return {pan[0] + (s[0] - c[0]) / zoom, pan[1] + (s[1] - c[1]) / zoom};
}

std::optional<SettlementId> pick_marker(const ViewSnapshot& snapshot, Vec2 pan, float zoom, const ScreenRect& region,
                                        std::optional<Vec2> position) {
    if (!position) return std::nullopt;
    std::optional<SettlementId> best;
    float best_distance = std::numeric_limits<float>::infinity();
    for (const auto& v : snapshot.settlements) {
        const Vec2 p = map_to_screen(marker_centre(v, snapshot.chunk_size), region.centre(), pan, zoom);
        const float d = std::hypot(p[0] - (*position)[0], p[1] - (*position)[1]);
        // Distances are in screen points, so the pick radius looks the same at any zoom. The
        // strict comparison keeps the earlier marker on a tie.
        if (d <= kPickRadius && d < best_distance) {
            best_distance = d;
            best = v.id;
        }
    }
    return best;
}

void apply_drag(ViewerState& state, Vec2 delta) {
    // A frame without movement must not end auto-fit.
    if (delta[0] == 0.0f && delta[1] == 0.0f) return;
    state.pan[0] -= delta[0] / state.zoom;
    state.pan[1] -= delta[1] / state.zoom;
    state.auto_fit = false;
}

// The exponential makes scrolling add up: two steps of 50 points zoom as much as one of 100, about
// 1.094 each, and scrolling back undoes them.
float zoom_factor(float scroll_points, float pinch) { return std::exp(scroll_points * kZoomPerPoint) * pinch; }

void apply_zoom(ViewerState& state, float factor, std::optional<Vec2> anchor, const ScreenRect& region) {
    // Written as a negated comparison so that a NaN factor also returns here and never reaches the
    // zoom or pan.
    if (!state.snapshot || !(std::abs(factor - 1.0f) > 1.1920929e-7f)) return;
    const float lower = 0.5f * fitting_zoom(*state.snapshot, region.size());
    // A region far wider than the world puts the lower bound above 32; the
    // zoom then stays as it is.
    if (lower > kMaxZoom) return;
    const float old_zoom = state.zoom;
    const float new_zoom = std::min(std::max(old_zoom * factor, lower), kMaxZoom);
    const Vec2 c = region.centre();
    const Vec2 p = anchor.value_or(c);
    // Uses the clamped zoom, so at a limit the pan stays put. For an anchor 160 points right of
    // the centre, going from zoom 1 to 2 adds 160 - 80 = 80 to the pan, and the map point there
    // remains 80 + 160 / 2 = 160.
    state.pan[0] += (p[0] - c[0]) / old_zoom - (p[0] - c[0]) / new_zoom;
    state.pan[1] += (p[1] - c[1]) / old_zoom - (p[1] - c[1]) / new_zoom;
    state.zoom = new_zoom;
    state.auto_fit = false;
}

std::optional<Vec2> hover_rest(std::optional<HoverAnchor>& anchor, std::optional<Vec2> hover,
                               std::chrono::steady_clock::time_point now) {
    if (!hover) {
        anchor.reset();
        return std::nullopt;
    }
    if (!anchor) {
        anchor = HoverAnchor{*hover, now};
        return std::nullopt;
    }
    const float d = std::hypot((*hover)[0] - anchor->position[0], (*hover)[1] - anchor->position[1]);
    // Measured from the anchor, not from the last position, so a slow drift also restarts the wait
    // once it exceeds 3 points.
    if (d > kHoverRestPoints) {
        anchor = HoverAnchor{*hover, now};
        return std::nullopt;
    }
    // Returns the anchor instead of the pointer, so small jitter does not move the tooltip.
    if (now >= anchor->at && now - anchor->at >= kHoverRest) return anchor->position;
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> hover_rest_wait(const std::optional<HoverAnchor>& anchor,
                                                         std::chrono::steady_clock::time_point now) {
    if (!anchor) return std::nullopt;
    if (now >= anchor->at && now - anchor->at >= kHoverRest) return std::nullopt;
    const auto due = anchor->at + kHoverRest;
    // Rounded up, so the frame asked for finds the rest complete.
    return std::chrono::ceil<std::chrono::milliseconds>(due - std::min(now, due));
}

TooltipPlacement place_tooltip(Vec2 a, const ScreenRect& region) {
    const float width = std::clamp(region.size()[0] - 24.0f, 120.0f, 340.0f);
    float x = a[0] + 18.0f;
    // Flips to the left when fewer than 8 points would remain on the right. In a region from 100
    // to 900, an anchor at 700 would end at 1058, so the box starts at 700 - 18 - 340 = 342. The
    // height is unknown here, so the vertical position is not checked.
    if (x + width > region.max[0] - 8.0f) x = std::max(a[0] - 18.0f - width, region.min[0] + 8.0f);
    return TooltipPlacement{{x, a[1] + 18.0f}, width};
}

Vec2 keep_inside(Vec2 p, Vec2 size, const ScreenRect& region, float margin) {
    auto axis = [&](float v, float extent, float lo, float hi) {
        // The lower bound is applied last, which is why it wins for a box that is too large. A box
        // 200 high at 580 in a region ending at 600 with margin 6 moves up to 394.
        return std::max(std::min(v, hi - margin - extent), lo + margin);
    };
    return {axis(p[0], size[0], region.min[0], region.max[0]), axis(p[1], size[1], region.min[1], region.max[1])};
}

}  // namespace halvane::viewer
