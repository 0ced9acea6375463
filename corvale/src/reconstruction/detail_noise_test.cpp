/*
 * Pins the hash, the octave lists, the two lattice noises and the coast fade to known values. The
 * hash is checked first against literal constants; the corner helpers then build lattice values
 * from it, so the noise tests check indexing and blending separately from the hash. Exact equality
 * is used where the expected expression rounds as the code does, and the tolerant comparisons
 * where the two sides may round differently.
 */
#include "corvale/src/reconstruction/detail_noise.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace corvale {
namespace {

// The built-in land value noise at zoom 1, seed 0.
ReconstructionParams builtin_params() {
    ReconstructionParams p;
    p.noise = PerlinNoiseConfig{.lacunarity = 1.9, .persistence = 0.5, .octaves = 10, .scale = 200.0};
    p.seed = 0;
    p.world_scale = 16000.0;
    p.noise_strength = 3.0;
    p.water_level_threshold = 0.5f;
    return p;
}

float corner(std::uint64_t seed, std::uint64_t i, std::uint64_t j) {
    // Uses the same fma and scale as detail_value_noise, which is what allows exact comparison
    // with it.
    return std::fma(2.0f, static_cast<float>(lattice_hash(seed, i, j)) * 0x1p-32f, -1.0f);
}

double corner_2d(std::uint64_t seed, std::int64_t i, std::int64_t j) {
    // A negative index becomes its two's complement value, so -1 hashes as 2^64 - 1, the same node
    // that value_noise_2d reaches.
    const double u = lattice_hash(seed, static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)) / 4294967295.0;
    return (u + u) + (-1.0);
}

TEST(Mix64, IsSplitMix64Output) {
    // The first two SplitMix64 outputs of state 0.
    EXPECT_EQ(mix64(0x9e3779b97f4a7c15ull), 0xe220a8397b1dcdafull);
    // This input is twice the first one modulo 2^64, the generator's second state.
    EXPECT_EQ(mix64(0x3c6ef372fe94f82aull), 0x6e789e6aa1b965f4ull);
    // Zero passes through the shifts, xors and products unchanged, so seed 0 has the value -1 at
    // corner (0, 0).
    EXPECT_EQ(mix64(0), 0u);
    // Both index products vanish at the origin, leaving the seed alone.
    EXPECT_EQ(lattice_hash(5, 0, 0), static_cast<std::uint32_t>(mix64(5)));
    EXPECT_EQ(lattice_hash(5, 2, 3),
              static_cast<std::uint32_t>(mix64(5 ^ (2 * 0x9e3779b97f4a7c15ull) ^ (3 * 0xbf58476d1ce4e5b9ull))));
}

TEST(DetailOctaves, ListsTheOctavesTheGenerationGridCannotCarry) {
    struct Case {
        const char* name;
        std::uint32_t gw, gh, W, H;
        ReconstructionParams params;
        std::vector<DetailOctave> expected;
    };
    ReconstructionParams seeded = builtin_params();
    seeded.seed = 0xabcdef;
    ReconstructionParams fine = builtin_params();  // base 1 cell, halving
    fine.noise = PerlinNoiseConfig{.lacunarity = 2.0, .persistence = 0.25, .octaves = 3, .scale = 1.0};
    fine.world_scale = 1000.0;
    ReconstructionParams no_octaves = builtin_params();
    no_octaves.noise.octaves = 0;
    ReconstructionParams nan_scale = builtin_params();
    // Each wavelength becomes NaN, and a NaN never compares below the limit, so the list is empty
    // and not a run of period-2 octaves.
    nan_scale.noise.scale = std::numeric_limits<double>::quiet_NaN();
    // In the first row the limit is 26.7 cells. Octave 7 has 3200 / 1.9^7 = 35.8 and is carried;
    // octaves 8 and 9 have 18.8 and 9.9, hence periods 19 and 10 and amplitudes 0.5^8 and 0.5^9.
    // Their seeds are 8 and 9 times 0x9e3779b9, xored with the world seed. For 400 to 1000 the
    // limit is 2 / 0.4 = 5 cells, below even octave 9.
    const std::vector<Case> cases{
        {"1200 for 16000",
         1200, 1200, 16000, 16000, builtin_params(),
         {{0x4F1BBCDC8ull, 19, 0.00390625f}, {0x58FF34781ull, 10, 0.001953125f}}},
        {"seed is mixed in", 1200, 1200, 16000, 16000, seeded,
         {{0xabcdefull ^ 0x4F1BBCDC8ull, 19, 0.00390625f}, {0xabcdefull ^ 0x58FF34781ull, 10, 0.001953125f}}},
        {"400 for 1000 carries every octave", 400, 400, 1000, 1000, builtin_params(), {}},
        {"equal sizes with the built-in noise", 256, 256, 256, 256, builtin_params(), {}},
        // e = 2: wavelengths 1, 0.5 and 0.25 are all below it; periods at least 2.
        {"equal sizes with fine octaves", 64, 64, 64, 64, fine,
         {{0, 2, 1.0f}, {0x9e3779b9ull, 2, 0.25f}, {2 * 0x9e3779b9ull, 2, 0.0625f}}},
        {"no octaves", 10, 10, 1000, 1000, no_octaves, {}},
        {"NaN wavelength", 10, 10, 1000, 1000, nan_scale, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail_octaves(c.gw, c.gh, c.W, c.H, c.params), c.expected);
    }
}

