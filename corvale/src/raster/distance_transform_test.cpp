/*
 * Compares the transform with a direct evaluation of its formula, with distances worked out by
 * hand, and with itself under several thread counts. Heights above 256 rows bring in the tile
 * borders, where the carried distances matter. Random grids use fixed seeds, so a failure repeats,
 * and results are compared exactly, without a tolerance.
 */
#include "corvale/src/raster/distance_transform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr float U = kDistanceUnreached;

// The transform's defining formula, evaluated directly: for every cell the
// minimum over columns of (dx^2 + g^2), g the column's vertical distance
// min over rows of (v + |dy|), capped at width + height.
std::vector<float> brute_force(const std::vector<float>& v, std::size_t w, std::size_t h) {
    // The sum passes through float as in the transform, so both cap at the same value.
    const double far = static_cast<float>(w + h);
    std::vector<float> out(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t xs = 0; xs < w; ++xs) {
                double g = far;
                for (std::size_t ys = 0; ys < h; ++ys) {
                    const float value = v[ys * w + xs];
                    // A NaN offers no distance; the column's other rows decide.
                    if (std::isnan(value)) continue;
                    // The larger index comes first because an unsigned difference would wrap
                    // around.
                    const double dy = ys > y ? double(ys - y) : double(y - ys);
                    g = std::min(g, double(value) + dy);
                }
                const double dx = double(xs) - double(x);
                best = std::min(best, dx * dx + g * g);
            }
            // Root in double, then rounding to float, in the same order as the transform; the
            // exact comparisons rely on it.
            out[y * w + x] = static_cast<float>(std::sqrt(best));
        }
    }
    return out;
}

// Callers must add a zero themselves, or the transform returns without touching the grid.
std::vector<float> unreached(std::size_t w, std::size_t h) { return std::vector<float>(w * h, U); }

TEST(DistanceTransform, UnreachedMarkerIsAQuarterOfTheLargestFloat) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kDistanceUnreached), 0x7E7FFFFFu);
    // Dividing by 4 only lowers the exponent, so the quotient is exact and equality can be asked
    // for.
    EXPECT_EQ(kDistanceUnreached, std::numeric_limits<float>::max() / 4);
}

TEST(DistanceTransform, SingleCornerSource) {
    auto grid = unreached(10, 10);
    grid[0] = 0.0f;
    distance_transform(grid, 10, 10);
    // Three columns and four rows away, the 3-4-5 triangle.
    EXPECT_EQ(grid[4 * 10 + 3], 5.0f);
    EXPECT_EQ(grid[9 * 10 + 9], static_cast<float>(std::sqrt(162.0)));
    EXPECT_EQ(grid[0], 0.0f);
    EXPECT_EQ(grid[1], 1.0f);
}

TEST(DistanceTransform, LeavesTheGridAloneWhenThereIsNothingToDo) {
    struct Case {
        const char* name;
        std::vector<float> grid;
        std::size_t width;
        std::size_t height;
    };
    // The size cases contain a zero, so only the size check can explain an untouched grid. In the
    // last one, 16 values face 20 cells.
    std::vector<float> with_source = unreached(4, 4);
    with_source[5] = 0.0f;
    // 2 and 0.5 would count as travelled distances, but without an exact zero the transform does
    // not start.
    std::vector<float> small_values = unreached(4, 4);
    small_values[5] = 2.0f;
    small_values[6] = 0.5f;
    const std::vector<Case> cases = {
        {"no zero anywhere", unreached(4, 4), 4, 4},
        {"small values but no zero", small_values, 4, 4},
        {"width 0", with_source, 0, 4},
        {"height 0", with_source, 4, 0},
        {"buffer shorter than the raster", with_source, 4, 5},
    };
    for (const Case& c : cases) {
        std::vector<float> grid = c.grid;
        distance_transform(grid, c.width, c.height);
        EXPECT_EQ(grid, c.grid) << c.name;
    }
}

