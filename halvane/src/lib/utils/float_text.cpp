/*
 * Appends .0 only when fmt's text has neither point nor exponent, so 1e+20 and inf stay unchanged.
 */
#include "halvane/src/lib/utils/float_text.hpp"

#include <cmath>

#include <fmt/format.h>

namespace halvane {

std::string float_debug_text(float value) {
    std::string text = fmt::format("{}", value);
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace halvane
