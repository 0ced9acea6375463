/*
 * Checks how settings turn into spacing radii and how the seed process places points under those
 * radii. A Field owns the rasters, input() wraps them in spans for place_density_seeds, and the
 * tests judge the points that come back. One test replays the random draws by hand, which pins
 * their exact order. The others check properties that hold for whatever points are drawn: spacing,
 * eligibility, repeatability and the seed limit.
 */
#include "corvale/src/regions/density_seeds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/noise/seeded_rng.hpp"

namespace corvale {
namespace {

struct Field {
    std::uint32_t width, height;
    std::vector<std::uint8_t> eligible;
    std::vector<float> density;
    // The default field is eligible everywhere with density 0, so each seed gets the base radius.
    Field(std::uint32_t w, std::uint32_t h, std::uint8_t e = 1, float d = 0.0f)
        : width(w), height(h), eligible(std::size_t{w} * h, e), density(std::size_t{w} * h, d) {}
};

// The result only views the vectors in f, so the Field must outlive each use of it.
DensitySeedInput input(const Field& f, SeedSpacing spacing, std::uint32_t samples = 30, std::uint64_t seed = 11,
                       std::size_t max_seeds = 32767) {
    DensitySeedInput in;
    in.eligible = f.eligible;
    in.density = f.density;
    in.width = f.width;
    in.height = f.height;
    in.spacing = spacing;
    in.samples_per_seed = samples;
    in.seed = seed;
    in.max_seeds = max_seeds;
    return in;
}

// The cast drops any fraction, so pass whole per-mille values.
SeedSpacing spacing_of(float min_distance_per_mille, float density_strength, double world_span) {
    RegionsSettings s;
    s.minimal_distance_between_region_seeds = static_cast<std::uint32_t>(min_distance_per_mille);
    s.density_strength = density_strength;
    return seed_spacing(s, world_span);
}

// Row-major index of the cell holding p: (3.7, 2.1) on a grid 96 wide gives 2 * 96 + 3 = 195. An x
// equal to the width would land in the next row, so callers check the bounds first.
std::size_t cell_of(const Field& f, const SeedPoint& p) {
    return static_cast<std::size_t>(std::floor(p.y)) * f.width + static_cast<std::size_t>(std::floor(p.x));
}

// Every point lies on an eligible cell with the radius of its cell, and no
// two points are closer than the larger of their radii.
void expect_poisson_points(const Field& f, const SeedSpacing& sp, const std::vector<SeedPoint>& pts) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const SeedPoint& p = pts[i];
        // Must stop here on failure, since the lines below index the rasters with this point.
        ASSERT_TRUE(p.x >= 0.0f && p.x < f.width && p.y >= 0.0f && p.y < f.height) << i;
        EXPECT_EQ(f.eligible[cell_of(f, p)], 1) << i;
        EXPECT_EQ(p.radius, seed_radius(sp, f.density[cell_of(f, p)])) << i;
        for (std::size_t j = 0; j < i; ++j) {
            const SeedPoint& q = pts[j];
            // Compares each pair directly, so it doesn't depend on any lookup structure the
            // placement may use.
            ASSERT_GE(std::hypot(p.x - q.x, p.y - q.y), std::max(p.radius, q.radius)) << i << " vs " << j;
        }
    }
}

