#pragma once
// Exact Euclidean distance transform, in place: afterwards every cell holds
// its distance in cells to the nearest source cell (a cell holding 0).

#include <cstddef>
#include <span>

namespace corvale {

// The marker of a non-source cell: the largest finite f32 divided by 4
// (bit pattern 0x7E7FFFFF), so sums of a few of them stay finite.
inline constexpr float kDistanceUnreached = 8.5070587e37f;

// Rewrites the first width x height cells of grid (row-major). Sources hold
// 0 (either sign); any other non-negative value acts as a distance already
// travelled, so the result is sqrt(min over x' of ((x - x')^2 + g(x', y)^2))
// with g the column's vertical distance, capped at width + height. Returns
// at once, grid untouched, when a side is 0, the buffer is shorter than
// width x height, or no cell of the buffer holds 0.
void distance_transform(std::span<float> grid, std::size_t width, std::size_t height);

}  // namespace corvale
