#pragma once
// The geometry and drag rules of the two-handle range slider, without the
// widget: handle positions, how a drag moves a bound, the handle texts.

#include <cstdint>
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

// ---- shared by the range slider and the inland water bar ----

// Where the handle centres run: inset by the handle's radius from both ends
// of the widget, so a handle at an end is drawn whole inside it.
struct HandleTrack {
    float left = 0.0f;
    float width = 0.0f;
};
HandleTrack handle_track(float left, float width, float radius);

// The handle a press takes. Where the two hit areas overlap (handles that
// sit together) the press is `either`, and the drag's first horizontal
// movement settles it: left takes the lower handle, right the upper one.
// So handles that meet at an end can always be parted again.
enum class HandleGrab : std::uint8_t { none, lower, upper, either };
HandleGrab grab_at(float x, std::optional<float> lower_x, std::optional<float> upper_x, float half);
HandleGrab settle_grab(HandleGrab grab, float dx);

// Left edges of the two value texts, each centred over its handle where
// there is room, kept inside [left, right], and pushed apart around their
// middle so that they never overlap (at least `gap` between them).
struct LabelLefts {
    float lower = 0.0f;
    float upper = 0.0f;
};
LabelLefts value_label_lefts(float lower_centre, float lower_width, float upper_centre, float upper_width, float left,
                             float right, float gap);
// One text centred over `centre`, kept inside [left, right].
float value_label_left(float centre, float width, float left, float right);

}  // namespace corvale::viewer