TEST(SeedSpacing, RadiiFromSettings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint32_t per_mille;
        float strength;
        double span;
        SeedSpacing expected;
    };
    // The base is 40 / 1000 * 1200 = 48 cells, and strength 1.5 divides it by 1 + 1.5 to give
    // 19.2. In the 100-cell case the base of 0.1 is raised to 1, and r_low stays at 0.4 while
    // r_min stops at 0.5.
    const Case cases[] = {
        {"built-in on 1200 cells", 40, 1.5f, 1200.0, {48.0f, 48.0f / 2.5f, 48.0f / 2.5f, 48.0f}},
        {"no density strength keeps the spacing uniform", 40, 0.0f, 1200.0, {48.0f, 48.0f, 48.0f, 48.0f}},
        {"negative strength acts as 0", 40, -3.0f, 1200.0, {48.0f, 48.0f, 48.0f, 48.0f}},
        {"NaN strength acts as 0", 40, nan, 1200.0, {48.0f, 48.0f, 48.0f, 48.0f}},
        {"huge strength floors at 0.15 of the base", 40, 1e9f, 1200.0, {48.0f, 0.15f * 48.0f, 0.15f * 48.0f, 48.0f}},
        {"base spacing at least one cell, radius at least half", 1, 1.5f, 100.0, {1.0f, 0.4f, 0.5f, 1.0f}},
        {"zero spacing", 0, 0.0f, 1200.0, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const SeedSpacing sp = spacing_of(static_cast<float>(c.per_mille), c.strength, c.span);
        EXPECT_EQ(sp.r0, c.expected.r0) << c.name;
        EXPECT_EQ(sp.r_low, c.expected.r_low) << c.name;
        EXPECT_EQ(sp.r_min, c.expected.r_min) << c.name;
        EXPECT_EQ(sp.r_max, c.expected.r_max) << c.name;
    }
    const SeedSpacing sp{48.0f, 19.2f, 19.2f, 48.0f};
    EXPECT_EQ(seed_radius(sp, 0.0f), 48.0f);
    EXPECT_EQ(seed_radius(sp, 1.0f), 19.2f);
    EXPECT_EQ(seed_radius(sp, 7.0f), 19.2f) << "density clamped to 1";
    EXPECT_EQ(seed_radius(sp, -1.0f), 48.0f) << "density clamped to 0";
}

TEST(DensitySeeds, FailsWithoutAPlaceForASeed) {
    struct Case {
        const char* name;
        Field field;
    };
    const Case cases[] = {
        {"zero width", Field(0, 8)},
        {"zero height", Field(8, 0)},
        {"no eligible cell", Field(16, 16, 0)},
    };
    for (const Case& c : cases) {
        const auto r = place_density_seeds(input(c.field, {4, 4, 4, 4}));
        ASSERT_FALSE(r.has_value()) << c.name;
        // Comparing the whole chain also proves that no further context was wrapped around the
        // message.
        EXPECT_EQ(r.error().chain(), std::vector<std::string>{"regions generation requires at least one seed"})
            << c.name;
    }
}

TEST(DensitySeeds, DrawsTheFirstSeedAndItsFirstNeighbourInOrder) {
    const Field f(500, 400);
    const SeedSpacing sp{10, 10, 10, 10};
    const auto r = place_density_seeds(input(f, sp, 30, 12345));
    ASSERT_TRUE(r.has_value());
    ASSERT_GE(r->size(), 2u);

    // Repeats the draws on a second generator. Any added, dropped or reordered draw in the
    // placement breaks this test, and would also change the points that existing world seeds give.
    SeededRng rng = seed_rng(12345);
    const float x0 = 500.0f * rng.range_f32(1.0f);
    const float y0 = 400.0f * rng.range_f32(1.0f);
    EXPECT_EQ((*r)[0], (SeedPoint{x0, y0, 10.0f}));
    // With a single point to grow from, the pick can only be 0. The call still belongs to the
    // sequence and keeps this generator in step.
    EXPECT_EQ(rng.index_below(1), 0u);
    const float angle = 6.2831855f * rng.range_f32(1.0f);
    // Spreads candidates evenly by area over the ring from one to two radii: a draw of 0 gives 10,
    // 0.5 gives about 15.8, and values near 1 approach 20.
    const float d = 10.0f * std::sqrt(1.0f + 3.0f * rng.unit_f32());
    const SeedPoint second{x0 + d * std::cos(angle), y0 + d * std::sin(angle), 10.0f};
    // A candidate off the grid could not be accepted, so the second point would come from later
    // draws and the comparison below would mean nothing.
    ASSERT_TRUE(second.x >= 0 && second.x < 500 && second.y >= 0 && second.y < 400) << "pick another seed";
    EXPECT_EQ((*r)[1], second);
}

