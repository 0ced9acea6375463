#include "halvane/src/bin/report/report_grid_row.hpp"

#include "pellmark/src/number_text.hpp"

namespace halvane::viewer {

// The definitions' messages print floats by the same rule.
std::string grid_float_text(float value) { return pellmark::shortest_float_text(value); }

}  // namespace halvane::viewer
