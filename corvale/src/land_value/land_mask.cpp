/*
 * Turns a cell's position into a multiplier for its land value. The offset from the grid centre,
 * bent by noise when warping is on, becomes a distance, then a position across the coastal band,
 * then a factor eased by strength. Without poles the distance is in cells against a circle; with
 * poles it is in half-axes of an ellipse, and the band is scaled to match. Nothing is kept between
 * calls.
 */
#include "corvale/src/land_value/land_mask.hpp"

#include <cmath>

#include "platform/numeric.hpp"

namespace corvale {

namespace {

double clamp_unit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

double land_mask_factor(const LandMask& mask, std::uint64_t x, std::uint64_t y, std::uint64_t width,
                        std::uint64_t height, const FractalPerlin& noise, double diag) {
    using platform::nan_max;
    using platform::nan_min;
    if (!mask.enabled) return 1.0;
    const double fx = static_cast<double>(x);
    const double fy = static_cast<double>(y);
    const double cx = static_cast<double>(width) * 0.5;
    const double cy = static_cast<double>(height) * 0.5;
    const double r = nan_min(cx, cy) * mask.radius;

    double wx = 0.0;
    double wy = 0.0;
    if (!(mask.warp_strength <= 0.0)) {
        const double a = r * mask.warp_strength;
        const double k = 1.0 / nan_max(diag * mask.warp_scale / 1000.0, 1.0);
        wx = a * noise.sample_fractal(fx, fy, k);
        // The shift by 4096 makes the two axes read different noise; equal offsets would only
        // slide points along the diagonal.
        wy = a * noise.sample_fractal(fx + 4096.0, fy + 4096.0, k);
    }
    const double dx = fx - cx + wx;
    const double dy = fy - cy + wy;

    double dist;
    double band;
    double inner;
    if (!mask.allow_poles) {
        dist = std::sqrt(dx * dx + dy * dy);
        // Both floors are 1, so the band is at least one cell wide and the division below cannot
        // meet a zero.
        band = nan_min(nan_max(diag * mask.coast_width, 1.0), nan_max(r, 1.0));
        inner = nan_max(r - band, 0.0);
    } else {
        const double sx = nan_max(r, 1.0);
        const double sy = nan_max(cy * nan_max(mask.pole_stretch, 1.0), 1.0);
        const double ex = dx / sx;
        const double ey = dy / sy;
        dist = std::sqrt(ex * ex + ey * ey);
        band = nan_min(nan_max(diag * mask.coast_width, 1.0) / sx, 1.0);
        inner = nan_max(1.0 - band, 0.0);
    }
    // A quarter of the way through the band c is 0.25 and smooth is 0.15625; strength 0.5 then
    // gives 0.921875.
    const double c = dist <= inner ? 0.0 : clamp_unit((dist - inner) / band);
    const double smooth = c * c * (3.0 - 2.0 * c);
    const double inside = 1.0 - smooth;
    return nan_max(1.0 - (1.0 - inside) * mask.strength, 0.0);
}

}  // namespace corvale
