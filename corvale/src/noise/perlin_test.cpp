/*
 * Pins the noise functions to exact doubles, so a change in rounding, operation order or seeding
 * fails here even when the noise still looks plausible. The raw sampler is checked first on a
 * hand-made table, then at integer, negative and non-finite coordinates. The fractal tests build
 * on it: they recompute octave sums from perlin_noise_2d over the same permutation and compare for
 * equality. Fixtures come from new_perlin_noise with fixed seeds, which keeps the results
 * repeatable.
 */
#include "corvale/src/noise/perlin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/pool.hpp"

namespace corvale {
namespace {

// Maps each index to itself, so corner hashes can be worked out by hand; a sorted permutation must
// also equal it.
std::vector<std::uint32_t> identity_permutation() {
    std::vector<std::uint32_t> p(kPerlinPermutationSize);
    std::iota(p.begin(), p.end(), 0u);
    return p;
}

TEST(PerlinNoise, HandComputedValueOnTheIdentityPermutation) {
    // x' = 0.25, y' = 0.5: corners hash to 0, 1, 1, 2; corner values 0.75,
    // 1.25, -0.75, 1.25; fades 0.103515625 and 0.5; all exact in binary.
    const auto p = identity_permutation();
    // Blending in y gives 0 for the pair 0.75, -0.75 and 1.25 for the other pair; blending in x
    // then gives 0.103515625 * 1.25 = 0.12939453125.
    EXPECT_EQ(perlin_noise_2d(p, -1023.75, -1023.5), 0.12939453125);
    EXPECT_EQ(perlin_fade(0.25), 0.103515625);
    EXPECT_EQ(perlin_fade(0.5), 0.5);
    EXPECT_EQ(perlin_fade(0.0), 0.0);
    EXPECT_EQ(perlin_fade(1.0), 1.0);
    EXPECT_EQ(perlin_lerp(0.5, 0.75, -0.75), 0.0);
}

TEST(PerlinNoise, FadeAndLerpAreFused) {
    // Inputs where one rounding and two roundings give different bits.
    const double t = 44.0 / 997.0;
    const double a = 1.0 / 3.0;
    const double b = 0.7 + 44 * 1e-3;
    // volatile forces the product to be rounded on its own, so the compiler cannot fuse it with
    // the addition below. The ASSERT_NE then proves that these inputs tell the two forms apart;
    // without it the last check could pass for either.
    volatile double product = t * (b - a);
    ASSERT_NE(a + product, std::fma(t, b - a, a));
    EXPECT_EQ(perlin_lerp(t, a, b), std::fma(t, b - a, a));

    const double s = 62.0 / 997.0;
    volatile double inner = s * 6.0 - 15.0;
    volatile double outer = s * inner;
    const double fused = std::fma(s, std::fma(s, 6.0, -15.0), 10.0);
    ASSERT_NE(outer + 10.0, fused);
    // Only the polynomial part is fused; the cube is plain products taken left to right, and
    // another grouping could change the last bit.
    EXPECT_EQ(perlin_fade(s), s * s * s * fused);
}

TEST(PerlinNoise, ZeroAtIntegersAndBoundedElsewhere) {
    const FractalPerlin noise = new_perlin_noise(2024);
    for (double x : {0.0, 1.0, 17.0, -3.0, -1024.0, -5000.0, 123456.0}) {
        for (double y : {0.0, 5.0, -2000.0, 99999.0}) {
            EXPECT_EQ(perlin_noise_2d(noise.permutation, x, y), 0.0) << x << ", " << y;
        }
    }
    // The 40000 samples span about 27 by 18 lattice cells. Both extremes start at 0, so the last
    // two checks fail for a function that is flat or has one sign.
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 200; ++j) {
            const double v = perlin_noise_2d(noise.permutation, i * 0.137 + 0.01, j * 0.093 + 0.02);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.3) << "the noise actually varies";
    EXPECT_GT(hi, 0.3);
}

TEST(PerlinNoise, LeftOfTheShiftTheColumnIsMirroredButNotTheFraction) {
    // x = -1030.25: x' = -6.25, floor -7, column |-7| = 7, fraction 0.75 --
    // the same lattice cell and fraction as x' = 7.75.
    const FractalPerlin noise = new_perlin_noise(9);
    for (double y : {0.3, 10.6, -1500.2}) {
        EXPECT_EQ(perlin_noise_2d(noise.permutation, -1030.25, y), perlin_noise_2d(noise.permutation, -1016.25, y));
        // The same pair with the arguments swapped, so the y axis is held to the mirroring too.
        EXPECT_EQ(perlin_noise_2d(noise.permutation, y, -1030.25), perlin_noise_2d(noise.permutation, y, -1016.25));
    }
}

TEST(PerlinNoise, NonFiniteCoordinatesDoNotCrash) {
    const FractalPerlin noise = new_perlin_noise(1);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(perlin_noise_2d(noise.permutation, std::nan(""), 0.5)));
    EXPECT_TRUE(std::isnan(perlin_noise_2d(noise.permutation, inf, 0.5)));
    EXPECT_TRUE(std::isnan(perlin_noise_2d(noise.permutation, 0.5, -inf)));
    // A double this large has no fractional part and is far beyond any 64-bit integer, yet the
    // result must stay finite.
    EXPECT_TRUE(std::isfinite(perlin_noise_2d(noise.permutation, 1e300, 0.5)));
}

