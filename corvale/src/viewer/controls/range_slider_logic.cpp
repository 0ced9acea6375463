#include "corvale/src/viewer/controls/range_slider_logic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace corvale::viewer {

namespace {

// v clamped into [lo, hi]; `keep` when the interval is empty or not a number.
float clamp_or_keep(float v, float lo, float hi, float keep) {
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

}  // namespace corvale::viewer
