#pragma once
// Lakes: the compact, deep-enough parts of the depressions the fill raised.

#include <cstdint>
#include <span>

#include "platform/huge_alloc.hpp"

namespace corvale {

// max(round(lake_rim_width / cell_length), 1).
std::uint32_t lake_rim_cells(std::uint32_t lake_rim_width, float cell_length);

// Standing-water depth (filled minus surface) on lake cells, 0 elsewhere.
// The listed inland lake cells keep their raw depth even when the filters
// drop them, unless the lake group they then lie in has fewer than
// min_lake_cells cells.
platform::Raster<float> classify_lakes(std::span<const float> surface, std::span<const float> filled,
                                       std::span<const std::uint32_t> lake_cells, std::uint32_t width,
                                       std::uint32_t height, float lake_epsilon, std::uint32_t rim_cells,
                                       std::uint64_t min_lake_cells);

}  // namespace corvale
