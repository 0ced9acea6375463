#pragma once
// Readable grid rows in test failures.

#include <ostream>

#include "halvane/src/bin/report/report_grid_row.hpp"

namespace halvane::viewer {

inline void PrintTo(const GridRow& row, std::ostream* os) { *os << "{\"" << row.label << "\", \"" << row.value << "\"}"; }

}  // namespace halvane::viewer
