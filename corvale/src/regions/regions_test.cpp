/*
 * Runs the whole regions stage on a small synthetic world and checks the result against properties
 * recomputed in the test, not against stored output. The fixture builds rasters and settings, and
 * each test bends a few of them to reach one outcome: normal growth, seeds sharing a cell, no seed
 * at all, too many seeds, refused or accepted cost weights, and equal results across thread
 * counts. Several comparisons of floats are exact, so the arithmetic in the test has to keep its
 * order and its precision.
 */
#include "corvale/src/regions/regions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "corvale/src/testing/same_bytes.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// Half the length of a diagonal step. A step costs its length times the mean of the two cell
// costs, so between costs 1 and 3 a straight step costs 0.5 * 4 = 2 and a diagonal one about 2.83.
constexpr float kHalfDiagonal = 0.5f * 1.4142135f;

// A hand-made world: two islands (the right one with a small lake), hills,
// rivers along a column, colder towards the top.
RegionsInput island_world(std::uint32_t w, std::uint32_t h) {
    RegionsInput in;
    in.hydrology.width = w;
    in.hydrology.height = h;
    const std::size_t cells = std::size_t{w} * h;
    in.hydrology.elevation.resize(cells);
    in.hydrology.flow.resize(cells);
    in.hydrology.lake_depth.assign(cells, 0.0f);
    in.temperature.width = w;
    in.temperature.height = h;
    in.temperature.temperature.resize(cells);
    in.cell_values.resize(cells);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            // Positions are fractions of the grid, so the islands keep their place at any size. On
            // 96 x 64 the left one is centred near (25.9, 32) and reaches about 21 cells sideways
            // but 14 up and down.
            const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
            const bool left = std::hypot(fx - 0.27f, fy - 0.5f) < 0.22f;
            const bool right = std::hypot(fx - 0.74f, fy - 0.5f) < 0.2f;
            in.cell_values[i] = left || right ? 0.8f : 0.1f;
            // Island elevation swings between about -0.25 and 0.35, so it can be negative on land.
            // What counts as land is cell_values against the 0.5 threshold, not the sign of the
            // elevation.
            in.hydrology.elevation[i] = left || right ? 0.05f + 0.3f * std::sin(fx * 17.0f) * std::cos(fy * 13.0f) : -0.1f;
            // Columns 4, 13, 22 and so on carry the rivers, with flow growing from 0 in the top
            // row towards 30 at the bottom.
            in.hydrology.flow[i] = (x % 9 == 4) ? 30.0f * fy : 0.05f;
            in.temperature.temperature[i] = fy;
            // Lake cells keep the land value 0.8, so only lake_depth tells them from dry land.
            if (std::hypot(fx - 0.74f, fy - 0.5f) < 0.05f) in.hydrology.lake_depth[i] = 0.02f;
        }
    }
    in.context.seed = 2024;
    in.context.zoom = 1.0;
    // For a width of 96 this is 0.006.
    in.context.generation_scale = w / 16000.0;  // world_span = w
    in.context.water_level_threshold = 0.5f;
    in.settings.minimal_distance_between_region_seeds = 90;
    return in;
}

using corvale::testing::same_bytes;

