#pragma once
// Sizes of the window's parts: which layout a width gets, the bounds of the
// kept panel sizes and how a splitter drag moves them. No GUI calls here.

#include <array>

namespace corvale::viewer {

enum class LayoutKind { Narrow, Wide };

// Windows narrower than 700 points stack the parts; a width that is not a
// number counts as wide.
LayoutKind choose_layout(float available_width);

// Inclusive bounds of one kept size.
struct PanelBounds {
    float lo = 0.0f;
    float hi = 0.0f;
};

// lo = min(length, minimum), hi = max(length * fraction, lo), ignoring an
// operand that is not a number; hi >= lo always holds.
PanelBounds panel_bounds(float length, float minimum, float fraction);

// The three bounded sizes of `panel_widths`.
PanelBounds settings_height_bounds(float available_height);  // entry 1, narrow
PanelBounds settings_width_bounds(float available_width);    // entry 0, wide
PanelBounds pipeline_width_bounds(float available_width);    // entry 2, wide

// x clamped into the bounds (a NaN x becomes lo).
float clamp_to(float x, PanelBounds b);

// Clamps the entries the chosen layout uses; the other layout's entry keeps
// its value.
void clamp_panel_widths(std::array<float, 3>& panel_widths, LayoutKind kind, float available_width,
                        float available_height);

// Thickness of the splitters between the parts.
inline constexpr float kSplitterThickness = 12.0f;

// Width left for the layer column of the wide layout: what remains of the
// row after the pipeline column and the second splitter, never negative.
float layer_column_width(float remaining_row_width, float pipeline_width);

// A splitter drag of `delta` points applied to one entry.
inline float drag_panel_size(float size, float delta, PanelBounds b) { return clamp_to(size + delta, b); }

}  // namespace corvale::viewer
