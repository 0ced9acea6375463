/*
 * Checks the mountain curve by its fixed ends, its clamping of arguments, a case with a known
 * exact answer, and the shape of the built-in control points.
 */
#include "corvale/src/elevation/elevation_curve.hpp"

#include <gtest/gtest.h>

#include <array>

namespace corvale {
namespace {

using P = std::array<float, 2>;

TEST(ElevationCurve, EndsAreFixedForAnyControlPoints) {
    const struct {
        P p1, p2;
    } cases[] = {
        {{0.35f, 0.12f}, {0.5171483755111694f, 1.0f}},  // the built-in curve
        {{0.0f, 0.0f}, {1.0f, 1.0f}},
        {{0.9f, -0.5f}, {0.1f, 2.0f}},
        {{-3.0f, 0.7f}, {4.0f, 0.2f}},  // x coordinates outside [0, 1] are clamped
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(elevation_curve(0.0f, c.p1, c.p2), 0.0f);
        EXPECT_FLOAT_EQ(elevation_curve(1.0f, c.p1, c.p2), 1.0f);
    }
}

TEST(ElevationCurve, EvenlySpacedControlPointsGiveTheIdentity) {
    // With these points both x(t) and y(t) reduce to t, so the output must equal the input up to
    // the solver's tolerance.
    const P p1{1.0f / 3.0f, 1.0f / 3.0f};
    const P p2{2.0f / 3.0f, 2.0f / 3.0f};
    for (float x = 0.0f; x <= 1.0f; x += 0.03125f) EXPECT_NEAR(elevation_curve(x, p1, p2), x, 2e-6f) << x;
}

TEST(ElevationCurve, ArgumentsOutsideTheUnitRangeAreClamped) {
    const P p1{0.35f, 0.12f};
    const P p2{0.5171483755111694f, 1.0f};
    // Clamping happens before solving, so out-of-range input must match the end exactly, not just
    // nearly.
    EXPECT_EQ(elevation_curve(-2.0f, p1, p2), elevation_curve(0.0f, p1, p2));
    EXPECT_EQ(elevation_curve(7.5f, p1, p2), elevation_curve(1.0f, p1, p2));
}

TEST(ElevationCurve, BuiltInCurveRisesSlowlyThenSteeply) {
    const P p1{0.35f, 0.12f};
    const P p2{0.5171483755111694f, 1.0f};
    float previous = 0.0f;
    // 1/16 is exact in binary, so the sum reaches 1.0 and the end point is tested.
    for (float x = 0.0625f; x <= 1.0f; x += 0.0625f) {
        const float y = elevation_curve(x, p1, p2);
        EXPECT_GT(y, previous) << x;
        previous = y;
    }
    // Low control point first: the curve stays under the diagonal early on.
    EXPECT_LT(elevation_curve(0.25f, p1, p2), 0.25f);
}

}  // namespace
}  // namespace corvale
