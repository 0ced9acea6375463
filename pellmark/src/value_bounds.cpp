#include "pellmark/src/value_bounds.hpp"

#include <cmath>

#include <fmt/format.h>

#include "pellmark/src/number_text.hpp"

namespace pellmark {

std::string field_text(std::string_view name) { return fmt::format("`{}`", name); }

platform::Status check_float(std::string_view owner, std::string_view field, float value, FloatRange range) {
    const bool low = range.above_min ? !(value > range.min) : !(value >= range.min);
    if (std::isfinite(value) && !low && value <= range.max) return {};
    const std::string lower = range.above_min ? fmt::format("above {} and at most", shortest_float_text(range.min))
                                              : fmt::format("from {} to", shortest_float_text(range.min));
    return platform::fail(fmt::format("{} has an invalid {}: {} is not a finite number {} {}", owner, field,
                                      shortest_float_text(value), lower, shortest_float_text(range.max)));
}

platform::Status check_integer(std::string_view owner, std::string_view field, std::int64_t value,
                               IntegerRange range) {
    if (value >= range.min && value <= range.max) return {};
    return platform::fail(fmt::format("{} has an invalid {}: {} is not a whole number from {} to {}", owner, field,
                                      value, range.min, range.max));
}

}  // namespace pellmark
