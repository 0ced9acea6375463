/*
 * Turns a land value field into terrain heights. Plate motion vectors are drawn first, boundaries
 * are classified from them, and the active ones produce an uplift raster; separately, a distance
 * transform measures how far cells lie from water. Both rasters must be finished before the height
 * pass, which combines them with two noises on land and takes water depth from the gap below the
 * threshold. Rows of that pass run in parallel, each writing only its own cells.
 */
#include "corvale/src/elevation/elevation.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "corvale/src/elevation/elevation_curve.hpp"
#include "corvale/src/elevation/plate_boundaries.hpp"
#include "corvale/src/elevation/uplift.hpp"
#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/raster/distance_transform.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Separate constants keep the rolling and ridge noises on different seeds derived from the same
// world seed.
constexpr std::uint64_t kRollingSeedMix = 0xa17e4b3d91c2705fULL;
constexpr std::uint64_t kRidgeSeedMix = 0x5f3dc11a88e247b9ULL;

float clamp_unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Expects a in [0, 1]. The curve is flat at both ends and maps 0.25 to 0.15625, 0.5 to 0.5 and 1
// to 1.
float smooth(float a) { return a * a * (3.0f - 2.0f * a); }

FractalPerlin relief_noise(std::uint64_t seed, double lacunarity, double persistence, std::uint64_t octaves) {
    FractalPerlin noise = new_perlin_noise(seed);
    noise.set_lacunarity(lacunarity);
    noise.set_persistence(persistence);
    noise.set_octaves(octaves);
    return noise;
}

}  // namespace

ElevationReaches elevation_reaches(const ElevationSettings& settings, double world_span) {
    const float s = static_cast<float>(world_span);
    ElevationReaches r;
    // A span of 1000 with a radius of 0.0005 gives 0.5, raised to 1. The same floor on
    // plains_reach matters because the height pass divides by it.
    r.reach = platform::nan_max(s * settings.falloff_radius, 1.0f);
    r.margin = platform::saturating_cast<std::int64_t>(std::ceil(r.reach));
    r.plains_reach = platform::nan_max(s * settings.plains_smoothing_radius, 1.0f);
    r.coast_start = s * settings.mountain_coast_start;
    r.coast_full = s * settings.mountain_coast_full;
    return r;
}

