/*
 * Supplies the steps behind the land value raster: scales in cells, a continental flag per plate,
 * a distance to the nearest ocean-facing plate boundary, and the value of a single cell. The
 * distance raster takes two calls in order, since the transform spreads the zeros that the
 * boundary search has marked. The value of a cell then combines the plate's flag, that distance,
 * noise and the radial mask, reading shared inputs without changing them.
 */
#include "corvale/src/land_value/land_value_inputs.hpp"

#include <cmath>

#include "corvale/src/land_value/land_mask.hpp"
#include "corvale/src/noise/seeded_rng.hpp"
#include "corvale/src/raster/distance_transform.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

LandValueScales land_value_scales(const LandValueSettings& settings, const StageContext& context,
                                  std::size_t plate_count, std::uint32_t width, std::uint32_t height) {
    LandValueScales s;
    s.world_span = world_span(context);
    const double density = cell_density(context);
    // With no plates the divisor becomes 1 instead of 0.
    const double plates = static_cast<double>(plate_count > 0 ? plate_count : 1);
    // With density 100 and 14 plates the root is 100; a span product of 0.2 makes the falloff 20
    // cells. The floor of 1 keeps the later division by falloff away from zero.
    s.falloff = platform::nan_max(std::sqrt(density * (density * 14.0) / plates) * (s.world_span * settings.boundary_falloff), 1.0);
    s.noise_length = s.world_span * settings.noise.scale / 1000.0;
    // Widened before multiplying, as the product of two 32-bit sides can exceed 32 bits.
    const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    s.diag = std::sqrt(static_cast<double>(area));
    // Negative spans are cut to 0 before squaring; otherwise a span of -3 would turn into a limit
    // of 9 cells.
    const double sea_span = platform::nan_max(s.world_span * settings.inland_sea_max_span, 0.0);
    const double lake_span = platform::nan_max(s.world_span * settings.inland_lake_max_span, 0.0);
    s.sea_limit = sea_span * sea_span;
    s.lake_limit = lake_span * lake_span;
    return s;
}

std::vector<std::uint8_t> continental_flags(std::uint64_t seed, std::size_t plate_count, double probability) {
    std::vector<std::uint8_t> flags(plate_count, 0);
    // Handled apart because 2^64 does not fit the threshold type: with the largest 64-bit value
    // and a strict comparison, one possible draw would still come out oceanic.
    if (probability == 1.0) {
        std::fill(flags.begin(), flags.end(), 1);
        return flags;
    }
    const auto threshold = platform::saturating_cast<std::uint64_t>(std::floor(probability * 18446744073709551616.0));
    platform::parallel_for(0, plate_count, [&](std::size_t i) {
        // Each plate gets its own generator from the seed and its index, so the flags do not
        // depend on how the work is split among threads. Probability 0.5 gives a threshold of
        // 2^63, and 0 gives 0, which no draw is below.
        SeededRng rng = seed_rng(seed ^ static_cast<std::uint64_t>(i));
        flags[i] = rng.next_u64() < threshold ? 1 : 0;
    });
    return flags;
}

// Marks a cell as a source when a side neighbour belongs to another plate and at least one of the
// two plates is oceanic. Both sides of such a boundary are marked. Borders between two continental
// plates are not, so land can run across them.
platform::Raster<float> boundary_sources(std::span<const std::uint16_t> plate_ids,
                                         std::span<const std::uint8_t> continental, std::uint32_t width,
                                         std::uint32_t height) {
    const std::size_t w = width;
    platform::Raster<float> sources(plate_ids.size());
    platform::parallel_for(0, height, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const std::uint16_t plate = plate_ids[i];
            if (plate >= continental.size()) platform::fatal("plate id beyond the plate count");
            const bool here_continental = continental[plate] != 0;
            auto ocean_facing = [&](std::size_t j) {
                const std::uint16_t other = plate_ids[j];
                if (other == plate) return false;
                if (other >= continental.size()) platform::fatal("plate id beyond the plate count");
                return !here_continental || continental[other] == 0;
            };
            // The position tests come first in each pair, so no neighbour outside the grid is read
            // and the map edge itself is not a boundary.
            const bool source = (x > 0 && ocean_facing(i - 1)) || (x + 1 < w && ocean_facing(i + 1)) ||
                                (y > 0 && ocean_facing(i - w)) || (y + 1 < height && ocean_facing(i + w));
            sources[i] = source ? 0.0f : kDistanceUnreached;
        }
    });
    return sources;
}

