/*
 * Tests the Poisson sampling at two levels: the grid and its rejection test on hand-placed points,
 * then whole samplings with fixed seeds. Sampled points are checked for staying inside the world,
 * keeping their distance and filling the area. Other cases compare runs with each other, capped
 * against uncapped and seed against seed, because callers rely on the same seed giving the same
 * points in the same order.
 */
#include "corvale/src/tectonic_plates/poisson_disk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/noise/seeded_rng.hpp"

namespace corvale {
namespace {

// The slot side is 736 / 1.4142135, about 520.4, and 16000 / 520.4 is about 30.7, which rounds up
// to 31.
TEST(PoissonGrid, SlotsAtTheDefaultSpacing) {
    // 46 thousandths of a 16000-cell world: r = 736.
    const PoissonGrid grid = make_poisson_grid(16000, 16000, 736.0f);
    EXPECT_EQ(grid.cols, 31u);
    EXPECT_EQ(grid.rows, 31u);
    EXPECT_NEAR(grid.slot, 520.4, 0.05);
    EXPECT_EQ(grid.radius_sq, 736.0f * 736.0f);
    EXPECT_EQ(grid.slots.size(), 31u * 31u);
}

// With radius 1000 the side is 10 / 707, a small fraction that rounds up to 1. With an infinite
// radius it is 0 and has to be raised to 1.
TEST(PoissonGrid, SideCountsRoundUpAndNeverVanish) {
    struct Case {
        std::uint32_t width, height;
        float radius;
        std::size_t cols, rows;
    };
    const std::vector<Case> cases = {
        {100, 50, 1.4142135f, 100, 50},  // slot side 1
        {101, 1, 1.4142135f, 101, 1},
        {10, 10, 1000.0f, 1, 1},
        {10, 10, INFINITY, 1, 1},  // an overflowing radius keeps one slot
    };
    for (const auto& c : cases) {
        const PoissonGrid g = make_poisson_grid(c.width, c.height, c.radius);
        EXPECT_EQ(g.cols, c.cols) << c.width << "x" << c.height << " r " << c.radius;
        EXPECT_EQ(g.rows, c.rows) << c.width << "x" << c.height << " r " << c.radius;
    }
}

TEST(PoissonGrid, CandidateExactlyOneRadiusAwayFits) {
    PoissonGrid grid = make_poisson_grid(100, 100, 10.0f);
    const std::vector<PoissonPoint> points = {{50.0f, 50.0f}};
    poisson_insert(grid, 0, 50.0f, 50.0f);
    struct Case {
        float x, y;
        bool fits;
    };
    // The largest float below 60. The squared distance must still come out under 100 in single
    // precision for the strict comparison to reject it.
    const float closer = std::nextafter(60.0f, 0.0f);
    // (57, 57) gives 49 + 49 = 98, just under 100. (80, 50) falls in column 11 while the point
    // sits in column 7, so it fits without a distance being computed.
    const std::vector<Case> cases = {
        {60.0f, 50.0f, true},    // exactly r
        {50.0f, 40.0f, true},    // exactly r, other axis
        {56.0f, 58.0f, true},    // 6-8-10
        {closer, 50.0f, false},  // a hair closer
        {57.0f, 57.0f, false},
        {50.0f, 50.0f, false},
        {80.0f, 50.0f, true},
    };
    for (const auto& c : cases) EXPECT_EQ(poisson_fits(grid, points, c.x, c.y), c.fits) << c.x << "," << c.y;
}

// Compares each pair directly, without the grid, so a conflict that the grid lookup missed would
// show here. Fewer than two points give infinity.
double min_squared_distance(const std::vector<PoissonPoint>& pts) {
    double best = INFINITY;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        for (std::size_t j = i + 1; j < pts.size(); ++j) {
            const double dx = static_cast<double>(pts[i].x) - pts[j].x;
            const double dy = static_cast<double>(pts[i].y) - pts[j].y;
            best = std::min(best, dx * dx + dy * dy);
        }
    }
    return best;
}

TEST(PoissonDisk, PointsStayInsideAndApart) {
    struct Case {
        std::uint32_t width, height;
        float radius;
        std::uint32_t attempts;
        std::uint64_t seed;
    };
    // Five attempts leave gaps, so that case checks only bounds and spacing. The 1 x 1 world is
    // also left out of the density check, having hardly any room beyond the start point.
    const std::vector<Case> cases = {
        {200, 200, 10.0f, 30, 0},
        {300, 60, 7.5f, 30, 42},
        {64, 256, 12.0f, 5, 7},
        {1, 1, 1.0f, 30, 3},
    };
    for (const auto& c : cases) {
        SeededRng rng = seed_rng(c.seed);
        const auto pts = poisson_disk_sample(c.width, c.height, c.radius, c.attempts, rng);
        ASSERT_FALSE(pts.empty());
        for (const auto& p : pts) {
            EXPECT_GE(p.x, 0.0f);
            EXPECT_LT(p.x, static_cast<float>(c.width));
            EXPECT_GE(p.y, 0.0f);
            EXPECT_LT(p.y, static_cast<float>(c.height));
        }
        if (pts.size() > 1) {
            // f32 distances against r² in f32; allow the f32 rounding.
            EXPECT_GE(min_squared_distance(pts), c.radius * c.radius * (1.0 - 1e-5)) << c.seed;
        }
        // With 30 attempts the sampling fills the area: roughly one point
        // per 2 r² cells (any gap would show as far fewer points).
        if (c.attempts == 30 && c.width > 1) {
            const double area = static_cast<double>(c.width) * c.height;
            // For 200 x 200 cells at radius 10 this asks for more than 133 points, where one per 2
            // r² would be 200; the margin absorbs the randomness.
            EXPECT_GT(static_cast<double>(pts.size()), area / (3.0 * c.radius * c.radius)) << c.seed;
        }
    }
}

TEST(PoissonDisk, StartPointComesFromTheFirstTwoWords) {
    SeededRng rng = seed_rng(1234);
    // A second generator with the same seed repeats the first draws without disturbing the one the
    // sampling uses.
    SeededRng probe = seed_rng(1234);
    const float x = probe.range_f32(500.0f);
    const float y = probe.range_f32(300.0f);
    const auto pts = poisson_disk_sample(500, 300, 20.0f, 30, rng);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts[0], (PoissonPoint{x, y}));
    // The second point grows from the start point, in the ring [r, 2r].
    const double d = std::hypot(static_cast<double>(pts[1].x) - x, static_cast<double>(pts[1].y) - y);
    EXPECT_GE(d, 20.0 * (1 - 1e-5));
    EXPECT_LE(d, 40.0 * (1 + 1e-5));
}

