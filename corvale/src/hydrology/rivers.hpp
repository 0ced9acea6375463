#pragma once
// Rivers: the land cells with the highest flow for their slope, thinned so
// that parallel side channels near a stronger one vanish, then continued
// downstream to where their drainage ends.

#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

// What a river score needs besides the cell.
struct RiverScoring {
    std::span<const float> surface;
    std::span<const float> flow;
    std::span<const std::uint32_t> receiver;
    std::uint32_t width = 0;
    float reference_slope = 0.0f;
    float flat_multiplier = 1.0f;
    float steep_multiplier = 1.0f;
};

// Drop to the receiver per cell of distance; 0 without a receiver.
float local_slope(std::span<const float> surface, std::span<const std::uint32_t> receiver, std::uint32_t width,
                  std::size_t i);

// max(1.5 x mean local slope of the land cells with a receiver, 2^-23).
float reference_slope(std::span<const float> surface, std::span<const std::uint32_t> receiver,
                      std::span<const float> cell_values, float water_level_threshold, std::uint32_t width,
                      std::uint32_t height);

// Flow over the slope-interpolated threshold multiplier.
float river_score(const RiverScoring& scoring, std::size_t i);

// Radius of the thinning window in cells: max(round(radius / cell_length), 1).
std::int64_t river_thinning_cells(std::uint32_t river_thinning_radius, float cell_length);

// Keeps the strongest candidates first; a weaker one within the square
// window of a kept cell survives only on the same flow path within R steps.
platform::Raster<std::uint8_t> thin_river_cells(std::span<const std::uint8_t> candidate,
                                                std::span<const float> flow,
                                                std::span<const std::uint32_t> receiver, std::uint32_t width,
                                                std::uint32_t height, std::int64_t radius_cells);

platform::Raster<std::uint8_t> classify_rivers(std::span<const float> surface, std::span<const float> flow,
                                               std::span<const std::uint32_t> receiver,
                                               std::span<const std::uint64_t> order,
                                               std::span<const float> cell_values, float water_level_threshold,
                                               std::uint32_t width, std::uint32_t height,
                                               const HydrologySettings& settings, float cell_length);

}  // namespace corvale
