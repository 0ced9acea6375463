#include "corvale/src/rainfall/rainfall.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvale {
namespace {

// One wind direction for every row and no normalisation, so single sweeps
// can be followed by hand. world_span 10.
RainfallSettings one_direction(float degrees) {
    RainfallSettings s;
    s.wind_direction_degrees = degrees;
    s.wind_spread_degrees = 0.0f;
    s.circulation_bands = 0;
    s.normalize_land_rainfall = false;
    return s;
}

StageContext span_ten() {
    StageContext c;
    c.zoom = 10.0 / 16000.0;
    c.generation_scale = 1.0;
    c.water_level_threshold = 0.5f;
    return c;
}

RainfallInput grid_input(const RainfallSettings& s, std::uint32_t w, std::uint32_t h, std::vector<float> land_values,
                         std::vector<float> heights) {
    RainfallInput in;
    in.settings = s;
    in.elevation.width = w;
    in.elevation.height = h;
    in.elevation.elevation.assign(heights.begin(), heights.end());
    in.elevation.coast_distance.assign(heights.size(), 0.0f);
    in.cell_values.assign(land_values.begin(), land_values.end());
    in.context = span_ten();
    return in;
}

TEST(RunRainfall, EmptyGridGivesEmptyMoisture) {
    for (auto [w, h] : {std::pair{0u, 5u}, std::pair{7u, 0u}, std::pair{0u, 0u}}) {
        const MoistureField m = run_rainfall(grid_input(RainfallSettings{}, w, h, {}, {}));
        EXPECT_TRUE(m.moisture.empty());
        EXPECT_EQ(m.width, w);
        EXPECT_EQ(m.height, h);
    }
}

TEST(RunRainfall, OceanPicksUpVapourDownwindUpToOne) {
    // All ocean, wind toward +x: column x carries (x + 1) gains, capped at 1.
    const std::uint32_t w = 9, h = 4;
    const RainfallSettings s = one_direction(90.0f);
    const MoistureField m = run_rainfall(grid_input(s, w, h, std::vector<float>(w * h, 0.0f), std::vector<float>(w * h, -0.1f)));
    ASSERT_EQ(m.moisture.size(), w * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        float expected = 0.0f;
        for (std::uint32_t x = 0; x < w; ++x) {
            expected = std::min(expected + s.ocean_moisture_gain, 1.0f);
            EXPECT_FLOAT_EQ(m.moisture[y * w + x], expected) << x << "," << y;
        }
    }
    EXPECT_EQ(m.moisture[8], 1.0f);
}

TEST(RunRainfall, NegativeOceanGainIsOnlyBoundedAbove) {
    RainfallSettings s = one_direction(180.0f);
    s.ocean_moisture_gain = -0.25f;
    const MoistureField m = run_rainfall(grid_input(s, 2, 3, std::vector<float>(6, 0.0f), std::vector<float>(6, 0.0f)));
    EXPECT_FLOAT_EQ(m.moisture[0], -0.25f);
    EXPECT_FLOAT_EQ(m.moisture[5], -0.75f);
}

TEST(RunRainfall, DiagonalSweepFedOnlyFromBesideTheUpwindCell) {
    // One column, wind at 45 degrees: every cell's upwind cell lies outside
    // the grid, but for the top cell the source beside it, two rows down, is
    // inside.
    const RainfallSettings s = one_direction(45.0f);
    const MoistureField m = run_rainfall(grid_input(s, 1, 3, std::vector<float>(3, 0.0f), std::vector<float>(3, 0.0f)));
    EXPECT_FLOAT_EQ(m.moisture[2], 0.15f);
    EXPECT_FLOAT_EQ(m.moisture[1], 0.15f);
    EXPECT_FLOAT_EQ(m.moisture[0], 0.3f);
}

TEST(RunRainfall, SaturationModelRainsOutAndRefills) {
    // Ocean, then two flat land cells at height 0 (capacity 1), wind toward +x.
    const RainfallSettings s = one_direction(90.0f);
    const MoistureField m = run_rainfall(grid_input(s, 3, 1, {0.0f, 1.0f, 1.0f}, {-0.1f, 0.0f, 0.0f}));
    const float share = 1.0f / 10.0f;                       // s / V
    const float m1 = 0.15f;                                  // vapour arriving from the sea
    const float bg1 = m1 * s.baseline_rain_fraction * share;
    const float rest1 = m1 - bg1;
    const float refill1 = (1.0f - rest1) * (share * s.land_evapotranspiration);
    const float m2 = rest1 + refill1 - 1.0f * (s.evaporation_decay / 10.0f);
    EXPECT_FLOAT_EQ(m.moisture[0], 0.15f);
    EXPECT_FLOAT_EQ(m.moisture[1], bg1);                     // 0.09
    EXPECT_FLOAT_EQ(m.moisture[2], m2 * s.baseline_rain_fraction * share);  // 0.3444
    EXPECT_NEAR(m.moisture[2], 0.3444f, 1e-6f);
}

TEST(RunRainfall, SaturationCondensesVapourAboveCapacity) {
    // A high cell has a small capacity: what the air carries above it falls.
    RainfallSettings s = one_direction(90.0f);
    s.baseline_rain_fraction = 0.0f;
    s.ocean_moisture_gain = 1.0f;
    const float height = 1.0f;
    const MoistureField m = run_rainfall(grid_input(s, 2, 1, {0.0f, 1.0f}, {-0.1f, height}));
    const float capacity = std::exp(-height / s.saturation_scale_height);
    EXPECT_FLOAT_EQ(m.moisture[1], (1.0f - capacity) * s.condensation_efficiency);
}

TEST(RunRainfall, OrographicModelRainsWhereTheAirRises) {
    RainfallSettings s = one_direction(90.0f);
    s.saturation_scale_height = 0.0f;
    const MoistureField m = run_rainfall(grid_input(s, 3, 1, {0.0f, 1.0f, 1.0f}, {-0.1f, 0.0f, 1.0f}));
    // Flat first land cell: no rain from rising, background rain from the
    // vapour left; the second rises by the whole normalised range.
    const float v1 = 0.15f - 0.0f - 1.0f * (s.evaporation_decay / 10.0f);
    EXPECT_FLOAT_EQ(m.moisture[1], std::min(v1 * s.baseline_rain_fraction, 1.0f));
    const float rain2 = v1 * s.orographic_rainout * 1.0f;
    const float v2 = std::max(v1 - rain2 - 0.05f, 0.0f);
    EXPECT_FLOAT_EQ(m.moisture[2], std::min(rain2 + v2 * s.baseline_rain_fraction, 1.0f));
}

TEST(RunRainfall, LandValuesDecideOceanAndLand) {
    // NaN counts as land, the threshold itself is land, and a cell beyond
    // the land value raster counts as value 0: ocean. Same chain of flat
    // cells as above, followed by the ocean cell picking vapour up again.
    const RainfallSettings s = one_direction(90.0f);
    const MoistureField m = run_rainfall(grid_input(s, 4, 1, {0.0f, std::nanf(""), 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(m.moisture[0], 0.15f);
    EXPECT_NEAR(m.moisture[1], 0.09f, 1e-6f);
    EXPECT_NEAR(m.moisture[2], 0.3444f, 1e-6f);
    EXPECT_NEAR(m.moisture[3], 0.64184f + 0.15f, 1e-6f);
}

TEST(RunRainfall, BlendWeightsEachDirectionPerRow) {
    // Wind 45 with a 90-degree cone: directions 0, 45 and 90 with weights
    // cos(pi/4), 1, cos(pi/4), normalised; the rest get nothing.
    RainfallSettings s;
    s.wind_direction_degrees = 45.0f;
    s.wind_spread_degrees = 90.0f;
    s.circulation_bands = 0;
    s.normalize_land_rainfall = false;
    const std::uint32_t w = 5, h = 5;
    const MoistureField blended = run_rainfall(grid_input(s, w, h, std::vector<float>(w * h, 0.0f), std::vector<float>(w * h, 0.0f)));
    const float w0 = std::cos(45.0f * 1.5707964f / 90.0f);
    const float sum = w0 + 1.0f + w0;
    float parts[3][25];
    const float bearings[3] = {0.0f, 45.0f, 90.0f};
    for (int k = 0; k < 3; ++k) {
        const MoistureField one = run_rainfall(grid_input(one_direction(bearings[k]), w, h, std::vector<float>(w * h, 0.0f),
                                                          std::vector<float>(w * h, 0.0f)));
        for (std::size_t i = 0; i < w * h; ++i) parts[k][i] = one.moisture[i];
    }
    for (std::size_t i = 0; i < w * h; ++i) {
        const float expected = (w0 / sum) * parts[0][i] + (1.0f / sum) * parts[1][i] + (w0 / sum) * parts[2][i];
        EXPECT_FLOAT_EQ(blended.moisture[i], expected) << i;
    }
}

TEST(RunRainfall, LandIsNormalisedOceanIsNot) {
    RainfallSettings s;  // built-in settings, normalisation on
    const std::uint32_t w = 16, h = 16;
    std::vector<float> values(w * h, 0.0f);
    std::vector<float> heights(w * h, -0.05f);
    for (std::uint32_t y = 4; y < 12; ++y) {
        for (std::uint32_t x = 4; x < 12; ++x) {
            values[y * w + x] = 1.0f;
            heights[y * w + x] = 0.05f * static_cast<float>(x - 3);
        }
    }
    const MoistureField m = run_rainfall(grid_input(s, w, h, values, heights));
    float lo = 2.0f, hi = -1.0f;
    for (std::size_t i = 0; i < w * h; ++i) {
        if (values[i] == 1.0f) {
            lo = std::min(lo, m.moisture[i]);
            hi = std::max(hi, m.moisture[i]);
        } else {
            EXPECT_LE(m.moisture[i], 1.0f);
            EXPECT_GT(m.moisture[i], 0.0f);
        }
    }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
}

}  // namespace
}  // namespace corvale