// With no candidate tried, the start point retires in its first round and the loop ends with
// nothing active.
TEST(PoissonDisk, NoAttemptsLeavesOnlyTheStartPoint) {
    SeededRng rng = seed_rng(5);
    const auto pts = poisson_disk_sample(1000, 1000, 10.0f, 0, rng);
    EXPECT_EQ(pts.size(), 1u);
}

TEST(PoissonDisk, ACapStopsPastItWithTheUncappedPoints) {
    struct Case {
        std::size_t cap;
        bool stops;
    };
    SeededRng whole = seed_rng(9);
    // The reference run: each capped run below restarts from the same seed and must reproduce a
    // prefix of it.
    const auto uncapped = poisson_disk_sample(400, 400, 1.5f, 30, whole);
    ASSERT_GT(uncapped.size(), 1000u);
    // A cap one below the full size stops on the very last point and so returns the full set. From
    // the full size upwards the cap is never passed, and the sampling ends by itself.
    for (const Case& c : {Case{0, true}, Case{1000, true}, Case{uncapped.size() - 1, true},
                          Case{uncapped.size(), false}, Case{uncapped.size() + 5, false}}) {
        SeededRng rng = seed_rng(9);
        const auto capped = poisson_disk_sample(400, 400, 1.5f, 30, rng, c.cap);
        const std::size_t expected = c.stops ? c.cap + 1 : uncapped.size();
        ASSERT_EQ(capped.size(), expected) << c.cap;
        EXPECT_TRUE(std::equal(capped.begin(), capped.end(), uncapped.begin())) << c.cap;
    }
}

TEST(PoissonDisk, ACappedSamplingOnAHugeGridStaysSmall) {
    // 2^33 slots of side 1: held whole, 32 GiB.
    EXPECT_EQ(poisson_slot_count(65536, 65535, 1.4142135f), std::uint64_t{65536} * 65535);
    SeededRng rng = seed_rng(4);
    // The cap together with more than 2^22 slots selects the sparse storage. Its result is one
    // point past the cap, as with the dense grid.
    const auto pts = poisson_disk_sample(65536, 65535, 1.4142135f, 30, rng, 5000);
    ASSERT_EQ(pts.size(), 5001u);
    // The radius is the square root of 2, so squared distances start at 2, less a little for f32
    // rounding.
    EXPECT_GE(min_squared_distance(pts), 2.0 * (1.0 - 1e-5));
}

TEST(PoissonDisk, SameSeedSameSequence) {
    // Separate generators, because a sampling advances the one it is given.
    SeededRng a = seed_rng(77), b = seed_rng(77), c = seed_rng(78);
    const auto pa = poisson_disk_sample(400, 300, 9.0f, 30, a);
    const auto pb = poisson_disk_sample(400, 300, 9.0f, 30, b);
    const auto pc = poisson_disk_sample(400, 300, 9.0f, 30, c);
    EXPECT_EQ(pa, pb);
    EXPECT_NE(pa, pc);
    // Both generators end at the same word: every draw was the same.
    EXPECT_EQ(a.next_u32(), b.next_u32());
}

}  // namespace
}  // namespace corvale