// Checks the finished partition from the outside: where seeds may stand, that every distance is
// locally the cheapest, and that the centroids and the diagram follow from the ids and the seeds.
TEST(Regions, GrowsEveryCellFromSeedsOnDryLand) {
    const std::uint32_t w = 96, h = 64;
    const RegionsInput in = island_world(w, h);
    const auto r = run_regions(in);
    ASSERT_TRUE(r.has_value()) << r.error().full();
    const RegionsOutput& out = *r;
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    ASSERT_GT(out.seeds.size(), 4u);
    ASSERT_EQ(out.region_centroids.size(), out.seeds.size());

    const auto idx = [w](std::uint32_t x, std::uint32_t y) { return std::size_t{y} * w + x; };
    std::set<std::size_t> seed_cells;
    bool left_island = false, right_island = false;
    for (std::size_t id = 0; id < out.seeds.size(); ++id) {
        const RegionSeed s = out.seeds[id];
        const std::size_t i = idx(s.x, s.y);
        EXPECT_GE(in.cell_values[i], 0.5f) << "seed on land";
        EXPECT_EQ(in.hydrology.lake_depth[i], 0.0f) << "seed not on a lake";
        EXPECT_EQ(out.travel_distance[i], 0.0f);
        // Only the first seed on a cell is expected to own it; a later seed on the same cell has
        // an id that no cell carries, so its id is not compared.
        if (seed_cells.insert(i).second) {
            EXPECT_EQ(out.region_ids[i], id);
        }
        (s.x < w / 2 ? left_island : right_island) = true;
    }
    EXPECT_TRUE(left_island && right_island) << "both islands get seeds";

    // Cheapest travel: each cell's distance is the best step from a
    // neighbour, and its region is that of a neighbour giving it.
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = idx(x, y);
            ASSERT_NE(out.region_ids[i], kNoRegion);
            const float tc = out.travel_cost[i];
            const bool water = in.cell_values[i] < 0.5f || in.hydrology.lake_depth[i] > 0.0f;
            // With the cost settings left at their defaults, sea and lake cells have one flat
            // cost, while land starts at 1 and rises with the terrain.
            if (water) EXPECT_EQ(tc, 25.0f);
            else EXPECT_GE(tc, 1.0f);
            // A seed starts at distance 0 and not from a neighbour, so the best-step rule does not
            // apply to it.
            if (seed_cells.count(i)) continue;
            float best = std::numeric_limits<float>::infinity();
            bool region_matches = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The sums with x and y are unsigned: at x = 0 a dx of -1 wraps to 4294967295,
                    // which is already rejected as being at or past the width.
                    if ((dx == 0 && dy == 0) || x + dx >= w || y + dy >= h || int(x) + dx < 0 || int(y) + dy < 0)
                        continue;
                    const std::size_t n = idx(x + dx, y + dy);
                    const float half = dx != 0 && dy != 0 ? kHalfDiagonal : 0.5f;
                    // A straight step over a shore between costs 1 and 25 adds 0.5 * 26 = 13. The
                    // result is compared without tolerance below, so regrouping these operations
                    // could change the rounding and fail the test.
                    const float via = half * (out.travel_cost[n] + tc) + out.travel_distance[n];
                    if (via < best) best = via;
                    // Two neighbours in different regions can offer the same distance. It is
                    // enough that one of them has this cell's region, so the test does not fix how
                    // such ties are settled.
                    if (via == out.travel_distance[i] && out.region_ids[n] == out.region_ids[i]) region_matches = true;
                }
            }
            ASSERT_EQ(out.travel_distance[i], best) << x << "," << y;
            ASSERT_TRUE(region_matches) << x << "," << y;
        }
    }

    // Centroids: mean cell centre of each region's cells.
    std::vector<double> sx(out.seeds.size()), sy(out.seeds.size());
    std::vector<std::uint64_t> n(out.seeds.size());
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Usable as an index because the loop above has asserted that no cell holds kNoRegion.
            const auto id = out.region_ids[idx(x, y)];
            sx[id] += x + 0.5;
            sy[id] += y + 0.5;
            n[id] += 1;
        }
    for (std::size_t id = 0; id < out.seeds.size(); ++id) {
        // Sums in double, then a float division, as in the stage itself. Dividing in double and
        // narrowing afterwards could round differently and break the exact comparison.
        const RegionCentroid expected =
            n[id] ? RegionCentroid{float(sx[id]) / float(n[id]), float(sy[id]) / float(n[id])} : RegionCentroid{};
        EXPECT_EQ(out.region_centroids[id], expected) << id;
    }

    std::vector<GridPoint> sites;
    for (const RegionSeed& s : out.seeds) sites.push_back({s.x, s.y});
    EXPECT_EQ(out.diagram, triangulate(sites));
}

