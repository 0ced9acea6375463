/*
 * Pure arithmetic for the window's layout: a length gives the bounds, the bounds clamp the kept
 * panel sizes, and the layer column gets what is left. NaN input is turned into a usable choice or
 * size at each step instead of being passed on.
 */
#include "corvale/src/viewer/window/layout_rules.hpp"

#include <cmath>

#include "platform/numeric.hpp"

namespace corvale::viewer {

LayoutKind choose_layout(float available_width) {
    return available_width < 700.0f ? LayoutKind::Narrow : LayoutKind::Wide;
}

PanelBounds panel_bounds(float length, float minimum, float fraction) {
    // A short window lowers the minimum to its own length. At height 100 the settings get lo 72,
    // and since 65 is below that, hi is 72 too.
    const float lo = platform::nan_min(length, minimum);
    const float hi = platform::nan_max(length * fraction, lo);
    return {lo, hi};
}

PanelBounds settings_height_bounds(float available_height) { return panel_bounds(available_height, 72.0f, 0.65f); }
PanelBounds settings_width_bounds(float available_width) { return panel_bounds(available_width, 120.0f, 0.55f); }
PanelBounds pipeline_width_bounds(float available_width) { return panel_bounds(available_width, 150.0f, 0.30f); }

float clamp_to(float x, PanelBounds b) {
    // NaN fails both comparisons, so without the explicit check it would be returned and stay in
    // the kept sizes.
    if (std::isnan(x) || x < b.lo) return b.lo;
    if (x > b.hi) return b.hi;
    return x;
}

void clamp_panel_widths(std::array<float, 3>& panel_widths, LayoutKind kind, float available_width,
                        float available_height) {
    if (kind == LayoutKind::Narrow) {
        panel_widths[1] = clamp_to(panel_widths[1], settings_height_bounds(available_height));
    } else {
        panel_widths[0] = clamp_to(panel_widths[0], settings_width_bounds(available_width));
        panel_widths[2] = clamp_to(panel_widths[2], pipeline_width_bounds(available_width));
    }
}

float layer_column_width(float remaining_row_width, float pipeline_width) {
    const float c = remaining_row_width - pipeline_width - kSplitterThickness;
    return c > 0.0f ? c : 0.0f;  // also 0 for NaN
}

}  // namespace corvale::viewer
