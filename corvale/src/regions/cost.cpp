/*
 * Turns the terrain rasters into what region growth needs: a crossing cost, a seed density and a
 * seed eligibility flag per cell. The normalisers are computed first, from land cells, and passed
 * to the cost and density rasters, which use them to bring elevation, slope and flow to comparable
 * scales. Each raster is then filled by rows on the pool, with every cell depending only on the
 * inputs, so the result does not depend on how rows are shared out. The settings check is separate
 * and is not called by the raster functions.
 */
#include "corvale/src/regions/cost.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Smallest divisor allowed for the elevation range and the flow norm, so that flat or dry terrain
// does not divide by zero.
constexpr float kMinRange = 0x1p-23f;
constexpr std::size_t kRowGrain = 8;

// ln(max(F, 0) + 1) / flow_norm in 0..1.
float flow_share(float flow, float flow_norm) {
    // With a largest land flow of 15, a flow of 3 gives ln 4 / ln 16 = 0.5. Negative and NaN flows
    // count as 0. The upper clamp matters for water cells, whose flow can exceed the land maximum.
    return std::clamp(std::log(platform::nan_max(flow, 0.0f) + 1.0f) / flow_norm, 0.0f, 1.0f);
}

// Calls cell(x, y, index) for the whole grid. Chunks of rows may run at the same time, so the
// callback must write only to its own index.
template <class Cell>
void for_each_cell_by_rows(const RegionTerrain& t, Cell&& cell) {
    const std::size_t width = t.width;
    platform::parallel_chunks(0, t.height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = 0; x < width; ++x)
                cell(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), y * width + x);
    });
}

}  // namespace

// The factor 0.5 stays at the edges too, where the difference spans one cell instead of two, so
// edge slopes come out at half strength. The caller must pass x and y inside the grid.
float region_gradient(const RegionTerrain& t, std::uint32_t x, std::uint32_t y) {
    const std::size_t w = t.width;
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    const float c = t.elevation[i];
    const float left = x > 0 ? t.elevation[i - 1] : c;
    const float right = x + 1 < t.width ? t.elevation[i + 1] : c;
    const float up = y > 0 ? t.elevation[i - w] : c;
    const float down = y + 1 < t.height ? t.elevation[i + w] : c;
    return 0.5f * std::hypot(right - left, down - up);
}

RegionNormalisers region_normalisers(const RegionTerrain& t, double world_span) {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    float max_flow = 0.0f;
    const std::size_t cells = static_cast<std::size_t>(t.width) * t.height;
    // Sequential: the fold order stays fixed whatever the thread count.
    for (std::size_t i = 0; i < cells; ++i) {
        if (!region_land(t, i)) continue;
        lo = platform::nan_min(lo, t.elevation[i]);
        hi = platform::nan_max(hi, t.elevation[i]);
        max_flow = platform::nan_max(max_flow, t.flow[i]);
    }
    RegionNormalisers n;
    // False when there is no land, when land elevations are all NaN or when land is flat.
    // Elevations are then used as they stand, with minimum 0 and range 1.
    if (lo < hi) {
        n.e_min = lo;
        n.e_range = platform::nan_max(hi - lo, kMinRange);
        n.density_slope_norm = hi - lo;
    } else {
        n.e_min = 0.0f;
        n.e_range = 1.0f;
        n.density_slope_norm = 1.0f;
    }
    // max_flow starts at 0, so the logarithm is never negative; dry land gives ln 1 = 0 and takes
    // the floor.
    n.flow_norm = platform::nan_max(std::log(max_flow + 1.0f), kMinRange);
    n.slope_scale = static_cast<float>(1000.0 / world_span);
    return n;
}

