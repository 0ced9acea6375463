#pragma once
// The rainfall stage's output.

#include <cstdint>

#include "platform/huge_alloc.hpp"

namespace corvale {

struct MoistureField {
    // Ocean cells: carried vapour (at most 1). Land cells: precipitation,
    // in 0..1 when normalised. width * height values, row-major.
    platform::Raster<float> moisture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace corvale
