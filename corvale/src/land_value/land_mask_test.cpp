/*
 * Checks the mask factor against hand-worked values on a plain circle, then the elliptical outline
 * used with poles, then the range and effect of noise warping. The cases start from one circular
 * mask and change single fields, and they pass the diagonal that belongs to their grid size.
 */
#include "corvale/src/land_value/land_mask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvale {
namespace {

// Warping is off here, so the noise object handed to the mask has no effect until a test raises
// warp_strength.
LandMask circle(double radius, double coast_width, double strength) {
    LandMask m;
    m.enabled = true;
    m.strength = strength;
    m.radius = radius;
    m.allow_poles = false;
    m.pole_stretch = 1.0;
    m.coast_width = coast_width;
    m.warp_strength = 0.0;
    m.warp_scale = 400.0;
    return m;
}

TEST(LandMask, HandComputedFactors) {
    // 100 x 100: centre (50, 50), r = 25, diag 100, band 10, inner 15.
    const FractalPerlin noise = new_perlin_noise(1);
    struct Case {
        const char* name;
        LandMask mask;
        std::uint64_t x;
        std::uint64_t y;
        double expected;
    };
    LandMask disabled = circle(0.5, 0.1, 1.0);
    disabled.enabled = false;
    // At (70, 50) the distance is 20, so c = (20 - 15) / 10 = 0.5 and the smooth step is also 0.5.
    // Strength 0.6 takes away 0.5 * 0.6, leaving 0.7. The disabled case uses a corner where the
    // enabled mask gives 0, so a result of 1 can only come from the early return.
    const Case cases[] = {
        {"centre", circle(0.5, 0.1, 1.0), 50, 50, 1.0},
        {"inner edge", circle(0.5, 0.1, 1.0), 65, 50, 1.0},
        {"mid band", circle(0.5, 0.1, 1.0), 70, 50, 0.5},
        {"mid band, vertical", circle(0.5, 0.1, 1.0), 50, 30, 0.5},
        {"at the radius", circle(0.5, 0.1, 1.0), 75, 50, 0.0},
        {"far outside", circle(0.5, 0.1, 1.0), 0, 0, 0.0},
        {"mid band, strength 0.6", circle(0.5, 0.1, 0.6), 70, 50, 0.7},
        {"outside, strength 0.25", circle(0.5, 0.1, 0.25), 99, 99, 0.75},
        {"band capped by the radius", circle(0.05, 0.5, 1.0), 50, 50, 1.0},
        {"disabled", disabled, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(land_mask_factor(c.mask, c.x, c.y, 100, 100, noise, 100.0), c.expected, 1e-12) << c.name;
    }
    // r = 2.5, band = min(50, 2.5) = 2.5, inner 0: half way out c = 0.4.
    EXPECT_NEAR(land_mask_factor(circle(0.05, 0.5, 1.0), 51, 50, 100, 100, noise, 100.0), 1.0 - 0.16 * (3 - 0.8),
                1e-12);
}

TEST(LandMask, PolesStretchVerticallyAndNeverShrink) {
    // 100 x 50: cx 50, cy 25, r 25; sx 25, sy = 25 * max(stretch, 1).
    const FractalPerlin noise = new_perlin_noise(2);
    const double diag = std::sqrt(5000.0);
    // A coast width of 0.01 gives about 0.71 cells, which is raised to 1; divided by sx = 25 the
    // band is 0.04, so full land reaches out to 0.96 of the outline.
    LandMask poles = circle(1.0, 0.01, 1.0);
    poles.allow_poles = true;
    for (double stretch : {0.5, 1.0, 2.0}) {
        poles.pole_stretch = stretch;
        const double sy = 25.0 * std::max(stretch, 1.0);
        // A point at (dx/sx)^2 + (dy/sy)^2 = 1 lies on the outline.
        EXPECT_EQ(land_mask_factor(poles, 75, 25, 100, 50, noise, diag), 0.0) << stretch;
        // The conversion drops the fraction: for sy = 25 the row is 37, at 0.48 of the half-axis.
        // For sy = 50 the row is 50, at 0.5.
        const auto y_in = static_cast<std::uint64_t>(25 + 0.5 * sy);
        EXPECT_EQ(land_mask_factor(poles, 50, y_in, 100, 50, noise, diag), 1.0) << stretch;
    }
    poles.pole_stretch = 0.5;
    // This cell lies at about 0.967 of the outline, inside the narrow band, so the factor reacts
    // to sy. An sy of 12.5 would put it at about 1.28, where the factor is 0.
    const double half = land_mask_factor(poles, 71, 37, 100, 50, noise, diag);
    poles.pole_stretch = 1.0;
    EXPECT_EQ(half, land_mask_factor(poles, 71, 37, 100, 50, noise, diag)) << "stretch below 1 acts as 1";
}

TEST(LandMask, WarpBendsTheOutlineButKeepsTheRange) {
    FractalPerlin noise = new_perlin_noise(3);
    noise.set_lacunarity(1.9);
    noise.set_persistence(0.5);
    noise.set_octaves(6);
    LandMask warped = circle(0.85, 0.09, 1.0);
    warped.warp_strength = 0.4;
    const LandMask round = circle(0.85, 0.09, 1.0);
    int differing = 0;
    // Steps of 3 give 22 positions per axis, 484 samples in all, of which more than 20 must change
    // under the warp.
    for (std::uint64_t y = 0; y < 64; y += 3) {
        for (std::uint64_t x = 0; x < 64; x += 3) {
            const double f = land_mask_factor(warped, x, y, 64, 64, noise, 64.0);
            ASSERT_GE(f, 0.0);
            ASSERT_LE(f, 1.0);
            differing += f != land_mask_factor(round, x, y, 64, 64, noise, 64.0);
        }
    }
    EXPECT_GT(differing, 20);
    // Without warp the outline is an exact circle.
    EXPECT_EQ(land_mask_factor(round, 32 + 20, 32, 64, 64, noise, 64.0),
              land_mask_factor(round, 32, 32 - 20, 64, 64, noise, 64.0));
}

}  // namespace
}  // namespace corvale
