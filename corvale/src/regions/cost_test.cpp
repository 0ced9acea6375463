/*
 * Checks the cost and density rasters on terrains small enough to work out by hand. Each test
 * builds a terrain, changes the few values it is about, takes a view, and passes that view through
 * the normalisers into the raster function. Expected costs are spelled out term by term from the
 * built-in weights, so a change to those defaults has to be followed here. The last test swaps
 * hand values for a larger mixed terrain and compares bits between thread counts.
 */
#include "corvale/src/regions/cost.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A small hand-made terrain: land everywhere, flat, warm, dry.
struct Terrain {
    // Declared before the vectors and set from the same arguments; a test that resizes a vector
    // leaves these two as they were.
    std::uint32_t width, height;
    std::vector<float> elevation, flow, lake_depth, temperature, cell_values;

    Terrain(std::uint32_t w, std::uint32_t h, float elev = 0.25f)
        : width(w), height(h), elevation(w * h, elev), flow(w * h, 0.0f), lake_depth(w * h, 0.0f),
          temperature(w * h, 0.5f), cell_values(w * h, 1.0f) {}

    // The spans point into this object's vectors, so take a new view after any resize, and keep
    // the terrain alive while the view is in use.
    RegionTerrain view() const {
        return {elevation, flow, lake_depth, temperature, cell_values, width, height, 0.5f};
    }
};

RegionsSettings settings() { return RegionsSettings{}; }  // built-in weights

