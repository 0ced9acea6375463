#pragma once
// The eight fixed sweep directions and the per-row blend weights that the
// prevailing wind, its spread and the latitude circulation belts give them.

#include <array>
#include <cstdint>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"

namespace corvale {

struct SweepDirection {
    int dx = 0;
    int dy = 0;
    float step = 1.0f;
};

// Bearing 45 * i degrees: 0 toward the top row, 90 toward increasing x.
inline constexpr std::array<SweepDirection, 8> kSweepDirections{{
    {0, -1, 1.0f},
    {1, -1, 1.4142135f},
    {1, 0, 1.0f},
    {1, 1, 1.4142135f},
    {0, 1, 1.0f},
    {-1, 1, 1.4142135f},
    {-1, 0, 1.0f},
    {-1, -1, 1.4142135f},
}};

using DirectionWeights = std::array<float, 8>;

// The wind angle of row y of a grid of the given height, in degrees.
float row_wind_angle(const RainfallSettings& settings, std::uint32_t y, std::uint32_t height);

// The eight weights for a wind angle: a cosine cone of half-width
// wind_spread_degrees, normalised to sum 1; the nearest single direction
// when the spread is not positive or the cone catches nothing.
DirectionWeights direction_weights(float angle, float spread_degrees);

// One set of weights per row.
std::vector<DirectionWeights> row_direction_weights(const RainfallSettings& settings, std::uint32_t height);

}  // namespace corvale
