#include "halvane/src/bin/report/report_grid_row.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace halvane::viewer {

std::string grid_float_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0.0f ? "inf" : "-inf";
    // Fixed notation without a precision is the shortest that reads back.
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) return "NaN";
    return std::string(buffer.data(), end);
}

}  // namespace halvane::viewer
