/*
 * Computes RGBA pixels on the CPU for the two previews and the sizes they are shown at, with no
 * ImGui or texture calls. The land mask is sampled on a reduced grid, while the drainage image has
 * one pixel per cell and is only scaled when drawn.
 */
#include "corvale/src/viewer/controls/section_previews.hpp"

#include <algorithm>
#include <cmath>

#include "corvale/src/land_value/land_mask.hpp"
#include "corvale/src/noise/perlin.hpp"
#include "platform/numeric.hpp"

namespace corvale::viewer {

namespace {

constexpr double kLandMaskPreviewSide = 128.0;

// Clamping comes first because converting an out-of-range double to a byte is undefined. The
// conversion drops the fraction.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// `i` counts pixels, not bytes: pixel 2 fills bytes 8 to 11. Alpha is always opaque.
void put(std::vector<std::uint8_t>& rgba, std::size_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    rgba[4 * i + 0] = r;
    rgba[4 * i + 1] = g;
    rgba[4 * i + 2] = b;
    rgba[4 * i + 3] = 255;
}

}  // namespace

std::array<std::uint32_t, 2> land_mask_preview_size(std::uint32_t world_width, std::uint32_t world_height) {
    const double w = std::max<std::uint32_t>(world_width, 1);
    const double h = std::max<std::uint32_t>(world_height, 1);
    // A 1000 x 250 world gives s = 0.128 and so 128 x 32. A 100000 x 10 world would round its
    // height to 0, which the lambda raises to 1.
    const double s = std::min(kLandMaskPreviewSide / std::max(w, h), 1.0);
    const auto side = [&](double v) { return std::max<std::uint32_t>(platform::round_to<std::uint32_t>(s * v), 1); };
    return {side(w), side(h)};
}

PreviewImage land_mask_preview(const LandValueSettings& settings, std::uint64_t seed, std::uint32_t world_width,
                               std::uint32_t world_height) {
    const std::uint64_t w = std::max<std::uint32_t>(world_width, 1);
    const std::uint64_t h = std::max<std::uint32_t>(world_height, 1);
    const auto [pw, ph] = land_mask_preview_size(world_width, world_height);
    FractalPerlin noise = new_perlin_noise(seed);
    noise.set_lacunarity(settings.noise.lacunarity);
    noise.set_persistence(settings.noise.persistence);
    noise.set_octaves(settings.noise.octaves);
    // The square root of the area, not the diagonal: 500 for a 1000 x 250 world.
    const double diag = std::sqrt(static_cast<double>(w) * static_cast<double>(h));

    PreviewImage image{pw, ph, std::vector<std::uint8_t>(std::size_t{pw} * ph * 4)};
    for (std::uint32_t j = 0; j < ph; ++j) {
        // Samples at the pixel's centre. With 1000 cells over 128 pixels, the first pixel reads
        // cell 3 and the last cell 996, so the index stays below the world size.
        const auto y = static_cast<std::uint64_t>(std::floor((j + 0.5) * static_cast<double>(h) / ph));
        for (std::uint32_t i = 0; i < pw; ++i) {
            const auto x = static_cast<std::uint64_t>(std::floor((i + 0.5) * static_cast<double>(w) / pw));
            double a = land_mask_factor(settings.land_mask, x, y, w, h, noise, diag);
            // std::clamp would let NaN through to the byte conversion, so NaN is drawn as water.
            a = std::isnan(a) ? 0.0 : std::clamp(a, 0.0, 1.0);
            put(image.rgba, std::size_t{j} * pw + i, channel(40.0 + 130.0 * a), channel(80.0 + 110.0 * a),
                channel(200.0 - 80.0 * a));
        }
    }
    return image;
}

PreviewImage drainage_network_preview(const LandValueField& land, const HydrologyOutput& hydrology,
                                      float water_level_threshold) {
    const std::size_t n = std::size_t{hydrology.width} * hydrology.height;
    PreviewImage image{hydrology.width, hydrology.height, std::vector<std::uint8_t>(n * 4)};
    // Limits the loop to the shortest hydrology raster. Pixels past it keep their zero bytes and
    // are transparent.
    const std::size_t cells = std::min({n, hydrology.lake_depth.size(), hydrology.river_mask.size()});
    for (std::size_t i = 0; i < cells; ++i) {
        // Cells without a land value count as 0, so they are compared with the threshold like the
        // others.
        const float value = i < land.cell_values.size() ? land.cell_values[i] : 0.0f;
        if (hydrology.lake_depth[i] > 0.0f) {
            put(image.rgba, i, 40, 140, 255);
        } else if (hydrology.river_mask[i] != 0) {
            put(image.rgba, i, 255, 255, 255);
        } else if (value >= water_level_threshold) {
            put(image.rgba, i, 40, 40, 40);
        } else {
            put(image.rgba, i, 15, 15, 25);
        }
    }
    return image;
}

std::array<float, 2> fit_preview(std::uint32_t width, std::uint32_t height, float limit) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The 1.0 prevents enlarging, and the inner maxima avoid dividing by zero. With limit 320,
    // 1200 x 600 gets the factor 320 / 1200 and becomes 320 x 160.
    const float s = std::min({1.0f, limit / std::max(w, 1.0f), limit / std::max(h, 1.0f)});
    return {w * s, h * s};
}

}  // namespace corvale::viewer
