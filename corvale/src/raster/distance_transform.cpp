/*
 * Turns vertical distances into Euclidean ones in two passes: down the columns, then along the
 * rows. The column pass runs on tiles of rows in parallel, so a tile first knows just its own
 * sources; a serial step then carries distances over the tile borders into top and bottom. The row
 * pass joins both and overwrites the grid, so it must wait until the carries have read the border
 * rows.
 */
#include "corvale/src/raster/distance_transform.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Tile bounds follow from the height alone, so the float sums do not depend on the thread count.
constexpr std::size_t kTileRows = 256;
constexpr std::size_t kSearchGrain = 1 << 16;
constexpr std::size_t kRowGrain = 4;

// Relaxed order is enough because the flag guards no other data. A chunk that starts after a hit
// returns at once. -0.0 compares equal to 0 and counts; a NaN does not.
bool has_source(const float* grid, std::size_t len) {
    std::atomic<bool> found{false};
    platform::parallel_chunks(0, len, kSearchGrain, [&](std::size_t lo, std::size_t hi) {
        if (found.load(std::memory_order_relaxed)) return;
        for (std::size_t i = lo; i < hi; ++i) {
            if (grid[i] == 0.0f) {
                found.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    return found.load();
}

// Per-worker buffers of the row pass.
struct RowScratch {
    std::vector<std::size_t> v;  // parabola apex columns
    std::vector<double> z;       // breakpoints between parabolas
    std::vector<double> f;       // squared vertical distances
};

}  // namespace

void distance_transform(std::span<float> grid_span, std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) return;
    // Dividing tests the product before it can wrap around.
    if (height > std::numeric_limits<std::size_t>::max() / width) return;
    const std::size_t cells = width * height;
    if (grid_span.size() < cells) return;
    float* grid = grid_span.data();
    if (!has_source(grid, grid_span.size())) return;

    // The diagonal is always shorter than this, so the cap never hides a real source: for 10 x 10
    // it is 20 against 12.73.
    const float far = static_cast<float>(width + height);
    const std::size_t tile = std::min(height, kTileRows);
    const std::size_t tiles = (height + tile - 1) / tile;
    auto tile_rows = [&](std::size_t k) { return std::min(tile, height - k * tile); };
    auto row = [&](std::size_t y) { return grid + y * width; };

    // Column sweeps inside each tile, down then up.
    platform::parallel_for(0, tiles, [&](std::size_t k) {
        const std::size_t first = k * tile;
        const std::size_t rows = tile_rows(k);
        for (std::size_t r = 1; r < rows; ++r) {
            float* cur = row(first + r);
            const float* prev = row(first + r - 1);
            for (std::size_t x = 0; x < width; ++x) cur[x] = platform::nan_min(cur[x], prev[x] + 1.0f);
        }
        // r is one past the row being written, so the unsigned counter can stop at 1 and a one-row
        // tile skips the loop.
        for (std::size_t r = rows - 1; r >= 1; --r) {
            float* cur = row(first + r - 1);
            const float* next = row(first + r);
            for (std::size_t x = 0; x < width; ++x) cur[x] = platform::nan_min(cur[x], next[x] + 1.0f);
        }
    });

    // Vertical distances carried across tile borders.
    std::vector<float> top(tiles * width, far);
    // top counts from a tile's first row to what lies above the tile, bottom from its last row to
    // what lies below.
    std::vector<float> bottom(tiles * width, far);
    // Serial, as each tile builds on the one before. With 600 rows and a source in row 0, tile 1
    // gets 255 + 1 = 256 and tile 2 gets 256 + 256 = 512.
    for (std::size_t k = 1; k < tiles; ++k) {
        const float rows_above = static_cast<float>(tile_rows(k - 1));
        const float* last = row((k - 1) * tile + tile_rows(k - 1) - 1);
        const float* carried = top.data() + (k - 1) * width;
        float* out = top.data() + k * width;
        for (std::size_t x = 0; x < width; ++x) out[x] = platform::nan_min(carried[x] + rows_above, last[x] + 1.0f);
    }
    for (std::size_t k = tiles - 1; k >= 1; --k) {
        const float rows_below = static_cast<float>(tile_rows(k));
        const float* first = row(k * tile);
        const float* carried = bottom.data() + k * width;
        float* out = bottom.data() + (k - 1) * width;
        for (std::size_t x = 0; x < width; ++x) out[x] = platform::nan_min(carried[x] + rows_below, first[x] + 1.0f);
    }

    // Exact distances along each row: lower envelope of parabolas.
    tbb::enumerable_thread_specific<RowScratch> scratch([&] {
        // z needs one entry more than there are columns, for the infinity that closes the last
        // interval.
        RowScratch s;
        s.v.resize(width);
        s.z.resize(width + 1);
        s.f.resize(width);
        return s;
    });
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t lo, std::size_t hi) {
        RowScratch& s = scratch.local();
        std::size_t* v = s.v.data();
        double* z = s.z.data();
        double* f = s.f.data();
        for (std::size_t y = lo; y < hi; ++y) {
            const std::size_t k = y / tile;
            const float r = static_cast<float>(y % tile);
            const float e = static_cast<float>(tile_rows(k) - 1) - r;
            const float* top_k = top.data() + k * width;
            const float* bottom_k = bottom.data() + k * width;
            float* g_row = row(y);
            for (std::size_t x = 0; x < width; ++x) {
                float g = platform::nan_min(g_row[x], r + top_k[x]);
                g = platform::nan_min(g, e + bottom_k[x]);
                // The carries start at far and grow with the rows crossed, so a column without
                // sources can exceed the cap here.
                g = platform::nan_min(g, far);
                const double gd = g;
                f[x] = gd * gd;
            }

            // Parabola v[j] is the lowest between z[j] and z[j + 1]. The minus infinity in z[0]
            // stops the removal loop below before j can drop under 0.
            std::size_t j = 0;
            v[0] = 0;
            z[0] = -std::numeric_limits<double>::infinity();
            z[1] = std::numeric_limits<double>::infinity();
            for (std::size_t q = 1; q < width; ++q) {
                const double qd = static_cast<double>(q);
                const double lhs = qd * qd + f[q];
                double s_cut;
                while (true) {
                    const double vj = static_cast<double>(v[j]);
                    // Where the two parabolas meet: columns 0 and 4 with f = 0 give 16 / 8 = 2,
                    // the midpoint. q is right of v[j], so the divisor is positive.
                    s_cut = (lhs - (vj * vj + f[v[j]])) / ((qd - vj) * 2.0);
                    // The top parabola would be left with an empty interval, so it goes and the
                    // new one is tried against its predecessor.
                    if (s_cut <= z[j]) {
                        --j;
                        continue;
                    }
                    break;
                }
                ++j;
                v[j] = q;
                z[j] = s_cut;
                z[j + 1] = std::numeric_limits<double>::infinity();
            }

            // Columns rise, so j only moves forward and the infinity after the last parabola ends
            // its search.
            j = 0;
            for (std::size_t q = 0; q < width; ++q) {
                const double qd = static_cast<double>(q);
                while (z[j + 1] < qd) ++j;
                const double dq = qd - static_cast<double>(v[j]);
                // The row can be overwritten now because f already holds its squared distances.
                g_row[q] = static_cast<float>(std::sqrt(std::fma(dq, dq, f[v[j]])));
            }
        }
    });
}

}  // namespace corvale