// The lower id wins a shared cell. The later seed stays in the list, with a centroid of (0, 0), so
// that ids and positions still agree.
TEST(Regions, SeedsSharingACellLeaveTheLaterOneEmpty) {
    // Full density and the smallest spacing pack several seeds into a cell.
    RegionsInput in = island_world(48, 32);
    in.settings.minimal_distance_between_region_seeds = 0;
    in.settings.density_strength = 10.0f;
    in.settings.river_density_weight = 1.0f;
    // Gives every cell the same flow, so the river part of the density no longer peaks in single
    // columns.
    in.hydrology.flow.assign(in.hydrology.flow.size(), 5.0f);
    const auto r = run_regions(in);
    ASSERT_TRUE(r.has_value()) << r.error().full();
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
    std::vector<bool> owns(r->seeds.size(), false);
    for (std::uint16_t id : r->region_ids) owns[id] = true;
    int shared = 0;
    for (std::size_t id = 0; id < r->seeds.size(); ++id) {
        // Ids are visited in ascending order, so a failed insert means that an earlier seed has
        // the cell. With seeds 0 and 1 both on (5, 5), only seed 1 is counted and expected to own
        // nothing.
        if (!taken.insert({r->seeds[id].x, r->seeds[id].y}).second) {
            ++shared;
            EXPECT_FALSE(owns[id]) << id;
            EXPECT_EQ(r->region_centroids[id], (RegionCentroid{0.0f, 0.0f})) << id;
        }
    }
    EXPECT_GT(shared, 0) << "the fixture must produce shared cells";
}

// Three routes to the same failure: no cell above the water level, no land cell without a lake,
// and no cells at all.
TEST(Regions, FailsWithoutAPlaceForASeed) {
    struct Case {
        const char* name;
        RegionsInput input;
    };
    RegionsInput sea = island_world(32, 32);
    // A value of 0.2 is under the 0.5 threshold, so every cell is sea even where the elevation is
    // positive.
    sea.cell_values.assign(sea.cell_values.size(), 0.2f);
    RegionsInput lakes = island_world(32, 32);
    lakes.hydrology.lake_depth.assign(lakes.hydrology.lake_depth.size(), 0.5f);
    // With zero cells the raster size check passes, since 0 < 0 is false, and the error comes from
    // seed placement.
    RegionsInput empty = island_world(0, 16);
    Case cases[] = {{"all sea", sea}, {"all lake", lakes}, {"empty grid", empty}};
    for (Case& c : cases) {
        const auto r = run_regions(std::move(c.input));
        ASSERT_FALSE(r.has_value()) << c.name;
        // The chain has exactly one entry, which shows that the stage hands on the seeding error
        // without adding context.
        EXPECT_EQ(r.error().chain(), std::vector<std::string>{"regions generation requires at least one seed"})
            << c.name;
    }
}

TEST(Regions, MoreSeedsThanTheWorldCanStoreIsAnError) {
    // Region ids are stored as i16 in the world: the 32768th seed would read
    // as a negative id. Full density packs about two seeds per cell.
    RegionsInput in = island_world(128, 128);
    // All 16384 cells have to be dry land. The two islands cover little more than a quarter of the
    // grid, and at about two seeds per cell they would stay well under the limit.
    in.cell_values.assign(in.cell_values.size(), 1.0f);
    in.hydrology.lake_depth.assign(in.hydrology.lake_depth.size(), 0.0f);
    in.hydrology.flow.assign(in.hydrology.flow.size(), 5.0f);
    in.settings.minimal_distance_between_region_seeds = 0;
    in.settings.density_strength = 10.0f;
    in.settings.river_density_weight = 1.0f;
    const auto r = run_regions(std::move(in));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(), std::vector<std::string>{"regions generation produced more than 32767 seeds"});
}