TEST(RegionCost, GradientUsesTheCellItselfForMissingNeighbours) {
    Terrain t(3, 2);
    // Written as two rows of three, matching the row-major index y * width + x.
    t.elevation = {0, 1, 3,
                   2, 2, 6};
    struct Case {
        std::uint32_t x, y;
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0.5f * std::hypot(1.0f - 0.0f, 2.0f - 0.0f)},  // left and up are the cell
        {1, 0, 0.5f * std::hypot(3.0f - 0.0f, 2.0f - 1.0f)},
        {2, 0, 0.5f * std::hypot(3.0f - 1.0f, 6.0f - 3.0f)},  // right and up are the cell
        {2, 1, 0.5f * std::hypot(6.0f - 2.0f, 6.0f - 3.0f)},  // right and down are the cell
    };
    for (const Case& c : cases) EXPECT_EQ(region_gradient(t.view(), c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(RegionCost, NormalisersComeFromLandCellsOnly) {
    Terrain t(4, 1);
    // Each bad value hides only itself: cell 2 has a NaN elevation but still offers its flow, and
    // cell 3 has a NaN flow but still sets the top elevation 0.6. The sea cell's -5 and 100 must
    // not appear, which leaves a largest flow of 3 and ln(3 + 1).
    t.elevation = {-5.0f, 0.2f, kNan, 0.6f};
    t.flow = {100.0f, 3.0f, 1.0f, kNan};
    t.cell_values = {0.0f, 1.0f, 1.0f, 1.0f};  // the deep, wet cell is sea
    const RegionNormalisers n = region_normalisers(t.view(), 2000.0);
    EXPECT_EQ(n.e_min, 0.2f);
    EXPECT_EQ(n.e_range, 0.6f - 0.2f);
    EXPECT_EQ(n.density_slope_norm, 0.6f - 0.2f);
    EXPECT_EQ(n.flow_norm, std::log(4.0f));
    EXPECT_EQ(n.slope_scale, 0.5f);

    // Flat or missing land: no range to normalise by.
    Terrain flat(3, 1, 0.7f);
    flat.flow.assign(3, 0.0f);
    // With lowest and highest both 0.7 there is no range, so the minimum falls back to 0 rather
    // than 0.7.
    const RegionNormalisers f = region_normalisers(flat.view(), 1000.0);
    EXPECT_EQ(f.e_min, 0.0f);
    EXPECT_EQ(f.e_range, 1.0f);
    EXPECT_EQ(f.density_slope_norm, 1.0f);
    EXPECT_EQ(f.flow_norm, 0x1p-23f) << "ln(0 + 1) is floored";
}

TEST(RegionCost, TravelCostTerms) {
    struct Case {
        const char* name;
        void (*edit)(Terrain&, RegionsSettings&);
        float expected;  // cost of cell 0 of a 2x1 flat land terrain at elevation 0.25
    };
    // Flat land has no elevation range, so 0.25 enters the cost unscaled: 0.25 * 2 + 1 = 1.5 is
    // the base that the land cases add to. The half cold case has w = 0.5, whose smoothstep is
    // 0.5, and so adds half of the cold weight 0.5.
    const Case cases[] = {
        {"flat warm dry land: elevation term only", [](Terrain&, RegionsSettings&) {}, 0.25f * 2.0f + 1.0f},
        {"sea costs the water multiplier", [](Terrain& t, RegionsSettings&) { t.cell_values[0] = 0.49f; }, 25.0f},
        {"NaN land value is sea", [](Terrain& t, RegionsSettings&) { t.cell_values[0] = kNan; }, 25.0f},
        {"a cell beyond the land value raster is sea", [](Terrain& t, RegionsSettings&) { t.cell_values.resize(0); },
         25.0f},
        {"lake on land costs the water multiplier", [](Terrain& t, RegionsSettings&) { t.lake_depth[0] = 0.01f; },
         25.0f},
        {"full cold", [](Terrain& t, RegionsSettings&) { t.temperature[0] = 0.0f; }, 0.25f * 2.0f + 1.0f + 0.5f},
        {"half cold eases in smoothly", [](Terrain& t, RegionsSettings&) { t.temperature[0] = 0.1f; },
         0.25f * 2.0f + 1.0f + 0.5f * 0.5f * (3.0f - 2.0f * 0.5f) * 0.5f},
        {"cold threshold 0 removes the cold term",
         [](Terrain& t, RegionsSettings& s) {
             t.temperature[0] = 0.0f;
             s.cold_threshold = 0.0f;
         },
         0.25f * 2.0f + 1.0f},
        {"largest land flow gives the full river weight",
         [](Terrain& t, RegionsSettings&) {
             // Both cells get the same flow, so cell 0 holds the land maximum and its share is ln
             // 9 / ln 9 = 1.
             t.flow[0] = 8.0f;
             t.flow[1] = 8.0f;
         },
         0.25f * 2.0f + 1.0f + 1.5f},
        {"negative flow counts as none", [](Terrain& t, RegionsSettings&) { t.flow[0] = -3.0f; }, 0.25f * 2.0f + 1.0f},
    };
    for (const Case& c : cases) {
        Terrain t(2, 1);
        RegionsSettings s = settings();
        // The edit comes before the view because one case empties the land values, which changes
        // the length the span must report.
        c.edit(t, s);
        const RegionTerrain v = t.view();
        const platform::Raster<float> cost = travel_cost_raster(v, s, region_normalisers(v, 1000.0));
        EXPECT_FLOAT_EQ(cost[0], c.expected) << c.name;
    }
}

TEST(RegionCost, SlopeTermSaturatesAndElevationNormalises) {
    Terrain t(3, 1);
    // One row only, so the vertical difference is 0 and the slope comes from left and right alone.
    t.elevation = {0.0f, 0.5f, 1.0f};
    RegionsSettings s = settings();
    s.slope_cost_weight = 3.0f;
    const RegionTerrain v = t.view();
    const RegionNormalisers n = region_normalisers(v, 1000.0);  // slope scale 1, e_range 1
    const platform::Raster<float> cost = travel_cost_raster(v, s, n);
    // Every cell has gradient 0.5 * 0.5 or 0.5 * 1: s / (s + 1) of that.
    const float g_edge = 0.25f, g_mid = 0.5f;
    // The edge share is 0.25 / 1.25 = 0.2 and the middle share 0.5 / 1.5 = 1/3. Times 3 this adds
    // 0.6 and 1, for costs of 1.6, 3 and 3.6.
    EXPECT_FLOAT_EQ(cost[0], 0.0f * 2.0f + 1.0f + g_edge / (g_edge + 1.0f) * 3.0f);
    EXPECT_FLOAT_EQ(cost[1], 0.5f * 2.0f + 1.0f + g_mid / (g_mid + 1.0f) * 3.0f);
    EXPECT_FLOAT_EQ(cost[2], 1.0f * 2.0f + 1.0f + g_edge / (g_edge + 1.0f) * 3.0f);
    for (float c : cost) EXPECT_GE(c, 1.0f);
}

TEST(RegionCost, SeedDensityFromSlopeAndRiver) {
    struct Case {
        const char* name;
        float rugosity, river;
        std::vector<float> elevation, flow;
        std::vector<float> expected;
    };
    // The elevation range is 1 in the sloped cases, so density follows the raw gradients 0.25, 0.5
    // and 0.25. In the last case cell 0 has no flow and stays at 2 * 0.25 = 0.5, while the others
    // reach 2 and 2.5 before the clamp.
    const Case cases[] = {
        {"flat and dry", 0.7f, 0.5f, {0.3f, 0.3f, 0.3f}, {0, 0, 0}, {0, 0, 0}},
        {"slope relative to the land range", 1.0f, 0.0f, {0.0f, 0.5f, 1.0f}, {0, 0, 0}, {0.25f, 0.5f, 0.25f}},
        {"river share of the largest flow", 0.0f, 0.5f, {0.3f, 0.3f, 0.3f}, {0, 3, 15},
         {0.0f, 0.5f * std::log(4.0f) / std::log(16.0f), 0.5f}},
        {"clamped to 1", 2.0f, 2.0f, {0.0f, 0.5f, 1.0f}, {0, 3, 15}, {0.5f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Terrain t(3, 1);
        t.elevation = c.elevation;
        t.flow = c.flow;
        RegionsSettings s = settings();
        s.rugosity_weight = c.rugosity;
        s.river_density_weight = c.river;
        const RegionTerrain v = t.view();
        const platform::Raster<float> d = seed_density_raster(v, s, region_normalisers(v, 1000.0));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(d[i], c.expected[i]) << c.name << " cell " << i;
    }
}

TEST(RegionCost, RastersHaveTheSameBitsOnOneTwoAndEightThreads) {
    Terrain t(97, 61);
    // The short cycles mix sea, lake, cold, warm, dry and wet cells, so each branch of the cost is
    // taken. The periods 5, 7, 13 and 17 share no factor, which varies the combinations.
    for (std::size_t i = 0; i < t.elevation.size(); ++i) {
        t.elevation[i] = std::sin(static_cast<float>(i) * 0.37f);
        t.flow[i] = static_cast<float>(i % 13);
        t.temperature[i] = static_cast<float>(i % 7) / 20.0f;
        t.cell_values[i] = (i % 5 == 0) ? 0.2f : 0.8f;
        t.lake_depth[i] = (i % 17 == 0) ? 0.1f : 0.0f;
    }
    const RegionsSettings s = settings();
    std::vector<platform::Raster<float>> costs, densities;
    for (int n : {1, 2, 8}) {
        platform::with_threads(n, [&] {
            // The normalisers are computed again inside each thread count, so a difference there
            // would also show in the rasters.
            const RegionNormalisers norm = region_normalisers(t.view(), 1200.0);
            costs.push_back(travel_cost_raster(t.view(), s, norm));
            densities.push_back(seed_density_raster(t.view(), s, norm));
        });
    }
    // The single-thread run comes first in the list and serves as the reference.
    for (std::size_t r = 1; r < costs.size(); ++r) {
        EXPECT_EQ(std::memcmp(costs[r].data(), costs[0].data(), costs[0].size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(densities[r].data(), densities[0].data(), densities[0].size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace corvale
