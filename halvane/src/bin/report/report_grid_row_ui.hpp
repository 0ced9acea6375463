#pragma once
// report_grid_row inside an ImGui table of two columns: the label in the
// next cell, the value as monospace text in the one after (probed as
// "grid_value/{label}"), then the row ends.

#include <string>
#include <string_view>
#include <vector>

#include "halvane/src/bin/report/report_grid_row.hpp"

namespace halvane::viewer {

void report_grid_row_text(std::string_view label, std::string_view value);

template <class Value>
void report_grid_row(std::string_view label, const Value& value) {
    report_grid_row_text(label, grid_value_text(value));
}
inline void report_grid_row(const GridRow& row) { report_grid_row_text(row.label, row.value); }

// The striped two-column grid (12 points between columns, 4 between rows)
// under a fixed id, filled with `rows`, `width` points wide (0: the space
// left on the line); values wrap inside it.
void two_column_grid(const char* id, const std::vector<GridRow>& rows, float width = 0.0f);

}  // namespace halvane::viewer
