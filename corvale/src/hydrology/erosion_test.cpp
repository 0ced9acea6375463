#include "corvale/src/hydrology/erosion.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/hydrology/flow.hpp"

namespace {

using corvale::kNoReceiver;

TEST(HydraulicErosion, WorkedExampleAtDefaults) {
    // m = 0.5, n = 1, coefficient 0.0625, elapsed time factor 2: flow 4 and
    // drop 0.1 cut by 2 * ((2 * 0.0625) * 0.1), one fortieth.
    std::vector<float> s{0.1f, 0.2f};
    const std::vector<std::uint32_t> receiver{kNoReceiver, 0};
    const std::vector<float> flow{1.0f, 4.0f};
    const float change = corvale::apply_hydraulic_erosion(s, receiver, flow, 0.5f, 1.0f, 0.0625f, 2.0f);
    const float drop = 0.2f - 0.1f;
    const float cut = 2.0f * ((2.0f * 0.0625f) * drop);
    EXPECT_NEAR(cut, 1.0f / 40.0f, 1e-8f);
    EXPECT_EQ(s[1], 0.2f - cut);
    EXPECT_EQ(s[0], 0.1f);
    EXPECT_EQ(change, 0.2f - s[1]);
}

TEST(HydraulicErosion, ExponentsAndNeverBelowTheReceiver) {
    struct Case {
        const char* name;
        float area_exp, slope_exp, coefficient;
        float h, hr, flow;
        float expected;
    };
    const Case cases[] = {
        // A huge cut stops at the receiver's height.
        {"clamped to receiver", 0.5f, 1.0f, 100.0f, 1.0f, 0.25f, 4.0f, 0.25f},
        // Exponent 0 makes the factor 1 (powf(x, 0) = 1, even for a zero drop).
        {"zero exponents", 0.0f, 0.0f, 0.01f, 0.5f, 0.5f, 9.0f, 0.5f},
        {"zero exponents with drop", 0.0f, 0.0f, 0.01f, 0.5f, 0.25f, 9.0f, 0.5f - 1.0f * (1.0f * 0.01f * 1.0f) * 2.0f},
        {"general powers", 1.0f, 2.0f, 0.5f, 0.5f, 0.25f, 2.0f,
         0.5f - 2.0f * ((std::pow(2.0f, 1.0f) * 0.5f) * std::pow(0.25f, 2.0f))},
    };
    for (const Case& c : cases) {
        std::vector<float> s{c.hr, c.h};
        const std::vector<std::uint32_t> receiver{kNoReceiver, 0};
        const std::vector<float> flow{1.0f, c.flow};
        corvale::apply_hydraulic_erosion(s, receiver, flow, c.area_exp, c.slope_exp, c.coefficient, 2.0f);
        EXPECT_EQ(s[1], c.expected) << c.name;
    }
}

TEST(HydraulicErosion, CellBelowItsReceiverRisesWithoutCounting) {
    // Inside a filled depression the receiver can be higher on the surface.
    std::vector<float> s{0.5f, 0.2f};
    const std::vector<std::uint32_t> receiver{kNoReceiver, 0};
    const std::vector<float> flow{1.0f, 4.0f};
    const float change = corvale::apply_hydraulic_erosion(s, receiver, flow, 0.5f, 1.0f, 0.0625f, 2.0f);
    EXPECT_EQ(s[1], 0.5f);
    EXPECT_EQ(change, 0.0f);
}

TEST(HydraulicErosion, ReadsReceiversAlreadyUpdatedThisPass) {
    // Cell 1 drains to 0, cell 2 to 1: cell 2 sees cell 1's new height.
    std::vector<float> s{0.0f, 0.5f, 0.6f};
    const std::vector<std::uint32_t> receiver{kNoReceiver, 0, 1};
    const std::vector<float> flow{1.0f, 1.0f, 1.0f};
    corvale::apply_hydraulic_erosion(s, receiver, flow, 0.5f, 1.0f, 1000.0f, 1.0f);
    EXPECT_EQ(s[1], 0.0f);
    EXPECT_EQ(s[2], 0.0f);
}

struct ThermalCase {
    const char* name;
    std::uint32_t w, h;
    std::vector<float> surface;
    std::vector<float> values;
    float talus;
    std::vector<float> expected;
    float expected_change;
};

TEST(ThermalErosion, TransfersAboveTheTalusLimit) {
    const float strength = 0.3f;
    const float above = ((1.0f * (0.6f - 0.5f)) * strength) * 0.5f;
    const float two_givers = ((1.0f * (1.0f - 0.5f)) * strength) * 0.5f;
    const ThermalCase cases[] = {
        {"slope equal to talus moves nothing", 2, 1, {0.5f, 0.0f}, {1, 1}, 0.5f, {0.5f, 0.0f}, 0.0f},
        {"slope above talus", 2, 1, {0.6f, 0.0f}, {1, 1}, 0.5f, {0.6f - above, above}, above},
        // Both ends shed into the middle; each loses its own amount.
        {"two givers", 3, 1, {1.0f, 0.0f, 1.0f}, {1, 1, 1}, 0.5f,
         {1.0f - two_givers, two_givers + two_givers, 1.0f - two_givers}, two_givers + two_givers},
        // Water receives but never gives.
        {"water does not give", 2, 1, {0.0f, 5.0f}, {1, 0}, 0.5f, {0.0f, 5.0f}, 0.0f},
        {"land gives into water", 2, 1, {5.0f, 0.0f}, {1, 0}, 0.5f,
         {5.0f - ((1.0f * (5.0f - 0.5f)) * strength) * 0.5f, ((1.0f * (5.0f - 0.5f)) * strength) * 0.5f},
         ((1.0f * (5.0f - 0.5f)) * strength) * 0.5f},
    };
    for (const ThermalCase& c : cases) {
        std::vector<float> s = c.surface;
        const float change = corvale::apply_thermal_erosion(s, c.values, 0.5f, c.w, c.h, c.talus, strength);
        EXPECT_EQ(s, c.expected) << c.name;
        EXPECT_EQ(change, c.expected_change) << c.name;
    }
}

TEST(ThermalErosion, DiagonalSteepestUsesItsDistance) {
    // 2 x 2: the top-left cell's steepest drop is the diagonal one.
    std::vector<float> s{3.0f, 2.0f, 2.0f, 0.0f};
    const std::vector<float> values(4, 1.0f);
    corvale::apply_thermal_erosion(s, values, 0.5f, 2, 2, 0.5f, 0.3f);
    const float best = (3.0f - 0.0f) / 1.4142135f;
    const float amount = ((1.4142135f * (best - 0.5f)) * 0.3f) * 0.5f;
    // Cells 1 and 2 shed straight down to cell 3 (slope 2, distance 1).
    const float side_amount = ((1.0f * (2.0f - 0.5f)) * 0.3f) * 0.5f;
    EXPECT_EQ(s[0], 3.0f - amount);
    EXPECT_EQ(s[1], 2.0f - side_amount);
    EXPECT_EQ(s[3], 0.0f + amount + side_amount + side_amount);
}

TEST(LandFloor, OnlyLandIsRaised) {
    std::vector<float> s{-1.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<std::uint8_t> mask{1, 0, 1, 1};
    corvale::apply_land_floor(s, mask, 0.0001f);
    EXPECT_EQ(s[0], 0.0001f);
    EXPECT_EQ(s[1], -1.0f);  // water keeps a negative height
    EXPECT_EQ(s[2], 0.5f);
    EXPECT_EQ(s[3], 0.0001f);  // the maximum ignores NaN
}

}  // namespace
