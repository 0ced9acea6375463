#pragma once
// Mountain uplift along active plate boundaries: each boundary raises the
// cells within reach of its pair's boundary cells, confined to a box around
// them, and every cell keeps the largest rise any boundary gives it.

#include <cstdint>
#include <span>

#include "corvale/src/elevation/plate_boundaries.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

struct UpliftParams {
    float elapsed_time_factor = 0.0f;
    float reach = 1.0f;       // R, in cells, at least 1
    std::int64_t margin = 1;  // ceil(R)
};

// Uplift per cell (width * height, starting at 0).
platform::Raster<float> compute_uplift(std::span<const ActiveBoundary> active, const BoundaryCellsByPair& cells,
                                       std::uint32_t width, std::uint32_t height, const UpliftParams& params);

}  // namespace corvale
