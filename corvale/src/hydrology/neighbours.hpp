#pragma once
// The eight neighbours of a cell, in the fixed order every hydrology kernel
// scans them: ties go to the earlier entry.

#include <array>
#include <cstdint>

namespace corvale {

struct NeighbourOffset {
    std::int32_t dx;
    std::int32_t dy;
    float distance;
};

inline constexpr std::array<NeighbourOffset, 8> kNeighbourOffsets{{
    {-1, -1, 1.4142135f},
    {0, -1, 1.0f},
    {1, -1, 1.4142135f},
    {-1, 0, 1.0f},
    {1, 0, 1.0f},
    {-1, 1, 1.4142135f},
    {0, 1, 1.0f},
    {1, 1, 1.4142135f},
}};

}  // namespace corvale