platform::Result<ElevationField> run_elevation(LandValueField land, const ElevationSettings& settings,
                                               const StageContext& context) {
    if (!std::isfinite(settings.plate_vectors_max_speed) || settings.plate_vectors_max_speed < 0.0f) {
        return platform::fail("plate vectors max speed must be finite and non-negative");
    }
    const std::uint32_t width = land.width;
    const std::uint32_t height = land.height;
    // Widening before the multiplication matters: 65536 x 65536 would wrap to 0 in 32 bits.
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // The loops below index these rasters up to cells without further checks, so a mismatch must
    // stop here.
    if (land.plate_ids.size() != cells || land.cell_values.size() != cells) {
        platform::fatal("land value field rasters do not match its grid size");
    }
    const std::size_t plate_count = land.plate_centroids.size();
    if (land.continental.size() != plate_count) platform::fatal("continental flags do not match the plate count");

    const float threshold = context.water_level_threshold;
    const double span = world_span(context);
    const ElevationReaches reaches = elevation_reaches(settings, span);
    // The box margin never needs to exceed the grid.
    const std::int64_t margin =
        std::min(reaches.margin, static_cast<std::int64_t>(std::max(width, height)) + 1);
    const float plains_reach = reaches.plains_reach;
    const float coast_start = reaches.coast_start;
    const float coast_full = reaches.coast_full;

    // Plates and their boundaries.
    std::vector<PlateVector> plate_vectors =
        draw_plate_vectors(context.seed, plate_count, settings.plate_vectors_max_speed);
    std::vector<PlateBoundary> boundaries = classify_plate_boundaries(
        land.diagram, land.plate_ids, width, plate_vectors, settings.boundary_divergence_threshold);
    const std::vector<ActiveBoundary> active =
        active_boundaries(boundaries, land.plate_ids, width, land.continental);
    const BoundaryCellsByPair pair_cells = boundary_cells_by_pair(land.plate_ids, width, height, plate_count);
    const platform::Raster<float> uplift = compute_uplift(
        active, pair_cells, width, height, UpliftParams{settings.elapsed_time_factor, reaches.reach, margin});

    // Distance of every cell to the nearest water cell.
    const std::span<const float> values(land.cell_values);
    platform::Raster<float> coast_distance(cells);
    // Water is seeded with 0 and land with the unreached marker for the in-place transform. A NaN
    // value counts as water both here and in the height pass, since both test threshold <= value.
    platform::parallel_chunks(0, cells, 1 << 16, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) coast_distance[i] = threshold <= values[i] ? kDistanceUnreached : 0.0f;
    });
    distance_transform(coast_distance, width, height);

    const FractalPerlin rolling = relief_noise(context.seed ^ kRollingSeedMix, 2.0, 0.52, 7);
    const FractalPerlin ridge = relief_noise(context.seed ^ kRidgeSeedMix, 2.0, 0.5, 6);
    const double rolling_k = 1.0 / (span * 0.2);
    const double ridge_k = 1.0 / (span * 0.035);

    // Heights: every cell on its own, so rows run in parallel.
    platform::Raster<float> elevation(cells);
    // Can be zero when both coast settings are equal. The loop tests for that before dividing,
    // because 0 / 0 would give a NaN that clamp_unit lets through.
    const float coast_span = coast_full - coast_start;
    const float plain_rise = settings.plain_height - settings.beach_height;
    platform::parallel_for(0, height, [&](std::size_t y) {
        const std::size_t row = y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = row + x;
            const float v = values[i];
            if (!(threshold <= v)) {
                // With threshold 0.5, value 0.3 and ocean depth 2, the height is -0.0001 - 0.2 * 2
                // = -0.4001. The small offset separates water just under the threshold from height
                // zero.
                elevation[i] = -0.0001f - platform::nan_max(threshold - v, 0.0f) * settings.ocean_depth;
                continue;
            }
            const float d = coast_distance[i];
            const double n1 = rolling.sample_fractal(static_cast<double>(x), static_cast<double>(y), rolling_k);
            const double n2 = ridge.sample_fractal(static_cast<double>(x), static_cast<double>(y), ridge_k);
            const float plains = smooth(clamp_unit(d / plains_reach));
            // A coast ramp of zero width is a step: none up to its start, full beyond.
            const float ramp_in = coast_span == 0.0f ? (d > coast_start ? 1.0f : 0.0f)
                                                     : clamp_unit((d - coast_start) / coast_span);
            const float coast = smooth(ramp_in);
            // tanh squeezes uplift into 0 to 1, the curve's input range: an uplift of 2 gives
            // tanh(1), about 0.76.
            const float lift = std::tanh(platform::nan_max(uplift[i], 0.0f) * 0.5f);
            const float mountain =
                elevation_curve(lift, settings.curve_p1, settings.curve_p2) * settings.mountain_height * coast;
            // Near the shore plains tends to 0, leaving beach height; at 1 the base is plain
            // height. Ridge noise is multiplied by mountain, so cells without uplift get none of
            // it.
            elevation[i] = plains * plain_rise + settings.beach_height +
                           plains * (static_cast<float>(n1) * settings.rolling_relief_strength) + mountain +
                           mountain * (static_cast<float>(n2) * settings.ridge_relief_strength);
        }
    });

    ElevationField out;
    out.elevation = std::move(elevation);
    out.coast_distance = std::move(coast_distance);
    out.plate_vectors = std::move(plate_vectors);
    // land was taken by value, so its centroids can be moved out instead of copied.
    out.plate_centroids = std::move(land.plate_centroids);
    out.boundaries = std::move(boundaries);
    out.width = width;
    out.height = height;
    return out;
}

}  // namespace corvale
