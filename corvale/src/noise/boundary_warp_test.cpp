/*
 * Checks how a boundary warp is built, what it displaces and how well it is undone. Each test goes
 * through new_boundary_warp with settings from warp_settings, which fixes lacunarity and
 * persistence and leaves strength, scale and octaves to the caller. Offsets are compared exactly
 * with direct noise samples, while the inverse is iterative and gets a tolerance.
 */
#include "corvale/src/noise/boundary_warp.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "corvale/src/settings/world_settings.hpp"

namespace corvale {
namespace {

TectonicPlatesSettings warp_settings(double strength, double scale, std::uint64_t octaves) {
    TectonicPlatesSettings s;
    s.boundary_warp_strength = strength;
    s.boundary_warp_scale = scale;
    s.boundary_warp_octaves = octaves;
    s.boundary_warp_lacunarity = 2.0;
    s.boundary_warp_persistence = 0.5;
    return s;
}

TEST(BoundaryWarp, BuiltFromTheSettingsAndTheSpan) {
    struct Case {
        double span;
        double strength;
        double scale;
        double want_scale;
        double want_strength;
    };
    const Case cases[] = {
        {1200.0, 0.04, 0.15, 180.0, 48.0},
        {1200.0, 0.0, 0.15, 180.0, 0.0},
        {10.0, 0.04, 0.01, 1.0, 0.4},      // tiny wavelength held at one cell
        {0.0, 0.04, 0.15, 1.0, 0.0},       // zero span
        {1200.0, 0.04, std::nan(""), 1.0, 48.0},
    };
    // For the first case 1200 * 0.15 = 180 and 1200 * 0.04 = 48. With a span of 10 the scale
    // product is 0.1 and is raised to 1, while the strength of 0.4 has no such floor.
    for (const Case& c : cases) {
        auto warp = new_boundary_warp(5, warp_settings(c.strength, c.scale, 3), c.span);
        ASSERT_TRUE(warp.has_value());
        EXPECT_EQ(warp->warp_scale, c.want_scale) << c.span << " " << c.scale;
        EXPECT_EQ(warp->warp_strength, c.want_strength);
        // The permutation depends on the seed alone, so configuring the octaves must leave it
        // untouched.
        EXPECT_EQ(warp->warp_noise.permutation, new_perlin_noise(5).permutation);
        EXPECT_EQ(warp->warp_noise.octave_table.size(), 3u);
    }
}

TEST(BoundaryWarp, OctaveCountIsBounded) {
    struct Case {
        std::uint64_t octaves;
        bool ok;
    };
    // Zero octaves is a valid setting, and ~0ull is the largest 64-bit count.
    for (const Case c : {Case{0, true}, Case{16, true}, Case{17, false}, Case{~0ull, false}}) {
        auto warp = new_boundary_warp(1, warp_settings(0.04, 0.15, c.octaves), 1200.0);
        EXPECT_EQ(warp.has_value(), c.ok) << c.octaves;
        if (!c.ok) {
            EXPECT_EQ(warp.error().outermost(), "boundary warp octaves must be at most 16");
        }
    }
}

TEST(BoundaryWarp, OffsetSamplesTheSecondAxisShiftedBy4096) {
    auto warp = new_boundary_warp(11, warp_settings(0.04, 0.15, 3), 1200.0);
    ASSERT_TRUE(warp.has_value());
    const double k = 1.0 / warp->warp_scale;
    for (auto [x, y] : {std::pair{10.0, 20.0}, std::pair{333.0, 71.0}, std::pair{0.0, 0.0}}) {
        const auto [dx, dy] = warp->boundary_warp_offset(x, y);
        // 48 is the strength, 1200 * 0.04.
        EXPECT_EQ(dx, 48.0 * warp->warp_noise.sample_fractal(x, y, k));
        EXPECT_EQ(dy, 48.0 * warp->warp_noise.sample_fractal(x + 4096.0, y + 4096.0, k));
    }
    // At (0, 0) the first sample falls on a lattice point and is 0, so equality there proves
    // little. This point shows that both axes really move.
    const auto [dx, dy] = warp->boundary_warp_offset(333.0, 71.0);
    EXPECT_NE(dx, 0.0);
    EXPECT_NE(dy, 0.0);
}

TEST(BoundaryWarp, NoDisplacementCases) {
    // Strength 0 or below: nothing moves. Zero octaves: the raw noise at
    // integer cells is 0, so cells stay put (but fractional points move).
    for (double strength : {0.0, -0.5}) {
        auto warp = new_boundary_warp(3, warp_settings(strength, 0.15, 3), 1200.0);
        ASSERT_TRUE(warp.has_value());
        EXPECT_EQ(warp->boundary_warp_offset(12.5, 7.25), (std::pair{0.0, 0.0}));
    }
    auto flat = new_boundary_warp(3, warp_settings(0.04, 0.15, 0), 1200.0);
    ASSERT_TRUE(flat.has_value());
    for (double x : {0.0, 5.0, 511.0}) EXPECT_EQ(flat->boundary_warp_offset(x, 17.0), (std::pair{0.0, 0.0}));
    // Both coordinates are fractional, and with zero octaves the point is not scaled, so the
    // sample falls between lattice points.
    EXPECT_NE(flat->boundary_warp_offset(5.5, 17.25).first, 0.0);
}

TEST(BoundaryWarp, UnwarpInvertsAGentleWarp) {
    // A displacement of 10 cells over features of 200 changes the offset by only a fraction of a
    // cell per cell, so each fixed-point pass shrinks the error enough to meet the tolerance
    // below.
    auto warp = new_boundary_warp(21, warp_settings(0.01, 0.2, 3), 1000.0);  // strength 10, scale 200
    ASSERT_TRUE(warp.has_value());
    for (auto [px, py] : {std::pair{100.0, 200.0}, std::pair{0.0, 999.0}, std::pair{512.0, 512.0}}) {
        const auto [dx, dy] = warp->boundary_warp_offset(px, py);
        const auto [ux, uy] = warp->unwarp_point(px + dx, py + dy);
        EXPECT_NEAR(ux, px, 1e-6);
        EXPECT_NEAR(uy, py, 1e-6);
    }
    auto none = new_boundary_warp(21, warp_settings(0.0, 0.2, 3), 1000.0);
    // With strength 0 the offset is exactly zero, so the point must come back unchanged to the
    // bit.
    EXPECT_EQ(none->unwarp_point(3.5, 4.5), (std::pair{3.5, 4.5}));
}

}  // namespace
}  // namespace corvale
