/*
 * Finds the Bezier parameter whose x matches the clamped input, then evaluates the curve's y at
 * that parameter.
 */
#include "corvale/src/elevation/elevation_curve.hpp"

#include <cmath>

namespace corvale {

namespace {

float clamp_unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

float elevation_curve(float x, std::array<float, 2> p1, std::array<float, 2> p2) {
    // Keeping both x coordinates in [0, 1] makes x(t) non-decreasing, so the curve never doubles
    // back. The y coordinates stay free.
    const float x1 = clamp_unit(p1[0]);
    const float x2 = clamp_unit(p2[0]);
    const float u = clamp_unit(x);
    // Newton's method on the curve's x(t) = u, started at t = u.
    float t = u;
    for (int iteration = 0; iteration < 8; ++iteration) {
        const float s = 1.0f - t;
        const float bx = 3.0f * s * s * t * x1 + 3.0f * s * t * t * x2 + t * t * t;
        const float f = bx - u;
        if (std::fabs(f) < 1e-5f) break;
        const float slope = 3.0f * s * s * x1 + 6.0f * s * t * (x2 - x1) + 3.0f * t * t * (1.0f - x2);
        // Dividing by a near-zero slope could throw t to an end of its range, so the current
        // estimate is kept.
        if (std::fabs(slope) < 1e-6f) break;
        t = clamp_unit(t - f / slope);
    }
    const float s = 1.0f - t;
    return (p1[1] * 3.0f * t * s * s + p2[1] * 3.0f * t * t * s) + t * t * t;
}

}  // namespace corvale
