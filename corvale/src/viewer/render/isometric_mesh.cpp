/*
 * Draws a raster of colours and relief as isometric columns. The two render functions build the
 * raster and pass it to isometric_columns, which sizes the image with isometric_layout and draws
 * three quads per cell through fill_quad_rows. There is no depth buffer: later cells paint over
 * earlier ones, so the cell order alone hides what lies behind. The bands share one image but
 * write separate rows, so they need no locking. A raster that fails or an image that is too large
 * comes back as an error.
 */
#include "corvale/src/viewer/render/isometric_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "corvale/src/viewer/render/render_support.hpp"
#include "corvale/src/viewer/render/terrain_mesh.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {

namespace {

// Image rows per drawing task. Each task draws every cell in the back-to-
// front order but only into its own rows, so the result is the sequential
// drawing's.
constexpr std::uint64_t kBandRows = 64;

Rgb shade(Rgb c, float factor) {
    auto channel = [factor](std::uint8_t v) { return channel_byte(static_cast<float>(v) * factor); };
    return Rgb{channel(c[0]), channel(c[1]), channel(c[2])};
}

// fill_quad limited to image rows [row_lo, row_hi).
void fill_quad_rows(RgbaImage& image, const std::array<QuadCorner, 4>& q, Rgb rgb, std::int64_t row_lo,
                    std::int64_t row_hi) {
    double ymin = q[0].y;
    double ymax = q[0].y;
    for (const QuadCorner& c : q) {
        ymin = std::min(ymin, c.y);
        ymax = std::max(ymax, c.y);
    }
    // Only rows between the highest and lowest corner are tried, cut to the caller's range. The
    // caller must keep that range inside the image, because the pixel index below is not checked
    // against the height.
    const std::int64_t first = std::max(platform::saturating_cast<std::int64_t>(std::floor(ymin)), row_lo);
    const std::int64_t last = std::min(platform::saturating_cast<std::int64_t>(std::ceil(ymax)), row_hi);
    const std::int64_t width = image.width;
    const Rgba color{rgb[0], rgb[1], rgb[2], 255};
    for (std::int64_t r = first; r < last; ++r) {
        const double yc = static_cast<double>(r) + 0.5;
        bool crossed = false;
        double xmin = 0.0;
        double xmax = 0.0;
        for (std::size_t e = 0; e < 4; ++e) {
            const QuadCorner& a = q[e];
            const QuadCorner& b = q[(e + 1) % 4];
            // An edge counts when exactly one end is at or above the row's centre line. This skips
            // horizontal edges, so the division below is never by zero, and an outline passing
            // through a corner is counted once there, not twice.
            if ((a.y <= yc) == (b.y <= yc)) continue;
            const double x = a.x + (yc - a.y) / (b.y - a.y) * (b.x - a.x);
            if (!crossed) {
                xmin = xmax = x;
                crossed = true;
            } else {
                // The row is filled between its outermost crossings, which is exact for convex
                // quads such as the three column faces; a notch in a concave one would be filled
                // too.
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
            }
        }
        if (!crossed) continue;
        // Both rounded ends are included, so x from 2 to 6 fills five columns. Faces that meet at
        // an edge overlap there instead of leaving a gap. A span wholly left or right of the image
        // ends with c0 > c1 and draws nothing.
        const std::int64_t c0 = std::max(platform::round_to<std::int64_t>(xmin), std::int64_t{0});
        const std::int64_t c1 = std::min(platform::round_to<std::int64_t>(xmax), width - 1);
        for (std::int64_t c = c0; c <= c1; ++c) {
            store_pixel(image, static_cast<std::size_t>(r) * image.width + static_cast<std::size_t>(c), color);
        }
    }
}

}  // namespace

IsometricLayout isometric_layout(std::uint64_t width, std::uint64_t height, double mesh_height) {
    const double n = static_cast<double>(width) + static_cast<double>(height);
    IsometricLayout l;
    // 4 pixels per step, reduced so that the width stays within 8190, but not below 0.1, and that
    // floor wins over the width limit. For 256 x 256, 8190 / 512 is about 16, so 4 holds. An empty
    // raster divides by zero, gets infinity and also ends at 4.
    l.scale = std::max(std::min(8190.0 / n, 4.0), 0.1);
    l.half = l.scale / 2.0;
    l.side = std::max(0.75 * l.scale, 0.5);
    l.lift = mesh_height * l.half * n;
    l.image_width = platform::saturating_cast<std::uint64_t>(std::ceil(l.scale * n));
    // Reaches from the top of a back column of relief 1, at row 0, to the foot of the front
    // column. For 256 x 256 at mesh height 0.08 the lift is 0.08 * 2 * 512 = 81.92, and 3 + 2 +
    // 81.92 + 2 * 511 = 1108.92 rounds up to 1109.
    l.image_height = platform::saturating_cast<std::uint64_t>(std::ceil(l.side + l.half + l.lift + l.half * (n - 1.0)));
    return l;
}

