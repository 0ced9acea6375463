/*
 * Turns slider values into positions and drags into new bounds, using plain numbers and no stored
 * state. A caller gets the span first and passes it to the position and drag functions, which
 * divide or scale by it. A press goes through grab_at, then settle_grab once the pointer moves.
 */
#include "corvale/src/viewer/controls/range_slider_logic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace corvale::viewer {

namespace {

// v clamped into [lo, hi]; `keep` when the interval is empty or not a number.
float clamp_or_keep(float v, float lo, float hi, float keep) {
    // The negated comparison also catches a NaN limit, and std::clamp must not be called with lo
    // above hi.
    if (!(lo <= hi) || std::isnan(v)) return keep;
    return std::clamp(v, lo, hi);
}

}  // namespace

float range_slider_span(float minimum, float maximum) {
    const float span = maximum - minimum;
    const float eps = std::numeric_limits<float>::epsilon();
    return span > eps ? span : eps;  // also for NaN
}

float range_slider_x(float v, float minimum, float span, float left, float width) {
    float t = (v - minimum) / span;
    // std::clamp would hand NaN through, so it is sent to the left end.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    return left + width * t;
}

float drag_lower_bound(float lower, std::optional<float> upper, float dx, float width, float span, float minimum,
                       float maximum) {
    const float moved = lower + dx / width * span;
    return clamp_or_keep(moved, minimum, upper ? *upper : maximum, lower);
}

float drag_upper_bound(float upper, std::optional<float> lower, float dx, float width, float span, float minimum,
                       float maximum) {
    const float moved = upper + dx / width * span;
    return clamp_or_keep(moved, lower ? *lower : minimum, maximum, upper);
}

std::string range_handle_text(float value, bool is_lower, bool other_present) {
    if (!other_present) return fmt::format("{} {:.3f}", is_lower ? "≥" : "≤", value);
    return fmt::format("{:.3f}", value);
}

HandleTrack handle_track(float left, float width, float radius) {
    // The inset is at most half the width: width 8 and radius 6 give an inset of 4 and a track of
    // length 0.
    const float inset = std::min(radius, width / 2.0f);
    return {left + inset, std::max(width - 2.0f * inset, 0.0f)};
}

HandleGrab grab_at(float x, std::optional<float> lower_x, std::optional<float> upper_x, float half) {
    const auto hits = [&](std::optional<float> c) { return c && std::abs(x - *c) <= half; };
    const bool lower = hits(lower_x);
    const bool upper = hits(upper_x);
    if (lower && upper) return HandleGrab::either;
    if (lower) return HandleGrab::lower;
    if (upper) return HandleGrab::upper;
    return HandleGrab::none;
}

HandleGrab settle_grab(HandleGrab grab, float dx) {
    // A settled grab stays as it is, even if the drag later turns round.
    if (grab != HandleGrab::either || dx == 0.0f || std::isnan(dx)) return grab;
    return dx < 0.0f ? HandleGrab::lower : HandleGrab::upper;
}

float value_label_left(float centre, float width, float left, float right) {
    // The left limit is applied last, so a text wider than the space starts at `left` and runs
    // over on the right.
    return std::max(std::min(centre - width / 2.0f, right - width), left);
}

LabelLefts value_label_lefts(float lower_centre, float lower_width, float upper_centre, float upper_width, float left,
                             float right, float gap) {
    LabelLefts out{value_label_left(lower_centre, lower_width, left, right),
                   value_label_left(upper_centre, upper_width, left, right)};
    if (out.lower + lower_width + gap <= out.upper) return out;
    // Side by side around the handles' middle, inside the widget.
    const float total = lower_width + gap + upper_width;
    // For two 30-point texts with gap 6 and both handles at 130, total is 66 and start is 97.
    const float start = std::max(std::min((lower_centre + upper_centre) / 2.0f - total / 2.0f, right - total), left);
    return {start, start + lower_width + gap};
}

}  // namespace corvale::viewer
