#pragma once
// The geometry and drag rules of the two-handle range slider, without the
// widget: handle positions, how a drag moves a bound, the handle texts.

#include <optional>
#include <string>

namespace corvale::viewer {

inline constexpr float kRangeSliderWidth = 260.0f;
inline constexpr float kRangeSliderHeight = 38.0f;
inline constexpr float kRangeSliderBarTop = 16.0f;  // below the handle texts
inline constexpr float kRangeSliderHandleRadius = 6.0f;

// Slider span: maximum - minimum, at least the single-precision epsilon.
float range_slider_span(float minimum, float maximum);

// x of value v on a bar from `left`, `width` points wide.
float range_slider_x(float v, float minimum, float span, float left, float width);

// The lower bound after a horizontal drag of `dx` points, kept within
// [minimum, upper] ([minimum, maximum] without an upper bound). An empty or
// NaN interval keeps the value.
float drag_lower_bound(float lower, std::optional<float> upper, float dx, float width, float span, float minimum,
                       float maximum);
// The upper bound likewise, within [lower, maximum] ([minimum, maximum]
// without a lower bound).
float drag_upper_bound(float upper, std::optional<float> lower, float dx, float width, float span, float minimum,
                       float maximum);

// The text over a handle: the value with three decimals, after "≥ " for a
// lone lower bound or "≤ " for a lone upper bound.
std::string range_handle_text(float value, bool is_lower, bool other_present);

}  // namespace corvale::viewer