void fill_quad(RgbaImage& image, const std::array<QuadCorner, 4>& corners, Rgb rgb) {
    fill_quad_rows(image, corners, rgb, 0, image.height);
}

platform::Result<RgbaImage> isometric_columns(std::uint64_t width, std::uint64_t height,
                                              std::span<const std::uint8_t> colors, std::span<const double> relief,
                                              double mesh_height) {
    const IsometricLayout l = isometric_layout(width, height, mesh_height);
    // Must come before the casts to 32 bits, which would silently drop the high bits.
    if (l.image_width > 0xFFFFFFFFull || l.image_height > 0xFFFFFFFFull) {
        return platform::fail(fmt::format("image of {}x{} pixels is too large", l.image_width, l.image_height));
    }
    auto image = new_rgba_image(static_cast<std::uint32_t>(l.image_width), static_cast<std::uint32_t>(l.image_height));
    if (!image) return image;
    RgbaImage& out = *image;
    // Must come before the unsigned `height - 1` and `width - 1` below, which would wrap for an
    // empty raster.
    if (width == 0 || height == 0) return image;
    const double s = l.scale;
    const double half = l.half;
    const double lift = l.lift;
    const std::uint64_t diagonals = width + height - 1;
    // Rounded up so that a partial last band is drawn: 1109 rows make 18 bands, the last with 21
    // rows.
    const std::uint64_t bands = (out.height + kBandRows - 1) / kBandRows;

    platform::parallel_for(0, bands, [&](std::size_t band) {
        const auto row_lo = static_cast<std::int64_t>(band * kBandRows);
        const auto row_hi = std::min<std::int64_t>(row_lo + static_cast<std::int64_t>(kBandRows), out.height);
        for (std::uint64_t d = 0; d < diagonals; ++d) {
            // d is x + y, so the loop walks the diagonals from the back corner forward, and these
            // bounds keep y inside the raster. For 3 x 2 and d = 2, x runs from 1 to 2 and visits
            // (1, 1) and (2, 0).
            const std::uint64_t x_first = d > height - 1 ? d - (height - 1) : 0;
            const std::uint64_t x_last = std::min(width - 1, d);
            for (std::uint64_t x = x_first; x <= x_last; ++x) {
                const std::uint64_t y = d - x;
                const std::uint64_t i = y * width + x;
                const double v = i < relief.size() ? relief[i] : 0.0;
                // The shift by s * height puts the left corner of cell (0, height - 1) at column
                // 0.
                const double cx = s * (static_cast<double>(x) - static_cast<double>(y)) + s * static_cast<double>(height);
                // Relief raises the top face by lift * v, and t lengthens the sides by the same
                // amount, so the foot of a column stays at the same row whatever its relief.
                const double cy = half + lift + half * static_cast<double>(x + y) - lift * v;
                const double t = l.side + lift * v;
                // The column spans cy - half .. cy + half + t.
                if (cy + half + t < static_cast<double>(row_lo) || cy - half >= static_cast<double>(row_hi)) continue;
                Rgb rgb{0, 0, 0};
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::uint64_t b = 4 * i + k;
                    // Cells past the end of the colour list are drawn black.
                    rgb[k] = b < colors.size() ? colors[b] : 0;
                }
                // The sides go first and the top last, so the top keeps the pixels where the
                // rounded faces overlap.
                fill_quad_rows(out, {{{cx - s, cy}, {cx, cy + half}, {cx, cy + half + t}, {cx - s, cy + t}}},
                               shade(rgb, 0.6f), row_lo, row_hi);
                fill_quad_rows(out, {{{cx, cy + half}, {cx + s, cy}, {cx + s, cy + t}, {cx, cy + half + t}}},
                               shade(rgb, 0.8f), row_lo, row_hi);
                fill_quad_rows(out, {{{cx, cy - half}, {cx + s, cy}, {cx, cy + half}, {cx - s, cy}}}, rgb, row_lo,
                               row_hi);
            }
        }
    });
    return image;
}

platform::Result<RgbaImage> render_elevation_mesh(const ElevationField& field, std::span<const float> land_values,
                                                  double mesh_height, float water_level) {
    auto raster = elevation_mesh_raster(field, land_values, water_level);
    if (!raster) return platform::fail(std::move(raster.error()));
    return isometric_columns(raster->width, raster->height, raster->colors, raster->relief, mesh_height);
}

platform::Result<RgbaImage> render_hydrology_mesh(const HydrologyOutput& hydrology,
                                                  std::span<const float> land_values, bool show_rivers,
                                                  double mesh_height, float water_level) {
    auto raster = hydrology_mesh_raster(hydrology, land_values, show_rivers, water_level);
    if (!raster) return platform::fail(std::move(raster.error()));
    return isometric_columns(raster->width, raster->height, raster->colors, raster->relief, mesh_height);
}

}  // namespace corvale::viewer
