#pragma once
// report_grid_row inside an ImGui table of two columns: the label in the
// next cell, the value as monospace text in the one after, then the row ends.

#include <string>
#include <string_view>

#include "halvane/src/bin/report/report_grid_row.hpp"

namespace halvane::viewer {

void report_grid_row_text(std::string_view label, std::string_view value);

template <class Value>
void report_grid_row(std::string_view label, const Value& value) {
    report_grid_row_text(label, grid_value_text(value));
}

}  // namespace halvane::viewer
