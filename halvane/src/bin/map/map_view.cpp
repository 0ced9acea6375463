/*
 * Keeps the pan, the map point at the region's centre, and the zoom, the screen points per map
 * unit. One function fits the whole world when the state asks for it, the other frames the
 * selected settlement and switches auto fit off so that a later resize leaves its view alone. Both
 * mark the zoom as set and clear the pending fit. The screen transform then reads that same pan
 * and zoom.
 */
#include "halvane/src/bin/map/map_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane::viewer {

WorldBounds map_world_bounds(const ViewSnapshot& s) { return world_bounds(s.world_cells, s.chunk_size); }

void update_fit(ViewerState& state, std::array<float, 2> size) {
    if (!state.snapshot) return;
    const std::array<float, 2> previous = state.map_size;
    // Recorded even when no refit follows, so a resize is measured against the previous call and
    // not against the last fit.
    state.map_size = size;
    const float dx = size[0] - previous[0];
    const float dy = size[1] - previous[1];
    const bool resized = dx * dx + dy * dy > 1.0f;
    if (!(state.fit_pending || !state.zoom_set || (state.auto_fit && resized))) return;
    const WorldBounds b = map_world_bounds(*state.snapshot);
    const float tw = static_cast<float>(b.max_x - b.min_x);
    const float th = static_cast<float>(b.max_y - b.min_y);
    const float zx = size[0] * kFitMargin / tw;
    const float zy = size[1] * kFitMargin / th;
    float z = std::min(zx, zy);
    if (std::isnan(z)) z = zx;
    // The floor keeps the zoom above zero, since turning screen points back into map points
    // divides by it.
    state.zoom = std::max(z, 0.00001f);
    // The middle of the world: 0 on even sizes, half a chunk off on odd ones.
    state.pan = {static_cast<float>((b.min_x + b.max_x) / 2.0), static_cast<float>((b.min_y + b.max_y) / 2.0)};
    state.zoom_set = true;
    state.fit_pending = false;
}

void focus_selected_settlement(ViewerState& state) {
    if (!state.snapshot || !state.selection) return;
    const auto& views = state.snapshot->settlements;
    const auto it = std::ranges::find_if(views, [&](const SettlementView& v) { return v.id == *state.selection; });
    if (it == views.end()) return;
    const std::int32_t cs = static_cast<std::int32_t>(state.snapshot->chunk_size);
    // The box starts as the chunk's centre, so a settlement without a plan still has a place to
    // frame. Chunk 2 of size 32 gives 2 * 32 + 16 = 80, chunk -1 gives -16.
    float min_x = static_cast<float>(it->chunk_x * cs + cs / 2);
    float min_y = static_cast<float>(it->chunk_y * cs + cs / 2);
    float max_x = min_x;
    float max_y = min_y;
    auto extend = [&](const MapPoint& p) {
        // A point with one bad coordinate is dropped whole, so it cannot stretch the box along the
        // other axis.
        if (std::isnan(p.x) || std::isnan(p.y)) return;
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    };
    for (const auto& r : it->roads) std::ranges::for_each(r.points, extend);
    for (const auto& r : it->frontage_lines) std::ranges::for_each(r.points, extend);
    for (const auto& p : it->parcels) std::ranges::for_each(p.polygon, extend);
    for (const auto& o : it->outlines) std::ranges::for_each(o, extend);
    state.pan = {(min_x + max_x) / 2.0f, (min_y + max_y) / 2.0f};
    // At least one unit each way, so a box that is a single point does not divide by zero below.
    const float bw = std::max(max_x - min_x, 1.0f);
    const float bh = std::max(max_y - min_y, 1.0f);
    // These hold until update_fit has recorded a real region size.
    float zx = 688.0f / bw;
    float zy = 516.0f / bh;
    if (state.map_size[0] > 1.0f && state.map_size[1] > 1.0f) {
        zx = state.map_size[0] * 0.86f / bw;
        zy = state.map_size[1] * 0.86f / bh;
    }
    float z = std::min(zx, zy);
    if (std::isnan(z)) z = zx;
    state.zoom = std::clamp(z, 0.01f, 12.0f);
    state.zoom_set = true;
    state.fit_pending = false;
    // Otherwise the next resize would make update_fit replace this view with the whole world.
    state.auto_fit = false;
}

std::array<float, 2> to_screen(const ViewerState& state, std::array<float, 2> centre, std::array<double, 2> map) {
    // The map point is in doubles, so the difference and the product are too. Only the offset from
    // the centre is narrowed to float.
    return {centre[0] + static_cast<float>((map[0] - state.pan[0]) * state.zoom),
            centre[1] + static_cast<float>((map[1] - state.pan[1]) * state.zoom)};
}

}  // namespace halvane::viewer
