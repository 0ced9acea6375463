/*
 * Computes a temperature in 0..1 for each cell from its row, optional noise and its eroded
 * elevation. A sequential pass first finds the elevation bounds, then rows are filled in parallel.
 * The workers share only read-only inputs and write separate rows, so the split into chunks does
 * not affect the result.
 */
#include "corvale/src/temperature/temperature.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "corvale/src/noise/perlin.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Keeps the warp noise independent of the other noises of the same seed.
constexpr std::uint64_t kWarpSeedSalt = 0x7e3fa1c25d489b06ull;
// Smallest elevation range, so a flat world divides by something.
constexpr float kMinElevationRange = 0x1p-23f;
constexpr std::size_t kRowGrain = 8;

}  // namespace

platform::Result<TemperatureField> run_temperature(TemperatureInput input) {
    // Checked even when the warp strength is zero and the octaves would go unused.
    if (input.settings.latitude_warp_octaves > kMaxLatitudeWarpOctaves) {
        return platform::fail("latitude warp octaves must be at most 16");
    }
    TemperatureField out;
    // The sizes must be copied before the hydrology output is reset below.
    out.width = input.hydrology.width;
    out.height = input.hydrology.height;
    // Only the eroded elevation is read; the rest goes now.
    platform::Raster<float> elevation = std::move(input.hydrology.elevation);
    input.hydrology = HydrologyOutput{};

    const std::size_t width = out.width;
    const std::size_t height = out.height;
    const std::size_t cells = width * height;
    // An empty grid succeeds with its sizes kept, and the division by height is never reached.
    if (cells == 0) return out;
    if (elevation.size() < cells) platform::fatal("temperature input elevation is smaller than the grid");

    const TemperatureSettings& s = input.settings;
    // Ordering the two settings here lets them be given either way round; range is never negative.
    const float hi = platform::nan_max(s.climate_minimum, s.climate_maximum);
    const float lo = platform::nan_min(s.climate_minimum, s.climate_maximum);
    const float range = hi - lo;

    // Bounds over the whole raster, land and sea alike; a fixed sequential
    // order keeps the result of signed zeros independent of threads.
    float e_min = std::numeric_limits<float>::infinity();
    float e_max = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < cells; ++i) {
        e_min = platform::nan_min(e_min, elevation[i]);
        e_max = platform::nan_max(e_max, elevation[i]);
    }
    const float e_range = platform::nan_max(e_max - e_min, kMinElevationRange);

    // A zero, negative or NaN strength turns the warp off, and the noise is then never sampled.
    const bool warped = s.latitude_warp_strength > 0.0f;
    FractalPerlin noise;
    double k = 0.0;
    if (warped) {
        noise = new_perlin_noise(input.context.seed ^ kWarpSeedSalt);
        noise.set_octaves(s.latitude_warp_octaves);
        noise.set_lacunarity(2.0);
        noise.set_persistence(0.5);
        // The lower bound of 1 avoids division by zero and keeps k at most 1.
        k = 1.0 / platform::nan_max(s.latitude_warp_scale * world_span(input.context), 1.0);
    }

    out.temperature.resize(cells);
    float* temperature = out.temperature.data();
    const float* elev = elevation.data();
    const float h = static_cast<float>(out.height);
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            // Taken at the row's centre: four rows give -0.375, -0.125, 0.125 and 0.375.
            const float lat = (static_cast<float>(y) + 0.5f) / h - 0.5f;
            const std::size_t row = y * width;
            for (std::size_t x = 0; x < width; ++x) {
                float warp = 0.0f;
                if (warped) {
                    const auto n = static_cast<float>(
                        noise.sample_fractal(static_cast<double>(x), static_cast<double>(y), k));
                    warp = s.latitude_warp_strength * n;
                }
                const float n = std::clamp((elev[row + x] - e_min) / e_range, 0.0f, 1.0f);
                // With hi 1, lo 0 and no warp, latitude 0.125 gives 0.75; n = 0.5 at strength 0.2
                // lowers it to 0.65.
                const float t = (hi - (2.0f * std::fabs(lat + warp)) * range) - n * s.elevation_strength;
                // Needed because warp can push the latitude past 0.5 and elevation can cool below
                // 0.
                temperature[row + x] = std::clamp(t, 0.0f, 1.0f);
            }
        }
    });
    return out;
}

}  // namespace corvale