TEST(DensitySeeds, PointsKeepTheirSpacing) {
    struct Case {
        const char* name;
        std::uint32_t samples;
        bool varying_density;
        bool ring_of_land;
    };
    const Case cases[] = {
        {"uniform density", 30, false, false},
        {"density tightens the spacing", 30, true, false},
        {"only part of the grid eligible", 30, true, true},
        {"no samples: random seeds only", 0, true, false},
    };
    for (const Case& c : cases) {
        Field f(96, 80);
        for (std::uint32_t y = 0; y < f.height; ++y) {
            for (std::uint32_t x = 0; x < f.width; ++x) {
                const std::size_t i = std::size_t{y} * f.width + x;
                // Density rises from 0 at the left edge to 95/96 at the right, so radii shrink
                // from 6 to just above 2.
                if (c.varying_density) f.density[i] = static_cast<float>(x) / f.width;
                const float dx = x - 48.0f, dy = y - 40.0f;
                // Leaves a ring between radii 15 and 35 around (48, 40), with ineligible cells
                // both inside and outside it.
                if (c.ring_of_land) f.eligible[i] = (dx * dx + dy * dy < 35.0f * 35.0f) && (dx * dx + dy * dy > 15.0f * 15.0f);
            }
        }
        const SeedSpacing sp{6.0f, 2.0f, 2.0f, 6.0f};
        const auto r = place_density_seeds(input(f, sp, c.samples));
        ASSERT_TRUE(r.has_value()) << c.name;
        // A near-empty result would pass the spacing check trivially, so demand a fair number of
        // points.
        EXPECT_GT(r->size(), 20u) << c.name;
        // The helper reports only point indices; the trace adds the case name to its failures.
        SCOPED_TRACE(c.name);
        expect_poisson_points(f, sp, *r);
    }
}

// The islands are 60 columns apart, while a neighbour lies at most two radii, here 10 cells, from
// its parent. Growth can't cross the gap, so the second island depends on the random attempts.
TEST(DensitySeeds, SeparatedIslandsEachGetSeeds) {
    Field f(120, 40, 0);
    for (std::uint32_t y = 5; y < 35; ++y)
        for (std::uint32_t x = 0; x < 120; ++x)
            if (x < 30 || x >= 90) f.eligible[std::size_t{y} * 120 + x] = 1;
    const auto r = place_density_seeds(input(f, {5, 5, 5, 5}));
    ASSERT_TRUE(r.has_value());
    int left = 0, right = 0;
    for (const SeedPoint& p : *r) (p.x < 60 ? left : right) += 1;
    EXPECT_GT(left, 3);
    EXPECT_GT(right, 3);
}

TEST(DensitySeeds, SameSeedSamePointsOtherSeedOtherPoints) {
    const Field f(64, 64);
    const SeedSpacing sp{4, 4, 4, 4};
    const auto a = place_density_seeds(input(f, sp, 30, 1));
    const auto b = place_density_seeds(input(f, sp, 30, 1));
    const auto c = place_density_seeds(input(f, sp, 30, 2));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
}

TEST(DensitySeeds, SeedLimitIsAnErrorNotATruncation) {
    const Field f(64, 64);
    const SeedSpacing sp{4, 4, 4, 4};
    const auto all = place_density_seeds(input(f, sp));
    ASSERT_TRUE(all.has_value());
    // Taken from an unrestricted run, so the limits below stay right if the number of points
    // changes.
    const std::size_t n = all->size();

    const auto exact = place_density_seeds(input(f, sp, 30, 11, n));
    ASSERT_TRUE(exact.has_value()) << "exactly the limit is fine";
    EXPECT_EQ(*exact, *all);

    const auto over = place_density_seeds(input(f, sp, 30, 11, n - 1));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().chain(),
              std::vector<std::string>{fmt::format("regions generation produced more than {} seeds", n - 1)});
}

}  // namespace
}  // namespace corvale