// With tiles of 256 rows, 600 rows split into 256, 256 and 88, and 520 leave a last tile of only
// 8. brute_force visits all pairs of cells, 144 million for 40 x 300, which limits how large a
// case can be.
TEST(DistanceTransform, MatchesTheFormulaAcrossTiles) {
    struct Case {
        const char* name;
        std::size_t width;
        std::size_t height;
        double source_fraction;
        bool travelled;  // sprinkle non-zero start distances and NaNs
    };
    const Case cases[] = {
        {"one row", 37, 1, 0.1, false},
        {"one column", 1, 300, 0.02, false},
        {"sparse, three tiles", 12, 600, 0.004, false},
        {"dense, two tiles", 40, 300, 0.05, false},
        {"travelled distances and NaN", 16, 520, 0.003, true},
    };
    std::mt19937 gen(1234);
    for (const Case& c : cases) {
        std::vector<float> grid = unreached(c.width, c.height);
        std::bernoulli_distribution source(c.source_fraction);
        std::bernoulli_distribution extra(0.01);
        // whole numbers, so the f32 sums of the sweeps are exact
        std::uniform_int_distribution<int> start(1, 30);
        for (float& v : grid) {
            if (source(gen)) v = 0.0f;
            else if (c.travelled && extra(gen)) v = static_cast<float>(start(gen));
            else if (c.travelled && extra(gen)) v = std::numeric_limits<float>::quiet_NaN();
        }
        // Guarantees a source. A random grid without one would come back unchanged, while
        // brute_force would return capped distances.
        grid[grid.size() / 2] = 0.0f;
        // Must run before the transform, which overwrites its input.
        const std::vector<float> expected = brute_force(grid, c.width, c.height);
        distance_transform(grid, c.width, c.height);
        // A NaN never equals itself, so this also shows that the NaN cells were replaced by
        // distances.
        EXPECT_EQ(grid, expected) << c.name;
    }
}

// Row 599 lies in the third tile, 88 below the last row of the second. The next carry makes that
// 88 + 256 = 344 at row 255, and row 0 adds its own 255 to reach 599.
TEST(DistanceTransform, SourceInTheLastRowReachesTheFirstThroughBothCarries) {
    const std::size_t w = 5;
    const std::size_t h = 600;
    auto grid = unreached(w, h);
    grid[(h - 1) * w + 2] = 0.0f;
    distance_transform(grid, w, h);
    for (std::size_t x = 0; x < w; ++x) {
        const double dx = double(x) - 2.0;
        EXPECT_EQ(grid[x], static_cast<float>(std::sqrt(dx * dx + 599.0 * 599.0))) << x;
    }
    // Every non-source cell is at least 1 away.
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (i != (h - 1) * w + 2) {
            ASSERT_GE(grid[i], 1.0f);
        }
    }
    EXPECT_EQ(grid[(h - 1) * w + 2], 0.0f);
}

TEST(DistanceTransform, TravelledDistanceAddsToItsColumn) {
    // A 2 at (4, 0) with the only 0 far away at (0, 9): the cell below the
    // 2 is 3 away through it.
    auto grid = unreached(5, 10);
    grid[9 * 5 + 0] = 0.0f;
    grid[0 * 5 + 4] = 2.0f;
    distance_transform(grid, 5, 10);
    // 2 + 1 through the travelled cell, against sqrt(16 + 64) = 8.94 to the zero.
    EXPECT_EQ(grid[1 * 5 + 4], 3.0f);
    EXPECT_EQ(grid[0 * 5 + 4], 2.0f);
}

TEST(DistanceTransform, OnlyTheRasterPartOfALongerBufferIsRewritten) {
    auto grid = unreached(4, 4);
    grid[3] = 0.0f;
    // A 17th value behind the 16 cells, which must survive.
    grid.push_back(7.0f);
    distance_transform(grid, 4, 4);
    EXPECT_EQ(grid.back(), 7.0f);
    EXPECT_EQ(grid[0], 3.0f);
}

TEST(DistanceTransform, SameBitsWithAnyThreadCount) {
    const std::size_t w = 97;
    const std::size_t h = 700;
    std::vector<float> input = unreached(w, h);
    std::mt19937 gen(99);
    // About 68 sources are expected among the 67900 cells, spread over three tiles.
    std::bernoulli_distribution source(0.001);
    for (float& v : input) v = source(gen) ? 0.0f : U;
    std::vector<std::vector<float>> results;
    for (int threads : {1, 2, 8}) {
        // A fresh copy for each run, since the transform works in place.
        std::vector<float> grid = input;
        platform::with_threads(threads, [&] { distance_transform(grid, w, h); });
        results.push_back(std::move(grid));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

}  // namespace
}  // namespace corvale
