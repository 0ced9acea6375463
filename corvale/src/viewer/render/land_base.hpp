#pragma once
// Where the grey ramp of the relief layers starts: a low percentile of the
// land elevations, found by selection in the IEEE total order of floats.

#include <cstdint>
#include <span>

namespace corvale::viewer {

// Land: land value at or above the water level (NaN is water); a cell past
// the end of the land value list has land value 0.
inline bool is_land_cell(std::span<const float> land_values, std::size_t i, float water_level) {
    const float v = i < land_values.size() ? land_values[i] : 0.0f;
    return v >= water_level;
}

// With n land elevations and k = min(n - 1, trunc(n * 0.02)) (in f32): the
// k-th smallest when it is below the (n - 1 - k)-th, otherwise the smallest
// land elevation that is a number; 0 without land. Cells are the first
// `cells` indices of the elevation list.
float base_elevation(std::span<const float> elevation, std::span<const float> land_values, float water_level,
                     std::size_t cells);

// The highest water elevation in the total order; `base` when no cell is
// water.
float sea_top(std::span<const float> elevation, std::span<const float> land_values, float water_level,
              std::size_t cells, float base);

}  // namespace corvale::viewer