TEST(FractalPerlin, NewNoiseIsASeededPermutationWhateverTheThread) {
    const FractalPerlin reference = new_perlin_noise(31337);
    std::vector<std::uint32_t> sorted = reference.permutation;
    std::sort(sorted.begin(), sorted.end());
    // Sorting to 0, 1, 2, ... shows that each value occurs exactly once; the next check shows that
    // the order was really shuffled.
    EXPECT_EQ(sorted, identity_permutation());
    EXPECT_NE(reference.permutation, identity_permutation());
    EXPECT_NE(new_perlin_noise(31338).permutation, reference.permutation);
    EXPECT_TRUE(reference.octave_table.empty());
    EXPECT_EQ(reference.octaves, 0u);
    EXPECT_EQ(reference.lacunarity, 0.0);
    EXPECT_EQ(reference.persistence, 0.0);
    for (int threads : {1, 2, 8}) {
        // Sized before the parallel loop, so each iteration writes only its own element and the
        // vector never reallocates under another thread.
        std::vector<FractalPerlin> built(8);
        platform::with_threads(threads, [&] {
            platform::parallel_for(0, built.size(), [&](std::size_t i) { built[i] = new_perlin_noise(31337); });
        });
        for (const FractalPerlin& b : built) EXPECT_EQ(b, reference) << threads << " threads";
    }
}

TEST(FractalPerlin, OctaveTableFromTheThreeSettings) {
    struct Case {
        double lacunarity;
        double persistence;
        std::uint64_t octaves;
        std::vector<OctaveEntry> table;
    };
    // Entry i holds lacunarity^i and persistence^i. The all-zero case still starts with {1, 1},
    // because a zero power is 1 even for base 0.
    const std::vector<Case> cases = {
        {2.0, 0.5, 3, {{1, 1}, {2, 0.5}, {4, 0.25}}},
        {0.0, 0.0, 3, {{1, 1}, {0, 0}, {0, 0}}},
        {1.9, 0.5, 0, {}},
        {3.0, 0.1, 1, {{1, 1}}},
        // square-and-multiply: 1.9^5 = 1.9 * (1.9^2)^2
        {1.9, 0.5, 6, {{1, 1}, {1.9, 0.5}, {1.9 * 1.9, 0.25}, {1.9 * (1.9 * 1.9), 0.125},
                       {(1.9 * 1.9) * (1.9 * 1.9), 0.0625}, {1.9 * ((1.9 * 1.9) * (1.9 * 1.9)), 0.03125}}},
    };
    for (const Case& c : cases) {
        FractalPerlin a = new_perlin_noise(1);
        a.set_lacunarity(c.lacunarity);
        a.set_persistence(c.persistence);
        a.set_octaves(c.octaves);
        EXPECT_EQ(a.octave_table, c.table) << c.lacunarity << " " << c.persistence << " " << c.octaves;
        FractalPerlin b = new_perlin_noise(1);
        // Here octaves is set while the other two settings are still 0, so the later setters must
        // bring an existing table up to date.
        b.set_octaves(c.octaves);
        b.set_persistence(c.persistence);
        b.set_lacunarity(c.lacunarity);
        EXPECT_EQ(b.octave_table, a.octave_table) << "setter order does not matter";
    }
    EXPECT_EQ(integer_power(0.0, 0), 1.0);
    EXPECT_EQ(integer_power(0.5, 10), 0.0009765625);
}

TEST(FractalPerlin, SampleSumsScaledOctavesOrTakesTheRawValue) {
    FractalPerlin noise = new_perlin_noise(77);
    const double x = 37.0;
    const double y = 81.0;
    // No octaves: the raw sample at the unscaled point, whatever k.
    EXPECT_EQ(noise.sample_fractal(x + 0.3, y + 0.6, 0.01), perlin_noise_2d(noise.permutation, x + 0.3, y + 0.6));
    // Scaling by k would move this point to (0.37, 0.81), off the lattice, so an exact 0 shows
    // that k is ignored.
    EXPECT_EQ(noise.sample_fractal(x, y, 0.01), 0.0) << "integer point";
    noise.set_lacunarity(2.0);
    noise.set_persistence(0.5);
    noise.set_octaves(3);
    const double k = 1.0 / 60.0;
    double expected = 0.0;
    // Grouped as (k * frequency) * x and added from the first octave on, since the comparison
    // below is for exact equality.
    expected += 1.0 * perlin_noise_2d(noise.permutation, (k * 1.0) * x, (k * 1.0) * y);
    expected += 0.5 * perlin_noise_2d(noise.permutation, (k * 2.0) * x, (k * 2.0) * y);
    expected += 0.25 * perlin_noise_2d(noise.permutation, (k * 4.0) * x, (k * 4.0) * y);
    EXPECT_EQ(noise.sample_fractal(x, y, k), expected);
    // Guards against a sum that matches only because each sample fell on a lattice point.
    EXPECT_NE(expected, 0.0);
}

}  // namespace
}  // namespace corvale
