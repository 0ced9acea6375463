#pragma once
// The simulation's two clamps, one rule each.

#include <cmath>

#include "platform/numeric.hpp"

namespace halvane {

// min(max(x, lo), hi) with NaN-ignoring min and max: NaN gives lo.
inline float clamp_min_max(float x, float lo, float hi) { return platform::nan_min(platform::nan_max(x, lo), hi); }

// The same clamp, except that NaN stays NaN.
inline float clamp_keep_nan(float x, float lo, float hi) { return std::isnan(x) ? x : clamp_min_max(x, lo, hi); }

}  // namespace halvane
