/*
 * Places the texture on screen at area centre + pan with scale base * zoom, and updates pan and
 * zoom for scrolling. `base` is the scale that fit_scale gives; zoom_about_pointer relies on the
 * placement used in image_rect, so the two have to change together.
 */
#include "corvale/src/viewer/preview/view_transform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvale::viewer {

float fit_scale(Point2 area_size, Point2 texture_size) {
    return std::min(area_size[0] / texture_size[0], area_size[1] / texture_size[1]);
}

ScreenRect image_rect(Point2 area_center, Point2 pan, float zoom, Point2 texture_size, float base) {
    const float cx = area_center[0] + pan[0];
    const float cy = area_center[1] + pan[1];
    const float hx = texture_size[0] * base * zoom / 2.0f;
    const float hy = texture_size[1] * base * zoom / 2.0f;
    return {cx - hx, cy - hy, cx + hx, cy + hy};
}

float scroll_zoom_factor(float scroll_points, float zoom_delta) {
    return std::exp(0.0015f * scroll_points) * zoom_delta;
}

PanZoom zoom_about_pointer(PanZoom view, float factor, Point2 pointer, Point2 area_center, Point2 texture_size,
                           float base) {
    // Written as a negated comparison so that a NaN factor also returns the view unchanged.
    if (!(std::fabs(factor - 1.0f) > std::numeric_limits<float>::epsilon())) return view;
    const float new_zoom = std::clamp(view.zoom * factor, kMinViewZoom, kMaxViewZoom);
    const float s0 = base * view.zoom;
    // Uses the clamped zoom, so at a limit the pan stays put instead of drifting.
    const float s1 = base * new_zoom;
    PanZoom out;
    out.zoom = new_zoom;
    for (int k = 0; k < 2; ++k) {
        const float c = area_center[k] + view.pan[k];
        // t is the texture pixel under the pointer at the old scale; s0 must not be 0.
        const float t = (pointer[k] - (c - texture_size[k] * s0 / 2.0f)) / s0;
        const float corner = pointer[k] - t * s1;
        const float centre = corner + texture_size[k] * s1 / 2.0f;
        out.pan[k] = centre - area_center[k];
    }
    return out;
}

}  // namespace corvale::viewer
