/*
 * Carries vapour across the grid once per wind direction and blends the results into one moisture
 * raster. run_rainfall prepares inputs that the sweeps only read: a land mask plus either
 * capacities or normalised heights. The sweeps then run in parallel, each filling its own share
 * raster, and the shares are summed before the optional land normalisation. Within one sweep the
 * cells are visited sequentially, because each reads vapour that the same sweep wrote upwind.
 */
#include "corvale/src/rainfall/rainfall.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "corvale/src/rainfall/normalize.hpp"
#include "corvale/src/rainfall/wind.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

constexpr float kMinSpread = 1.0f / 8388608.0f;  // 2^-23
// Cells per task of the per-cell loops.
constexpr std::size_t kCellGrain = std::size_t{1} << 16;

// A NaN fails both comparisons and passes through unchanged.
float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Per-cell data every sweep reads, prepared once.
struct SweepInputs {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> land;       // 1 on land
    platform::Raster<float> capacity;     // saturation model: water capacity of land cells
    platform::Raster<float> normalized;   // orographic model: elevation scaled to 0..1
    // Selects the model; only the raster that model reads is filled, the other stays empty.
    bool saturation = false;
};

// Settings scaled for one direction, where s is the step length and V the world span, at least 1.
// With V = 10 a straight step has step_share 0.1 and a diagonal one about 0.141.
struct SweepConstants {
    float ocean_gain = 0.0f;
    float rainout = 0.0f;
    float efficiency = 0.0f;
    float baseline = 0.0f;
    float step = 1.0f;
    float step_share = 0.0f;    // s / V
    float refill_rate = 0.0f;   // (s / V) * land_evapotranspiration
    float decay = 0.0f;         // s * (evaporation_decay / V)
};

// One wind direction over the whole grid: vapour carried cell to cell from
// upwind, each cell's result times its row's weight written to `share`. Cells are visited so that every source precedes the cells it
// feeds; since a cell depends only on its three sources, the result does not
// depend on the visiting order otherwise.
void sweep(const SweepInputs& in, const SweepConstants& k, const SweepDirection& dir, std::size_t index,
           const std::vector<DirectionWeights>& weights, platform::Raster<float>& vapour, platform::Raster<float>& share) {
    const auto w = static_cast<std::int64_t>(in.width);
    const auto h = static_cast<std::int64_t>(in.height);
    const int dx = dir.dx;
    const int dy = dir.dy;
    std::fill(vapour.begin(), vapour.end(), 0.0f);

    auto inside = [&](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < w && y < h; };

    auto visit = [&](std::int64_t x, std::int64_t y) {
        const std::size_t i = static_cast<std::size_t>(y * w + x);
        // The upwind cell and the two beside it across the wind. For direction (1, 0) they are
        // (x-1, y), (x-1, y+1) and (x-1, y-1); for (1, -1) they are (x-1, y+1), (x, y+2) and (x-2,
        // y).
        const std::int64_t ux = x - dx, uy = y - dy;
        const std::int64_t s1x = ux - dy, s1y = uy + dx;
        const std::int64_t s2x = ux + dy, s2y = uy - dx;
        float sum = 0.0f;
        float weight = 0.0f;
        bool any = false;
        const bool has_u = inside(ux, uy);
        if (has_u) {
            sum = 2.0f * vapour[static_cast<std::size_t>(uy * w + ux)];
            weight = 2.0f;
            any = true;
        }
        if (inside(s1x, s1y)) {
            const float v = vapour[static_cast<std::size_t>(s1y * w + s1x)];
            sum = any ? sum + v : v;
            weight += 1.0f;
            any = true;
        }
        if (inside(s2x, s2y)) {
            const float v = vapour[static_cast<std::size_t>(s2y * w + s2x)];
            sum = any ? sum + v : v;
            weight += 1.0f;
            any = true;
        }
        // Dividing by the weight actually found, 4 when all three sources are inside, keeps the
        // grid edge from thinning the air. A cell with no source starts dry.
        const float m = any ? sum / weight : 0.0f;

        float result = 0.0f;
        if (!in.land[i]) {
            const float v = platform::nan_min(m + k.ocean_gain, 1.0f);
            vapour[i] = v;
            result = v;
        } else if (in.saturation) {
            const float c = in.capacity[i];
            // With m = 1, capacity 0.4 and efficiency 0.5, 0.3 condenses and 0.7 stays. Background
            // rain is taken from that remainder, and refill adds vapour only if the air is then
            // below capacity.
            const float condensed = platform::nan_max(m - c, 0.0f) * k.efficiency;
            const float rest = m - condensed;
            const float background = rest * k.baseline * k.step_share;
            const float rest2 = rest - background;
            const float refill = platform::nan_max(c - rest2, 0.0f) * k.refill_rate;
            vapour[i] = platform::nan_max(rest2 + refill - k.decay, 0.0f);
            result = condensed + background;
        } else {
            const float here = in.normalized[i];
            // Without an upwind cell inside the grid the rise is 0, so no rain from rising air
            // falls there.
            const float upwind = has_u ? in.normalized[static_cast<std::size_t>(uy * w + ux)] : here;
            // Dividing by the step makes it a slope: a climb of 0.5 counts as 0.5 straight but
            // about 0.354 diagonally.
            const float rise = platform::nan_max(here - upwind, 0.0f) / k.step;
            const float rain = m * k.rainout * rise;
            const float v = platform::nan_max(m - rain - k.decay, 0.0f);
            vapour[i] = v;
            result = platform::nan_min(rain + v * k.baseline, 1.0f);
        }
        share[i] = weights[static_cast<std::size_t>(y)][index] * result;
    };

    // Rows start at the upwind edge. A diagonal wind also has a source in the same row, two cells
    // back, so x must advance with dx; for a vertical wind either x order works.
    if (dy != 0) {
        for (std::int64_t r = 0; r < h; ++r) {
            platform::check_cancelled();
            const std::int64_t y = dy > 0 ? r : h - 1 - r;
            if (dx >= 0) {
                for (std::int64_t x = 0; x < w; ++x) visit(x, y);
            } else {
                for (std::int64_t x = w; x-- > 0;) visit(x, y);
            }
        }
    } else {
        // With a horizontal wind all sources lie in the previous column, so columns form the outer
        // loop.
        for (std::int64_t c = 0; c < w; ++c) {
            platform::check_cancelled();
            const std::int64_t x = dx > 0 ? c : w - 1 - c;
            for (std::int64_t y = 0; y < h; ++y) visit(x, y);
        }
    }
}

}  // namespace