// Two sweeps approximate the straight-line distance with steps of 1 and about 1.414. A cell two
// columns and one row from a lone source gets 1 + 1.4142135 = 2.4142135, against an exact 2.236. A
// grid without sources stays unreached.
void chamfer_distance(std::span<float> grid, std::uint32_t width, std::uint32_t height) {
    constexpr float kDiagonal = 1.4142135f;
    const std::size_t w = width;
    const std::size_t h = height;
    if (w == 0 || h == 0) return;
    float* v = grid.data();
    auto relax = [](float& cell, float neighbour, float weight) { cell = platform::nan_min(cell, neighbour + weight); };

    for (std::size_t x = 1; x < w; ++x) relax(v[x], v[x - 1], 1.0f);
    // The forward sweep takes distances from the left and from the row above, which must already
    // be final for this sweep, so rows cannot run in parallel.
    for (std::size_t y = 1; y < h; ++y) {
        platform::check_cancelled();
        float* row = v + y * w;
        const float* up = row - w;
        relax(row[0], up[0], 1.0f);
        if (w > 1) relax(row[0], up[1], kDiagonal);
        for (std::size_t x = 1; x < w; ++x) {
            relax(row[x], up[x], 1.0f);
            relax(row[x], row[x - 1], 1.0f);
            relax(row[x], up[x - 1], kDiagonal);
            if (x + 1 < w) relax(row[x], up[x + 1], kDiagonal);
        }
    }

    // The backward sweep brings in sources to the right and below. The test before the decrement
    // lets the unsigned counter finish at row 0 without wrapping.
    for (std::size_t y = h; y-- > 0;) {
        platform::check_cancelled();
        float* row = v + y * w;
        const bool below = y + 1 < h;
        const float* down = below ? row + w : nullptr;
        for (std::size_t x = w; x-- > 0;) {
            if (below) relax(row[x], down[x], 1.0f);
            if (x + 1 < w) relax(row[x], row[x + 1], 1.0f);
            if (below && x + 1 < w) relax(row[x], down[x + 1], kDiagonal);
            if (below && x >= 1) relax(row[x], down[x - 1], kDiagonal);
        }
    }
}

float land_value_at_cell(const LandValueInputs& in, std::size_t cell) {
    const std::uint64_t x = cell % in.width;
    const std::uint64_t y = cell / in.width;
    const std::uint16_t plate = in.plate_ids[cell];
    const double d = in.boundary_distance[cell];
    double t = d / in.falloff;
    // Cells at or beyond the falloff distance get the full ramp. At distance 5 with falloff 20, t
    // is 0.25 and the ramp 0.15625.
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ramp = t * t * (3.0 - t * 2.0);
    const double n = in.noise->sample_fractal(static_cast<double>(x), static_cast<double>(y), in.inverse_noise_length);
    const double m = land_mask_factor(in.land_mask, x, y, in.width, in.height, *in.noise, in.diag);
    const float continental = in.continental[plate] != 0 ? 1.0f : 0.0f;
    // Oceanic plates keep only the noise term. With plate strength 1, a ramp of 0.15625 and a
    // noise term of 0.1, a continental cell reaches about 0.256; a mask of 0.5 halves the whole
    // sum to 0.128.
    const float base = continental * static_cast<float>(in.plate_strength) * static_cast<float>(ramp) +
                       static_cast<float>(n) * static_cast<float>(in.noise_strength);
    return base * static_cast<float>(m);
}

}  // namespace corvale