// The cost settings are checked before any raster is built, so each case fails with the settings
// message and never reaches growth.
TEST(Regions, RefusesCostSettingsThatCouldMakeAStepNegative) {
    // Each of these made the cheapest-travel expansion run for ever.
    struct Case {
        void (*edit)(RegionsSettings&);
        const char* message;
    };
    const Case cases[] = {
        {[](RegionsSettings& s) { s.water_cost_multiplier = -1.0f; },
         "regions setting water_cost_multiplier must be 0 or more, got -1"},
        {[](RegionsSettings& s) { s.slope_cost_weight = -10.0f; },
         "regions setting slope_cost_weight = -10 can make the travel cost of a land cell negative; the negative "
         "cost weights must sum to -1 or more"},
        {[](RegionsSettings& s) { s.river_cost_weight = -5.0f; },
         "regions setting river_cost_weight = -5 can make the travel cost of a land cell negative; the negative "
         "cost weights must sum to -1 or more"},
        {[](RegionsSettings& s) { s.elevation_cost_weight = -5.0f; },
         "regions setting elevation_cost_weight = -5 can make the travel cost of a land cell negative; the "
         "negative cost weights must sum to -1 or more"},
        {[](RegionsSettings& s) { s.temperature_cost_weight = -1.5f; },
         "regions setting temperature_cost_weight = -1.5 can make the travel cost of a land cell negative; the "
         "negative cost weights must sum to -1 or more"},
        {[](RegionsSettings& s) {
             // Each weight alone would pass, being above -1, but together they make -1.25. This
             // shows that the sum is tested, and that the message names both settings.
             s.elevation_cost_weight = -0.75f;
             s.river_cost_weight = -0.5f;
         },
         "regions settings elevation_cost_weight = -0.75, river_cost_weight = -0.5 can make the travel cost of a "
         "land cell negative; the negative cost weights must sum to -1 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RegionsInput in = island_world(48, 32);
        c.edit(in.settings);
        const auto r = run_regions(std::move(in));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().chain(), std::vector<std::string>{c.message});
    }
}

// Covers the permitted edge of the rule: zero itself, a sum of exactly -1, and a large negative
// weight whose term is switched off.
TEST(Regions, AcceptsNegativeCostWeightsThatKeepEveryCellAtZeroOrMore) {
    const struct {
        void (*edit)(RegionsSettings&);
    } cases[] = {
        {[](RegionsSettings& s) { s.water_cost_multiplier = 0.0f; }},
        {[](RegionsSettings& s) {
             // The halves add up to exactly -1 with no rounding in float, the lowest sum that is
             // accepted.
             s.elevation_cost_weight = -0.5f;
             s.slope_cost_weight = -0.5f;
         }},
        // The cold term is off, so its weight never counts.
        {[](RegionsSettings& s) {
             s.cold_threshold = 0.0f;
             s.temperature_cost_weight = -100.0f;
         }},
    };
    for (const auto& c : cases) {
        RegionsInput in = island_world(48, 32);
        c.edit(in.settings);
        const auto r = run_regions(std::move(in));
        ASSERT_TRUE(r.has_value()) << r.error().full();
        // Looks at the raster itself, so a weight that passes the settings check but still yields
        // a negative cell would be caught. Zero is allowed.
        for (const float cost : r->travel_cost) EXPECT_GE(cost, 0.0f);
    }
}

// Parallel work must not leak into the result: the run on one thread is the reference for the runs
// on two and eight.
TEST(Regions, SameBitsOnOneTwoAndEightThreads) {
    const RegionsInput in = island_world(120, 80);
    std::vector<RegionsOutput> runs;
    for (int n : {1, 2, 8}) {
        // The input is passed by value, so each run works on its own copy and starts from the same
        // state.
        auto r = platform::with_threads(n, [&] { return run_regions(in); });
        ASSERT_TRUE(r.has_value());
        runs.push_back(std::move(*r));
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].region_ids, runs[0].region_ids);
        EXPECT_EQ(runs[k].seeds, runs[0].seeds);
        EXPECT_TRUE(same_bytes(runs[k].travel_distance, runs[0].travel_distance));
        EXPECT_TRUE(same_bytes(runs[k].travel_cost, runs[0].travel_cost));
        // Compares bits, which tells 0.0 from -0.0 where == would not. The struct is two floats
        // without padding, so no stray bytes can differ. The length comes from the first run, and
        // there is one centroid per seed.
        EXPECT_EQ(std::memcmp(runs[k].region_centroids.data(), runs[0].region_centroids.data(),
                              runs[0].region_centroids.size() * sizeof(RegionCentroid)),
                  0);
        EXPECT_EQ(runs[k].diagram, runs[0].diagram);
    }
}

}  // namespace
}  // namespace corvale
