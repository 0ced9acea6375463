#include "corvale/src/tectonic_plates/poisson_disk.hpp"

#include <algorithm>
#include <cmath>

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
    return std::min(static_cast<std::size_t>(v / slot), count - 1);
}

}  // namespace

PoissonGrid make_poisson_grid(std::uint32_t width, std::uint32_t height, float radius) {
    PoissonGrid grid;
    grid.radius = radius;
    grid.radius_sq = radius * radius;
    grid.slot = radius / 1.4142135f;
    grid.cols = slot_count(static_cast<float>(width), grid.slot);
    grid.rows = slot_count(static_cast<float>(height), grid.slot);
    grid.slots.assign(grid.cols * grid.rows, kPoissonEmptySlot);
    return grid;
}

bool poisson_fits(const PoissonGrid& grid, std::span<const PoissonPoint> points, float x, float y) {
    const std::size_t col = slot_of(x, grid.slot, grid.cols);
    const std::size_t row = slot_of(y, grid.slot, grid.rows);
    const std::size_t r0 = row >= 2 ? row - 2 : 0, r1 = std::min(row + 2, grid.rows - 1);
    const std::size_t c0 = col >= 2 ? col - 2 : 0, c1 = std::min(col + 2, grid.cols - 1);
    for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
            const std::uint32_t j = grid.slots[r * grid.cols + c];
            if (j == kPoissonEmptySlot) continue;
            const float dx = points[j].x - x;
            const float dy = points[j].y - y;
            if (dx * dx + dy * dy < grid.radius_sq) return false;
        }
    }
    return true;
}

void poisson_insert(PoissonGrid& grid, std::uint32_t index, float x, float y) {
    grid.slots[slot_of(y, grid.slot, grid.rows) * grid.cols + slot_of(x, grid.slot, grid.cols)] = index;
}

std::vector<PoissonPoint> poisson_disk_sample(std::uint32_t width, std::uint32_t height, float radius,
                                              std::uint32_t attempts, SeededRng& rng) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    PoissonGrid grid = make_poisson_grid(width, height, radius);

    std::vector<PoissonPoint> points;
    std::vector<std::uint32_t> active;

    const float sx = rng.range_f32(W);
    const float sy = rng.range_f32(H);
    points.push_back({sx, sy});
    poisson_insert(grid, 0, sx, sy);
    active.push_back(0);

    while (!active.empty()) {
        platform::check_cancelled();
        const auto i = static_cast<std::size_t>(rng.index_below(active.size()));
        const PoissonPoint s = points[active[i]];
        bool accepted = false;
        for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
            const float theta = rng.range_f32(kPoissonFullTurn);
            const float u = rng.unit_f32();
            // sqrt(3u + 1) spreads the candidates uniformly by area over the
            // ring from r to 2r.
            const float rho = radius * std::sqrt(3.0f * u + 1.0f);
            const float x = s.x + rho * std::cos(theta);
            const float y = s.y + rho * std::sin(theta);
            if (x < 0.0f || x >= W || y < 0.0f || y >= H) continue;
            if (!poisson_fits(grid, points, x, y)) continue;
            const auto index = static_cast<std::uint32_t>(points.size());
            points.push_back({x, y});
            active.push_back(index);
            poisson_insert(grid, index, x, y);
            accepted = true;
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

}  // namespace corvale
