#include "corvale/src/rainfall/normalize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvale {
namespace {

TEST(NormalizeLandMoisture, StretchesBetweenThePercentiles) {
    // 101 land values 0, 1, ..., 100 in scrambled order.
    std::vector<float> m;
    for (int i = 0; i <= 100; ++i) m.push_back(static_cast<float>((i * 37) % 101));
    const std::vector<std::uint8_t> land(m.size(), 1);
    const struct {
        float clip;
        float lo, hi;
    } cases[] = {
        {0.02f, 2.0f, 98.0f},
        {0.0f, 0.0f, 100.0f},
        {-0.3f, 0.0f, 100.0f},   // below 0 acts as 0
        {0.25f, 25.0f, 75.0f},
        {0.9f, 49.0f, 51.0f},    // above 0.49 acts as 0.49
        {0.015f, 1.0f, 99.0f},   // the f32 clip widened: 1.4999999 rounds down, 98.5000000 up
    };
    for (const auto& c : cases) {
        std::vector<float> out = m;
        normalize_land_moisture(out, land, c.clip);
        for (std::size_t i = 0; i < m.size(); ++i) {
            float expected = (m[i] - c.lo) / (c.hi - c.lo);
            expected = expected < 0.0f ? 0.0f : (expected > 1.0f ? 1.0f : expected);
            ASSERT_EQ(out[i], expected) << c.clip << " at " << m[i];
        }
    }
}

TEST(NormalizeLandMoisture, OceanCellsAreLeftAlone) {
    std::vector<float> m{5.0f, 0.2f, 7.0f, 0.9f, 9.0f};
    const std::vector<std::uint8_t> land{1, 0, 1, 0, 1};
    normalize_land_moisture(m, land, 0.0f);
    EXPECT_EQ(m, (std::vector<float>{0.0f, 0.2f, 0.5f, 0.9f, 1.0f}));
}

TEST(NormalizeLandMoisture, NothingToStretch) {
    const struct {
        std::vector<float> m;
        std::vector<std::uint8_t> land;
    } cases[] = {
        {{0.3f, 0.7f}, {0, 0}},                    // no land
        {{0.3f, 0.7f}, {1, 0}},                    // a single land cell
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}},           // no spread
        {{0.5f, 0.5f + 1e-7f, 0.5f}, {1, 1, 1}},   // spread at most 2^-23
    };
    for (const auto& c : cases) {
        std::vector<float> out = c.m;
        normalize_land_moisture(out, c.land, 0.0f);
        EXPECT_EQ(out, c.m);
    }
}

TEST(NormalizeLandMoisture, PercentilesInTheTotalOrder) {
    // -NaN sorts first and +NaN last, so with clip 0 they are lo and hi and
    // the spread is NaN: nothing changes. With a clip that skips them the
    // finite values stretch.
    const float nan = std::nanf("");
    std::vector<float> m{-nan, 1.0f, 2.0f, 3.0f, nan};
    const std::vector<std::uint8_t> land(5, 1);
    std::vector<float> out = m;
    normalize_land_moisture(out, land, 0.0f);
    EXPECT_EQ(out[2], 2.0f);
    out = m;
    normalize_land_moisture(out, land, 0.25f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], 1.0f);
}

}  // namespace
}  // namespace corvale
