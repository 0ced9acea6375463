#include "corvale/src/rainfall/wind.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace corvale {
namespace {

int only_direction(const DirectionWeights& w) {
    int found = -1;
    for (int i = 0; i < 8; ++i) {
        if (w[i] == 0.0f) continue;
        if (w[i] != 1.0f || found >= 0) return -1;
        found = i;
    }
    return found;
}

TEST(DirectionWeights, WithoutSpreadTheNearestDirectionAlone) {
    const struct {
        float angle, spread;
        int direction;
    } cases[] = {
        {22.5f, 0.0f, 1},    // half way rounds away from zero
        {-22.5f, 0.0f, 7},   // -1 modulo 8
        {90.0f, 0.0f, 2},
        {0.0f, 0.0f, 0},
        {359.0f, 0.0f, 0},   // 8 modulo 8
        {270.0f, -5.0f, 6},
        {181.0f, NAN, 4},
        {NAN, 0.0f, 0},
        {22.5f, 1.0f, 1},    // a cone too narrow to catch a direction
        {NAN, 70.0f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(only_direction(direction_weights(c.angle, c.spread)), c.direction) << c.angle << " " << c.spread;
    }
}

TEST(DirectionWeights, ConeOfCosinesNormalisedToOne) {
    const DirectionWeights w = direction_weights(90.0f, 70.0f);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[4], 0.0f);
    EXPECT_EQ(w[5], 0.0f);
    EXPECT_EQ(w[6], 0.0f);
    EXPECT_EQ(w[7], 0.0f);
    EXPECT_EQ(w[1], w[3]);
    const float side = std::cos(45.0f * 1.5707964f / 70.0f);
    EXPECT_FLOAT_EQ(w[2], 1.0f / (1.0f + 2.0f * side));
    EXPECT_FLOAT_EQ(w[1], side / (1.0f + 2.0f * side));
    // Angles wrap around: -270 is 90.
    EXPECT_EQ(direction_weights(-270.0f, 70.0f), w);
}

TEST(RowWindAngle, CirculationBands) {
    RainfallSettings s;
    s.wind_direction_degrees = 90.0f;
    s.circulation_band_sharpness = 3.0f;
    for (std::uint32_t bands : {0u, 1u}) {
        s.circulation_bands = bands;
        for (std::uint32_t y = 0; y < 8; ++y) EXPECT_EQ(row_wind_angle(s, y, 8), 90.0f);
    }
    // Two belts over 8 rows: with sharpness 3 the wave is clamped to +1 in
    // the upper half (the wind as set) and to -1 in the lower half (the wind
    // reversed).
    s.circulation_bands = 2;
    for (std::uint32_t y = 0; y < 4; ++y) EXPECT_EQ(row_wind_angle(s, y, 8), 90.0f) << y;
    for (std::uint32_t y = 4; y < 8; ++y) EXPECT_EQ(row_wind_angle(s, y, 8), 270.0f) << y;
    // Softer belts turn the wind part of the way.
    s.circulation_band_sharpness = 1.0f;
    const float wave = std::sin((0.5f / 8.0f) * (2.0f * 3.1415927f));
    EXPECT_EQ(row_wind_angle(s, 0, 8), 90.0f + 90.0f * (1.0f - wave));
    EXPECT_GT(row_wind_angle(s, 0, 8), 90.0f);
    EXPECT_LT(row_wind_angle(s, 0, 8), 180.0f);
}

TEST(RowDirectionWeights, OneSetPerRow) {
    RainfallSettings s;
    s.wind_spread_degrees = 0.0f;
    s.circulation_bands = 2;
    const auto rows = row_direction_weights(s, 8);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(only_direction(rows[1]), 2);
    EXPECT_EQ(only_direction(rows[6]), 6);
}

}  // namespace
}  // namespace corvale