MoistureField run_rainfall(RainfallInput input) {
    const RainfallSettings& settings = input.settings;
    const std::uint32_t width = input.elevation.width;
    const std::uint32_t height = input.elevation.height;
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // The grid size is copied and the heights moved out before the reset below, which drops the
    // other elevation data before the working rasters are allocated.
    const platform::Raster<float> elevation = std::move(input.elevation.elevation);
    input.elevation = ElevationField{};  // only the heights are read

    MoistureField out;
    out.width = width;
    out.height = height;
    if (cells == 0) return out;
    if (elevation.size() < cells) platform::fatal("elevation raster does not match its grid size");

    const float threshold = input.context.water_level_threshold;
    SweepInputs in;
    in.width = width;
    in.height = height;
    in.land.resize(cells);
    platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            const float v = i < input.cell_values.size() ? input.cell_values[i] : 0.0f;
            // Written as threshold > v so that a NaN land value compares false and counts as land.
            in.land[i] = threshold > v ? 0 : 1;
        }
    });
    input.cell_values = {};

    const float scale_height = settings.saturation_scale_height;
    in.saturation = scale_height > 0.0f;
    if (in.saturation) {
        in.capacity = platform::make_raster<float>(cells);
        platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) {
                // Capacity is 1 at height 0 or below and falls to about 0.37 at one scale height.
                // The ocean's 0 is never read, since the sweep handles ocean cells first.
                in.capacity[i] = in.land[i] ? std::exp(-platform::nan_max(elevation[i], 0.0f) / scale_height) : 0.0f;
            }
        });
    } else {
        float lo = 0.0f, hi = 0.0f;
        bool any = false;
        for (std::size_t i = 0; i < cells; ++i) {
            // The range comes from land alone, and a NaN height must not become its starting
            // value.
            if (!in.land[i] || std::isnan(elevation[i])) continue;
            lo = any ? std::min(lo, elevation[i]) : elevation[i];
            hi = any ? std::max(hi, elevation[i]) : elevation[i];
            any = true;
        }
        in.normalized.assign(cells, 0.0f);
        if (any) {
            // The floor avoids dividing by zero when all land has the same height.
            const float range = platform::nan_max(hi - lo, kMinSpread);
            platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t b, std::size_t e) {
                // Ocean cells are scaled too, because a coastal land cell reads its upwind
                // neighbour's value; heights below the lowest land become 0.
                for (std::size_t i = b; i < e; ++i) in.normalized[i] = clamp_to((elevation[i] - lo) / range, 0.0f, 1.0f);
            });
        }
    }

    const double span = world_span(input.context);
    const float v = static_cast<float>(platform::nan_max(span, 1.0));
    const std::vector<DirectionWeights> weights = row_direction_weights(settings, height);

    // The sweeps are independent: each writes its own shares, which are then
    // added per cell in direction order, as a sequential run would add them.
    constexpr std::size_t kDirections = kSweepDirections.size();
    std::array<platform::Raster<float>, kDirections> shares;
    // One vapour raster per worker: a sweep clears it before use.
    tbb::enumerable_thread_specific<platform::Raster<float>> vapours([cells] { return platform::make_raster<float>(cells); });
    platform::parallel_for(0, kDirections, [&](std::size_t d) {
        shares[d] = platform::make_raster<float>(cells);
        const SweepDirection& dir = kSweepDirections[d];
        SweepConstants k;
        k.ocean_gain = settings.ocean_moisture_gain;
        k.rainout = settings.orographic_rainout;
        k.efficiency = settings.condensation_efficiency;
        k.baseline = settings.baseline_rain_fraction;
        k.step = dir.step;
        k.step_share = dir.step / v;
        k.refill_rate = (dir.step / v) * settings.land_evapotranspiration;
        k.decay = dir.step * (settings.evaporation_decay / v);
        sweep(in, k, dir, d, weights, vapours.local(), shares[d]);
    });
    vapours.clear();
    // The first direction's raster becomes the accumulator, so the summing starts at direction 1.
    out.moisture = std::move(shares[0]);
    float* moisture = out.moisture.data();
    platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        // Float addition depends on order, so every chunk adds directions 1 to 7 in sequence and
        // the chunk boundaries cannot change the sums.
        for (std::size_t d = 1; d < kDirections; ++d) {
            const float* share = shares[d].data();
            for (std::size_t i = lo; i < hi; ++i) moisture[i] = moisture[i] + share[i];
        }
    });
    for (std::size_t d = 1; d < kDirections; ++d) platform::Raster<float>().swap(shares[d]);

    if (settings.normalize_land_rainfall) normalize_land_moisture(out.moisture, in.land, settings.normalize_percentile_clip);
    return out;
}

}  // namespace corvale
