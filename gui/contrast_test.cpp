/*
 * Checks contrast ratios at both ends of the scale and between them, and blending at full, zero
 * and partial opacity.
 */
#include "gui/contrast.hpp"

#include <gtest/gtest.h>

namespace gui {
namespace {

TEST(Contrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(contrast_ratio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio({255, 255, 255}, {255, 255, 255}), 1.0, 1e-9);
    // ImGui's dark histogram yellow behind white text: hard to read.
    EXPECT_LT(contrast_ratio({255, 255, 255}, {230, 179, 0}), 2.0);
    EXPECT_NEAR(contrast_ratio({128, 128, 128}, {255, 255, 255}), 3.95, 0.01);
}

TEST(Contrast, ColourOverAnother) {
    EXPECT_EQ(over({0, 0, 0}, 255, {255, 255, 255}), (Rgb{0, 0, 0}));
    EXPECT_EQ(over({0, 0, 0}, 0, {255, 255, 255}), (Rgb{255, 255, 255}));
    // The bottom keeps 255 - 170 = 85 parts of 255, so white under black leaves 85.
    EXPECT_EQ(over({0, 0, 0}, 170, {255, 255, 255}), (Rgb{85, 85, 85}));
}

}  // namespace
}  // namespace gui
