/*
 * Turns terrain rasters into a partition of the grid into regions. Control runs straight through:
 * size and settings checks, then travel cost, density and eligibility rasters, then seed
 * placement, growth, centroids and the triangulated diagram. The index of a seed in the seed list
 * ties the results together, since it is also the region id and the centroid index, so that list
 * must not be reordered or thinned once built.
 */
#include "corvale/src/regions/regions.hpp"

#include <cmath>
#include <utility>

#include "corvale/src/regions/cost.hpp"
#include "corvale/src/regions/density_seeds.hpp"
#include "corvale/src/regions/expansion.hpp"
#include "platform/cancel.hpp"

namespace corvale {

namespace {

// Coordinates are summed in double and only the totals are narrowed to float before the division.
// Cell centres sit at +0.5, so a region owning cells (0, 0) and (1, 0) sums to 2.0 and 1.0 and
// gets the centroid (1.0, 0.5).
std::vector<RegionCentroid> region_centroids(std::span<const std::uint16_t> region_ids, std::uint32_t width,
                                             std::uint32_t height, std::size_t count) {
    std::vector<double> sx(count, 0.0), sy(count, 0.0);
    std::vector<std::uint64_t> n(count, 0);
    for (std::size_t y = 0; y < height; ++y) {
        platform::check_cancelled();
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint16_t r = region_ids[y * width + x];
            // Also drops kNoRegion: its 65535 is above the seed limit of 32767, so it can't index
            // the sums.
            if (r >= count) continue;
            sx[r] += static_cast<double>(x) + 0.5;
            sy[r] += static_cast<double>(y) + 0.5;
            ++n[r];
        }
    }
    std::vector<RegionCentroid> out(count);
    for (std::size_t r = 0; r < count; ++r) {
        // An empty region keeps its default (0, 0); dividing here would give 0 / 0, which is NaN.
        if (n[r] == 0) continue;
        const auto c = static_cast<float>(n[r]);
        out[r] = {static_cast<float>(sx[r]) / c, static_cast<float>(sy[r]) / c};
    }
    return out;
}

}  // namespace

platform::Result<RegionsOutput> run_regions(RegionsInput input) {
    const std::uint32_t width = input.hydrology.width;
    const std::uint32_t height = input.hydrology.height;
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    const HydrologyOutput& hydro = input.hydrology;
    if (hydro.elevation.size() < cells || hydro.flow.size() < cells || hydro.lake_depth.size() < cells ||
        input.temperature.temperature.size() < cells)
        platform::fatal("regions input rasters are smaller than the grid");

    // Has to pass before any cost is computed, because growth relies on no step being negative.
    if (auto costs = check_travel_cost_settings(input.settings); !costs) return platform::fail(std::move(costs.error()));

    const RegionTerrain terrain{hydro.elevation, hydro.flow, hydro.lake_depth, input.temperature.temperature,
                                input.cell_values, width, height, input.context.water_level_threshold};
    const RegionsSettings& s = input.settings;
    const double span = world_span(input.context);

    const RegionNormalisers norms = region_normalisers(terrain, span);
    platform::Raster<float> travel_cost = travel_cost_raster(terrain, s, norms);
    const platform::Raster<float> density = seed_density_raster(terrain, s, norms);
    const platform::Raster<std::uint8_t> eligible = seed_eligibility_raster(terrain);

    DensitySeedInput seeding;
    seeding.eligible = eligible;
    seeding.density = density;
    seeding.width = width;
    seeding.height = height;
    seeding.spacing = seed_spacing(s, span);
    seeding.samples_per_seed = s.region_gen_poisson_samples_per_seed;
    seeding.seed = input.context.seed;
    seeding.max_seeds = kMaxRegionSeeds;
    auto points = place_density_seeds(seeding);
    if (!points) return platform::fail(std::move(points.error()));

    RegionsOutput out;
    out.width = width;
    out.height = height;
    out.seeds.reserve(points->size());
    // Dropping the fraction can put two points in one cell. Both are kept, so that a position in
    // the list stays equal to the region id.
    for (const SeedPoint& p : *points)
        out.seeds.push_back({static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y)});

    RegionGrowth growth = grow_regions(out.seeds, travel_cost, width, height);
    out.region_ids = std::move(growth.region_ids);
    out.travel_distance = std::move(growth.travel_distance);
    out.region_centroids = region_centroids(out.region_ids, width, height, out.seeds.size());

    std::vector<GridPoint> sites;
    sites.reserve(out.seeds.size());
    for (const RegionSeed& seed : out.seeds) sites.push_back({seed.x, seed.y});
    out.diagram = triangulate(sites);
    // Moved last, because growth above still reads this raster.
    out.travel_cost = std::move(travel_cost);
    return out;
}

}  // namespace corvale