platform::Status check_travel_cost_settings(const RegionsSettings& s) {
    if (s.water_cost_multiplier < 0.0f) {
        return platform::fail(
            fmt::format("regions setting water_cost_multiplier must be 0 or more, got {}", s.water_cost_multiplier));
    }
    struct Weight {
        const char* name;
        float value;
    };
    // Without a positive cold threshold the cold term is left out of the cost, so its weight
    // counts as 0 here.
    const Weight weights[] = {
        {"elevation_cost_weight", s.elevation_cost_weight},
        {"slope_cost_weight", s.slope_cost_weight},
        {"temperature_cost_weight", s.cold_threshold > 0.0f ? s.temperature_cost_weight : 0.0f},
        {"river_cost_weight", s.river_cost_weight},
    };
    // Starts from the base land cost of 1 and assumes each negative term at full strength. Weights
    // of -0.6 and -0.5 give -0.1 and fail; a single -1 gives 0 and passes.
    double lowest = 1.0;
    std::vector<std::string> negative;
    for (const Weight& w : weights) {
        if (!(w.value < 0.0f)) continue;
        lowest += w.value;
        negative.push_back(fmt::format("{} = {}", w.name, w.value));
    }
    if (lowest < 0.0) {
        return platform::fail(fmt::format(
            "regions {} {} can make the travel cost of a land cell negative; the negative cost weights must sum "
            "to -1 or more",
            negative.size() == 1 ? "setting" : "settings", fmt::join(negative, ", ")));
    }
    return {};
}

platform::Raster<float> travel_cost_raster(const RegionTerrain& t, const RegionsSettings& s,
                                           const RegionNormalisers& n) {
    platform::Raster<float> cost(static_cast<std::size_t>(t.width) * t.height);
    for_each_cell_by_rows(t, [&](std::uint32_t x, std::uint32_t y, std::size_t i) {
        if (!region_land(t, i) || region_lake(t, i)) {
            cost[i] = s.water_cost_multiplier;
            return;
        }
        const float elev = std::clamp((t.elevation[i] - n.e_min) / n.e_range, 0.0f, 1.0f);
        // Dividing by e_range puts the slope on the same scale as the normalised elevation.
        const float slope = region_gradient(t, x, y) * n.slope_scale / n.e_range;
        float cold = 0.0f;
        if (s.cold_threshold > 0.0f) {
            const float w = std::clamp((s.cold_threshold - t.temperature[i]) / s.cold_threshold, 0.0f, 1.0f);
            // Smoothstep: flat at both ends, so the cost has no kink where cold sets in. Halfway,
            // w = 0.5 gives 0.5.
            cold = w * w * (3.0f - 2.0f * w);
        }
        const float river = flow_share(t.flow[i], n.flow_norm);
        // slope / (slope + 1) keeps a cliff below the full slope weight: slope 1 gives 0.5, slope
        // 3 gives 0.75.
        cost[i] = elev * s.elevation_cost_weight + 1.0f + (slope / (slope + 1.0f)) * s.slope_cost_weight +
                  cold * s.temperature_cost_weight + river * s.river_cost_weight;
    });
    return cost;
}

platform::Raster<float> seed_density_raster(const RegionTerrain& t, const RegionsSettings& s,
                                            const RegionNormalisers& n) {
    platform::Raster<float> density(static_cast<std::size_t>(t.width) * t.height);
    for_each_cell_by_rows(t, [&](std::uint32_t x, std::uint32_t y, std::size_t i) {
        // Uses the land elevation range alone, without slope_scale, so density does not change
        // with the world span. Water cells get a density as well; eligibility is what rules them
        // out.
        const float rugged = std::clamp(region_gradient(t, x, y) / n.density_slope_norm, 0.0f, 1.0f);
        const float river = flow_share(t.flow[i], n.flow_norm);
        density[i] = std::clamp(s.rugosity_weight * rugged + s.river_density_weight * river, 0.0f, 1.0f);
    });
    return density;
}

platform::Raster<std::uint8_t> seed_eligibility_raster(const RegionTerrain& t) {
    platform::Raster<std::uint8_t> eligible(static_cast<std::size_t>(t.width) * t.height);
    for_each_cell_by_rows(t, [&](std::uint32_t, std::uint32_t, std::size_t i) {
        // The same test as in travel_cost_raster, so a cell charged the water multiplier can never
        // hold a seed.
        eligible[i] = region_land(t, i) && !region_lake(t, i) ? 1 : 0;
    });
    return eligible;
}

}  // namespace corvale
