/*
 * Checks the hue rule for roots, for children and for cyclic parent maps, with one full colour
 * worked out by hand. Child hues are compared as signed gaps on the circle, since a plain
 * difference would jump at 0 degrees.
 */
#include "halvane/src/bin/snapshot/lineage_color.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace halvane::viewer {
namespace {

// Takes the shorter way round: child 335 and parent 0 give 335 - 360 = -25.
float hue_gap(float child, float parent) {
    float d = child - parent;
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

TEST(LineageColor, RootHueFollowsTheGoldenAngle) {
    const std::map<CivilisationId, CivilisationId> none;
    // A civilisation without a parent is its own root, so its hue is the wrapped product: 17 ×
    // 137.508 = 2337.636 gives 177.636.
    for (CivilisationId k : {0, 1, 2, 5, 17}) {
        EXPECT_FLOAT_EQ(lineage_hue(k, none), std::fmod(static_cast<float>(k) * 137.508f, 360.0f)) << k;
    }
    // Hue 0: (v, p, p) at value 0.95 and 0.361, in sRGB.
    EXPECT_EQ(lineage_color(0, none), (Rgba8{249, 162, 162, 255}));
}

TEST(LineageColor, ChildrenSitEighteenToThirtyNineDegreesFromTheirParent) {
    // Ids 1 to 39 pass through all 22 remainders, so the smallest and the largest turn both occur.
    for (CivilisationId child = 1; child < 40; ++child) {
        const std::map<CivilisationId, CivilisationId> parents{{child, 0}};
        const float gap = hue_gap(lineage_hue(child, parents), lineage_hue(0, parents));
        EXPECT_GE(std::abs(gap), 18.0f - 1e-3f) << child;
        EXPECT_LE(std::abs(gap), 39.0f + 1e-3f) << child;
        // Odd ids turn one way, even ids the other.
        EXPECT_EQ(gap < 0.0f, child % 2 == 1) << child;
    }
}

TEST(LineageColor, CyclesStopAtTheFirstRepeat) {
    const std::map<CivilisationId, CivilisationId> cycle{{1, 2}, {2, 1}};
    const float h = lineage_hue(1, cycle);
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 360.0f);
    // Chain [1, 2]: root 2, then 1's offset.
    const std::map<CivilisationId, CivilisationId> plain{{1, 2}};
    EXPECT_FLOAT_EQ(h, lineage_hue(1, plain));
    EXPECT_EQ(lineage_color(1, cycle).a, 255);
}

}  // namespace
}  // namespace halvane::viewer
