/*
 * Scatters points over a world so that no two are closer than a radius, using a background grid to
 * keep each distance test local. One templated sampling loop runs over either a whole grid or a
 * sparse one, and the entry point picks between them by the cap and the number of slots. The
 * choice affects memory and speed but not the draws or the points. The public grid functions wrap
 * the same helpers, so a grid built by hand follows the same geometry as the sampling.
 */
#include "corvale/src/tectonic_plates/poisson_disk.hpp"

#include <algorithm>
#include <cmath>

#include "corvale/src/tectonic_plates/poisson_slots.hpp"
#include "platform/cancel.hpp"
#include "platform/numeric.hpp"

namespace corvale {

namespace {

std::size_t slot_count(float side, float slot) {
    // An overflowing radius (an infinite slot) still leaves one slot.
    return std::max<std::size_t>(platform::saturating_cast<std::uint32_t>(std::ceil(side / slot)), 1);
}

// A coordinate's slot; rounding of x / slot may land on the far edge.
std::size_t slot_of(float v, float slot, std::size_t count) {
    // v must not be negative, since converting a negative float to an unsigned type is undefined;
    // the sampling tests the bounds first.
    return std::min(static_cast<std::size_t>(v / slot), count - 1);
}

// The grid's shape without its slots.
struct GridShape {
    float radius_sq = 1.0f;
    float slot = 1.0f;
    std::size_t cols = 1;
    std::size_t rows = 1;
};

GridShape shape_of(std::uint32_t width, std::uint32_t height, float radius) {
    GridShape g;
    g.radius_sq = radius * radius;
    // A slot of this side has a diagonal of one radius, so two points sharing a slot would be too
    // close.
    g.slot = radius / 1.4142135f;
    g.cols = slot_count(static_cast<float>(width), g.slot);
    g.rows = slot_count(static_cast<float>(height), g.slot);
    return g;
}

// Two slots each way are enough: a point three columns off is at least two slot sides away, about
// 1.41 radii. One two columns off may be only 0.71 radii away, so a smaller window would miss
// conflicts.
template <class Slots>
bool fits(const GridShape& g, const Slots& slots, std::span<const PoissonPoint> points, float x, float y) {
    const std::size_t col = slot_of(x, g.slot, g.cols);
    const std::size_t row = slot_of(y, g.slot, g.rows);
    // The lower ends are compared before subtracting because the indices are unsigned and would
    // wrap in the first two rows or columns. Both ends are inclusive.
    const std::size_t r0 = row >= 2 ? row - 2 : 0, r1 = std::min(row + 2, g.rows - 1);
    const std::size_t c0 = col >= 2 ? col - 2 : 0, c1 = std::min(col + 2, g.cols - 1);
    for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
            const std::uint32_t j = slots.get(r, c);
            // The empty marker is not a valid index into points, so it has to be skipped before
            // the lookup.
            if (j == kPoissonEmptySlot) continue;
            const float dx = points[j].x - x;
            const float dy = points[j].y - y;
            if (dx * dx + dy * dy < g.radius_sq) return false;
        }
    }
    return true;
}

// Overwrites whatever the slot held, so a new point must have passed fits first.
template <class Slots>
void insert(const GridShape& g, Slots& slots, std::uint32_t index, float x, float y) {
    slots.set(slot_of(y, g.slot, g.rows), slot_of(x, g.slot, g.cols), index);
}

