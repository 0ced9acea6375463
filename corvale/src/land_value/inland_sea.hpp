#pragma once
// Filling of enclosed water: bodies of water not connected to the map
// border are mirrored above the water level when small enough, and the
// middle-sized ones are listed as lakes. Larger ones stay inland seas.

#include <cstdint>
#include <span>
#include <vector>

namespace corvale {

// Water is threshold > value. Bodies of at most sea_limit cells become
// land; bodies of at most lake_limit cells (when lake_limit > 0) become land
// and are returned as lake cells, body after body in flood order. Nothing
// happens when a side is 0 or neither limit is positive.
std::vector<std::uint32_t> fill_inland_seas(std::span<float> values, std::uint32_t width, std::uint32_t height,
                                            float threshold, double sea_limit, double lake_limit);

}  // namespace corvale
