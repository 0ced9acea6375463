#pragma once
// A float as the printed forms of records show it: the shortest decimal that
// reads back to the same value, with ".0" added to whole values (1 prints
// as 1.0, 0.25 as 0.25).

#include <string>

namespace halvane {

std::string float_debug_text(float value);

}  // namespace halvane