TEST(DetailOctaves, PeriodIsTheRoundedWavelengthAtLeastTwo) {
    // With world_scale 1000 the wavelength equals the scale. The 2.5 row tells rounding half up
    // from rounding half to even, which would give 2; 1.2 and 0 are raised to the minimum.
    const std::vector<std::pair<double, std::uint64_t>> cases{{2.4, 2}, {2.5, 3}, {1.2, 2}, {0.0, 2}, {37.5, 38}};
    for (const auto& [wavelength, period] : cases) {
        ReconstructionParams p = builtin_params();
        p.noise = PerlinNoiseConfig{.lacunarity = 2.0, .persistence = 0.5, .octaves = 1, .scale = wavelength};
        p.world_scale = 1000.0;
        // One source cell for a 1000-cell target: every wavelength is too fine.
        const auto list = detail_octaves(1, 1, 1000, 1000, p);
        // Stops here on a wrong size, since the next checks read list[0].
        ASSERT_EQ(list.size(), 1u) << wavelength;
        EXPECT_EQ(list[0].period, period) << wavelength;
        EXPECT_EQ(list[0].amplitude, 1.0f);
    }
}

TEST(DetailValueNoise, IsTheCornerValueOnLatticePoints) {
    const std::uint64_t seed = 0x1234;
    // On a lattice point both fractions are 0, so the blend returns its first corner with no
    // rounding.
    for (const std::uint64_t period : {2ull, 7ull, 19ull}) {
        SCOPED_TRACE(period);
        EXPECT_EQ(detail_value_noise(seed, period, 0, 0), corner(seed, 0, 0));
        EXPECT_EQ(detail_value_noise(seed, period, static_cast<std::uint32_t>(period), 0), corner(seed, 1, 0));
        EXPECT_EQ(detail_value_noise(seed, period, 0, static_cast<std::uint32_t>(3 * period)), corner(seed, 0, 3));
        EXPECT_EQ(detail_value_noise(DetailOctave{seed, period, 1.0f}, static_cast<std::uint32_t>(2 * period),
                                     static_cast<std::uint32_t>(period)),
                  corner(seed, 2, 1));
    }
}

TEST(DetailValueNoise, InterpolatesSmoothlyBetweenCorners) {
    const std::uint64_t seed = 77;
    const std::uint64_t period = 4;
    // Column 2 of 4: t = 0.5, s = 0.5; on a lattice row only x interpolates.
    const float a = corner(seed, 0, 0);
    const float b = corner(seed, 1, 0);
    // The weight is t * t * (3 - 2t): 0.25 * 2 = 0.5 here and 0.0625 * 2.5 = 0.15625 at column 1.
    // Both are exact in binary, so equality can be demanded.
    EXPECT_EQ(detail_value_noise(seed, period, 2, 0), a + 0.5f * (b - a));
    // Column 1 of 4: t = 0.25, s = 0.15625.
    EXPECT_EQ(detail_value_noise(seed, period, 1, 0), a + 0.15625f * (b - a));
    // Start outside the noise range so that the first sample replaces both.
    float lo = 2.0f;
    float hi = -2.0f;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const float v = detail_value_noise(seed, period, x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // Both signs must occur, which a noise left in 0..1 would fail.
    EXPECT_LT(lo, 0.0f);
    EXPECT_GT(hi, 0.0f);
    // Far columns use the 64-bit lattice without wrapping into row 0.
    EXPECT_EQ(detail_value_noise(seed, 2, 4294967294u, 0), corner(seed, 2147483647u, 0));
}

TEST(ValueNoise2d, CornersHalfwayPointsAndNegativeCoordinates) {
    const std::uint64_t seed = 42;
    EXPECT_EQ(value_noise_2d(seed, 0.0, 0.0), corner_2d(seed, 0, 0));
    EXPECT_EQ(value_noise_2d(seed, 3.0, -2.0), corner_2d(seed, 3, -2));
    // The blend and the plain mean may differ in the last bits, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(value_noise_2d(seed, 0.5, 0.0), (corner_2d(seed, 0, 0) + corner_2d(seed, 1, 0)) / 2.0);
    // -0.5 lies between the corners -1 and 0.
    EXPECT_DOUBLE_EQ(value_noise_2d(seed, -0.5, 0.0), (corner_2d(seed, -1, 0) + corner_2d(seed, 0, 0)) / 2.0);
    EXPECT_DOUBLE_EQ(value_noise_2d(seed, 0.0, -0.5), (corner_2d(seed, 0, -1) + corner_2d(seed, 0, 0)) / 2.0);
    // The uneven steps give many different fractions on both sides of zero, not just lattice
    // points.
    for (double x = -3.0; x < 3.0; x += 0.37) {
        for (double y = -3.0; y < 3.0; y += 0.41) {
            const double v = value_noise_2d(seed, x, y);
            ASSERT_GE(v, -1.0);
            ASSERT_LE(v, 1.0);
        }
    }
    // Coordinates beyond the i64 range saturate instead of wrapping.
    EXPECT_EQ(value_noise_2d(seed, 1e30, 0.0),
              corner_2d(seed, std::numeric_limits<std::int64_t>::max(), 0));
}

TEST(DetailFade, IsFullAtTheWaterLevelAndGoneBeyondPointThree) {
    const float T = 0.5f;
    EXPECT_EQ(detail_fade(T, T), 1.0f);
    EXPECT_EQ(detail_fade(T + 0.3f, T), 0.0f);
    EXPECT_EQ(detail_fade(T - 0.31f, T), 0.0f);
    EXPECT_EQ(detail_fade(5.0f, T), 0.0f);
    // At half the fade distance u is 0.5, and smoothstep(0.5) is 0.5; the tolerance is for 0.65 -
    // 0.5 not being exactly 0.15 in float.
    EXPECT_NEAR(detail_fade(T + 0.15f, T), 0.5f, 1e-6f);
    // Only the absolute distance counts, so land and water fade alike.
    EXPECT_FLOAT_EQ(detail_fade(T + 0.1f, T), detail_fade(T - 0.1f, T));
}

}  // namespace
}  // namespace corvale
