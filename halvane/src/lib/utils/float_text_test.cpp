/*
 * Checks the printed form of whole, fractional, negative and infinite floats against a table, and
 * shows the value of a case that fails.
 */
#include "halvane/src/lib/utils/float_text.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace halvane {
namespace {

TEST(FloatDebugText, ShortestWithPointZeroOnWholeValues) {
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1.0"}, {0.25f, "0.25"}, {0.1f, "0.1"}, {-3.0f, "-3.0"}, {0.0f, "0.0"}, {12.5f, "12.5"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(float_debug_text(v), text) << v;
}

}  // namespace
}  // namespace halvane
