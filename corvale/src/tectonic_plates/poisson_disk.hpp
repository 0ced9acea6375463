#pragma once
// Bridson's Poisson-disk sampling on the world grid: points at least
// `radius` apart, grown from one random start point.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/noise/seeded_rng.hpp"
#include "corvale/src/tectonic_plates/poisson_slots.hpp"

namespace corvale {

struct PoissonPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PoissonPoint&, const PoissonPoint&) = default;
};

// 2π rounded to f32: the bound of the sampling angle.
inline constexpr float kPoissonFullTurn = 6.2831855f;

// The background grid of the sampling: square slots of side radius / sqrt(2)
// (so a slot holds at most one point), row-major, each empty or holding a
// point index. A rejection test looks at the 5 x 5 slots around a point.
struct PoissonGrid {
    float radius = 1.0f;
    float radius_sq = 1.0f;
    float slot = 1.0f;
    std::size_t cols = 1;
    std::size_t rows = 1;
    std::vector<std::uint32_t> slots;
};

PoissonGrid make_poisson_grid(std::uint32_t width, std::uint32_t height, float radius);

// True when no point held in the 5 x 5 slots around (x, y) lies at a
// squared distance below radius² (a point exactly radius away fits).
bool poisson_fits(const PoissonGrid& grid, std::span<const PoissonPoint> points, float x, float y);

// Stores point `index` at (x, y) in its slot.
void poisson_insert(PoissonGrid& grid, std::uint32_t index, float x, float y);

// The slots of the background grid: an upper bound on the points a
// sampling can make, known before it runs.
std::uint64_t poisson_slot_count(std::uint32_t width, std::uint32_t height, float radius);

// Sampling without a cap on the points.
inline constexpr std::size_t kPoissonUncapped = static_cast<std::size_t>(-1);

// Points in [0, width) x [0, height), in acceptance order (index 0 is the
// start point). Each active point gets up to `attempts` candidates in the
// ring from radius to 2 * radius. All geometry is single precision; every
// draw comes from `rng`, in a fixed order. width and height must be at
// least 1 and radius positive.
// With a cap the sampling stops as soon as it holds more than `max_points`
// points (the points up to then are those of the uncapped sampling), and a
// grid of more slots than it can fill is held sparsely, so its memory and
// time stay bounded by the cap.
std::vector<PoissonPoint> poisson_disk_sample(std::uint32_t width, std::uint32_t height, float radius,
                                              std::uint32_t attempts, SeededRng& rng,
                                              std::size_t max_points = kPoissonUncapped);

}  // namespace corvale