template <class Slots>
std::vector<PoissonPoint> sample(std::uint32_t width, std::uint32_t height, float radius, std::uint32_t attempts,
                                 SeededRng& rng, std::size_t max_points, const GridShape& g, Slots& slots) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    std::vector<PoissonPoint> points;
    std::vector<std::uint32_t> active;

    // x is drawn before y; swapping the two would change the whole sequence for a given seed.
    const float sx = rng.range_f32(W);
    const float sy = rng.range_f32(H);
    points.push_back({sx, sy});
    insert(g, slots, 0, sx, sy);
    active.push_back(0);

    // The comparison lets one point past the cap in, which tells the caller that the cap was
    // exceeded. A cap of 0 returns just the start point, and the uncapped value never stops the
    // loop.
    while (!active.empty() && points.size() <= max_points) {
        platform::check_cancelled();
        const auto i = static_cast<std::size_t>(rng.index_below(active.size()));
        // A copy, because push_back below may move the storage of points.
        const PoissonPoint s = points[active[i]];
        bool accepted = false;
        for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
            // Both draws happen before the candidate can be rejected, so a rejected one uses as
            // many draws as an accepted one.
            const float theta = rng.range_f32(kPoissonFullTurn);
            const float u = rng.unit_f32();
            // sqrt(3u + 1) spreads the candidates uniformly by area over the
            // ring from r to 2r.
            const float rho = radius * std::sqrt(3.0f * u + 1.0f);
            const float x = s.x + rho * std::cos(theta);
            const float y = s.y + rho * std::sin(theta);
            if (x < 0.0f || x >= W || y < 0.0f || y >= H) continue;
            if (!fits(g, slots, points, x, y)) continue;
            const auto index = static_cast<std::uint32_t>(points.size());
            points.push_back({x, y});
            active.push_back(index);
            insert(g, slots, index, x, y);
            accepted = true;
            // The source point stays active after a success and may be picked again; it retires
            // only once a full round of attempts fails.
            break;
        }
        if (!accepted) {
            // Swap-removal: the last active entry takes position i.
            active[i] = active.back();
            active.pop_back();
        }
    }
    return points;
}

// Up to this many slots a capped sampling keeps the grid whole (16 MiB).
constexpr std::uint64_t kDenseSlotLimit = std::uint64_t{1} << 22;

}  // namespace

PoissonGrid make_poisson_grid(std::uint32_t width, std::uint32_t height, float radius) {
    const GridShape g = shape_of(width, height, radius);
    PoissonGrid grid;
    grid.radius = radius;
    grid.radius_sq = g.radius_sq;
    grid.slot = g.slot;
    grid.cols = g.cols;
    grid.rows = g.rows;
    grid.slots.assign(grid.cols * grid.rows, kPoissonEmptySlot);
    return grid;
}

// Each side is at most 2^32 - 1 slots, so the product fits in 64 bits. Nothing is allocated.
std::uint64_t poisson_slot_count(std::uint32_t width, std::uint32_t height, float radius) {
    const GridShape g = shape_of(width, height, radius);
    return std::uint64_t{g.cols} * g.rows;
}

bool poisson_fits(const PoissonGrid& grid, std::span<const PoissonPoint> points, float x, float y) {
    // Filled by position, so this must follow the field order of GridShape.
    const GridShape g{grid.radius_sq, grid.slot, grid.cols, grid.rows};
    return fits(g, DenseView{grid.slots, grid.cols}, points, x, y);
}

void poisson_insert(PoissonGrid& grid, std::uint32_t index, float x, float y) {
    const GridShape g{grid.radius_sq, grid.slot, grid.cols, grid.rows};
    DenseSlots slots{grid.slots, grid.cols};
    insert(g, slots, index, x, y);
}

std::vector<PoissonPoint> poisson_disk_sample(std::uint32_t width, std::uint32_t height, float radius,
                                              std::uint32_t attempts, SeededRng& rng, std::size_t max_points) {
    const GridShape g = shape_of(width, height, radius);
    const std::uint64_t slot_total = std::uint64_t{g.cols} * g.rows;
    // A 2048 x 2048 grid is exactly at the limit and stays dense. An uncapped sampling is dense at
    // any size, since it may fill much of the grid.
    if (max_points != kPoissonUncapped && slot_total > kDenseSlotLimit) {
        SparseSlots slots(g.cols);
        return sample(width, height, radius, attempts, rng, max_points, g, slots);
    }
    std::vector<std::uint32_t> storage(static_cast<std::size_t>(slot_total), kPoissonEmptySlot);
    DenseSlots slots{storage, g.cols};
    return sample(width, height, radius, attempts, rng, max_points, g, slots);
}

}  // namespace corvale
