#pragma once
// One label-and-value row of a report grid, the same for every value kind,
// so that every grid of the viewer writes its numbers alike: the texts here,
// the row itself in report_grid_row_ui.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvane::viewer {

// The shortest decimal that reads back as the same float, positional, no
// exponent: "1", "0.25", "1500000", "0.0000001"; "NaN", "inf", "-inf".
std::string grid_float_text(float value);

inline std::string grid_value_text(std::string value) { return value; }
inline std::string grid_value_text(std::string_view value) { return std::string(value); }
inline std::string grid_value_text(const char* value) { return std::string(value); }
inline std::string grid_value_text(bool value) { return value ? "true" : "false"; }
inline std::string grid_value_text(float value) { return grid_float_text(value); }
inline std::string grid_value_text(std::uint64_t value) { return std::to_string(value); }
inline std::string grid_value_text(std::uint16_t value) { return std::to_string(value); }
inline std::string grid_value_text(std::int64_t value) { return std::to_string(value); }

// A row as data, for view models that tests read before anything is drawn.
struct GridRow {
    std::string label;
    std::string value;
    friend bool operator==(const GridRow&, const GridRow&) = default;
};

template <class Value>
GridRow grid_row(std::string_view label, const Value& value) {
    return GridRow{std::string(label), grid_value_text(value)};
}

}  // namespace halvane::viewer
