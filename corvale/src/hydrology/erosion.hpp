#pragma once
// Grid erosion: a stream-power cut toward each cell's receiver, a thermal
// slide from slopes steeper than the talus limit, and the land floor.

#include <cstdint>
#include <span>

namespace corvale {

// Sequential in increasing cell order: a cell reads its receiver's height as
// already updated in this pass. Returns the largest cut.
float apply_hydraulic_erosion(std::span<float> surface, std::span<const std::uint32_t> receiver,
                              std::span<const float> flow, float area_exponent, float slope_exponent,
                              float erosion_coefficient, float elapsed_time_factor);

// All transfers are computed from the same surface and applied together.
// Returns the largest absolute change of a cell.
float apply_thermal_erosion(std::span<float> surface, std::span<const float> cell_values,
                            float water_level_threshold, std::uint32_t width, std::uint32_t height,
                            float talus_drop, float thermal_erosion_strength);

// No land cell below the floor; water cells keep their height.
void apply_land_floor(std::span<float> surface, std::span<const std::uint8_t> land_mask, float floor);

}  // namespace corvale
