/*
 * Pins down compute_uplift on small grids where the answer can be worked out by hand. The tests
 * list the boundary cells of a plate pair under plate_pair_key, describe active boundaries that
 * refer to the pair, and compare the returned raster with expected_rise. Comparisons with that
 * helper are exact, so it has to round as the uplift code does, and reordering its arithmetic can
 * fail a test.
 */
#include "corvale/src/elevation/uplift.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 21;

std::vector<std::uint64_t> column_cells(std::uint32_t x) {
    std::vector<std::uint64_t> cells;
    for (std::uint32_t y = 0; y < kSide; ++y) cells.push_back(static_cast<std::uint64_t>(y) * kSide + x);
    return cells;
}

// Height e times one minus a smoothstep: e at distance 0, and 0 at the reach. For e = 2, d = 1 and
// reach 5, t is 0.2 and the result is 2 * (1 - 0.104) = 1.792.
float expected_rise(float e, float d, float reach) {
    const float t = d / reach;
    return e * (1.0f - t * t * (3.0f - 2.0f * t));
}

float at(const platform::Raster<float>& u, std::uint32_t x, std::uint32_t y) { return u[y * kSide + x]; }

TEST(Uplift, FallsSmoothlyToZeroAtTheReach) {
    BoundaryCellsByPair cells;
    cells[plate_pair_key(0, 1)] = column_cells(10);
    const std::vector<ActiveBoundary> active{{1.0f, 0, 1, 1.0f}};
    const auto u = compute_uplift(active, cells, kSide, kSide, UpliftParams{2.0f, 5.0f, 5});
    const struct {
        std::uint32_t x;
        float d;
    } cases[] = {{10, 0.0f}, {11, 1.0f}, {9, 1.0f}, {13, 3.0f}, {6, 4.0f}};
    // The boundary fills a whole column, so distance depends on x alone and row 7 stands for the
    // others.
    for (const auto& c : cases) EXPECT_EQ(at(u, c.x, 7), expected_rise(2.0f, c.d, 5.0f)) << c.x;
    // At and beyond the reach nothing is raised.
    for (std::uint32_t x : {0u, 4u, 5u, 15u, 16u, 20u}) EXPECT_EQ(at(u, x, 7), 0.0f) << x;
}

TEST(Uplift, ChamferStepsAreOneAndRootTwo) {
    BoundaryCellsByPair cells;
    cells[plate_pair_key(2, 3)] = {10u * kSide + 10u};
    // The boundary names plates 3 and 2 while the cells are filed under 2 and 3, so the lookup
    // must not depend on their order.
    const std::vector<ActiveBoundary> active{{1.0f, 3, 2, 1.0f}};
    const auto u = compute_uplift(active, cells, kSide, kSide, UpliftParams{1.0f, 6.0f, 6});
    EXPECT_EQ(at(u, 11, 11), expected_rise(1.0f, 1.4142135f, 6.0f));
    EXPECT_EQ(at(u, 12, 11), expected_rise(1.0f, 1.0f + 1.4142135f, 6.0f));
    EXPECT_EQ(at(u, 8, 12), expected_rise(1.0f, 1.4142135f + 1.4142135f, 6.0f));
    EXPECT_EQ(at(u, 10, 4), 0.0f);  // distance 6: the reach itself
}

TEST(Uplift, EachCellKeepsTheLargestRise) {
    BoundaryCellsByPair cells;
    cells[plate_pair_key(0, 1)] = column_cells(5);
    cells[plate_pair_key(1, 2)] = column_cells(9);
    const std::vector<ActiveBoundary> active{{1.0f, 0, 1, 1.0f}, {1.5f, 1, 2, 1.0f}};
    const auto u = compute_uplift(active, cells, kSide, kSide, UpliftParams{2.0f, 5.0f, 5});
    // Column 7 lies 2 cells from both boundaries, whose peaks are 2 and 3, so the higher peak
    // wins.
    EXPECT_EQ(at(u, 7, 3), expected_rise(3.0f, 2.0f, 5.0f));
    // On the weaker boundary its own 2 beats the 3 * (1 - 0.896) = 0.312 left of the other one 4
    // cells away.
    EXPECT_EQ(at(u, 5, 3), std::max(2.0f, expected_rise(3.0f, 4.0f, 5.0f)));
    EXPECT_EQ(at(u, 2, 3), expected_rise(2.0f, 3.0f, 5.0f));
}

TEST(Uplift, TwoBoundariesOfOnePairEachRaiseTheirOwnBox) {
    BoundaryCellsByPair cells;
    cells[plate_pair_key(0, 1)] = column_cells(10);
    const std::vector<ActiveBoundary> active{{1.0f, 0, 1, 1.0f}, {0.5f, 1, 0, 0.4f}, {2.0f, 1, 0, 1.0f}};
    const auto u = compute_uplift(active, cells, kSide, kSide, UpliftParams{1.0f, 5.0f, 5});
    EXPECT_EQ(at(u, 10, 0), 2.0f);
    EXPECT_EQ(at(u, 12, 9), expected_rise(2.0f, 2.0f, 5.0f));
}

TEST(Uplift, SkipsBoundariesThatWouldLower) {
    BoundaryCellsByPair cells;
    cells[plate_pair_key(0, 1)] = column_cells(10);
    const struct {
        float normal, weight, etf;
        bool raises;
    } cases[] = {
        {-1.0f, 1.0f, 2.0f, false},
        {1.0f, 1.0f, -2.0f, false},
        {0.0f, 1.0f, 2.0f, false},
        {-1.0f, 0.8f, -2.0f, true},  // a negative time factor lifts diverging plates
    };
    for (const auto& c : cases) {
        const std::vector<ActiveBoundary> active{{c.normal, 0, 1, c.weight}};
        const auto u = compute_uplift(active, cells, kSide, kSide, UpliftParams{c.etf, 5.0f, 5});
        EXPECT_EQ(at(u, 10, 10) > 0.0f, c.raises) << c.normal << " " << c.etf;
    }
}

TEST(Uplift, PairWithoutCellsAndBoxesAtTheGridEdge) {
    BoundaryCellsByPair cells;
    cells[plate_pair_key(0, 1)] = {0u, kSide * kSide - 1u};  // two opposite corners
    // Plates 4 and 5 have no entry in the cell map; that boundary must add nothing and not fail.
    const std::vector<ActiveBoundary> active{{1.0f, 0, 1, 1.0f}, {1.0f, 4, 5, 1.0f}};
    const auto u = compute_uplift(active, cells, kSide, kSide, UpliftParams{1.0f, 3.0f, 3});
    EXPECT_EQ(at(u, 0, 0), 1.0f);
    EXPECT_EQ(at(u, kSide - 1, kSide - 1), 1.0f);
    EXPECT_EQ(at(u, 2, 0), expected_rise(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(at(u, 10, 10), 0.0f);
}

}  // namespace
}  // namespace corvale
