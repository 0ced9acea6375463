/*
 * Compares exact texts for both signs, fractions, whole numbers and the infinities.
 */
#include "pellmark/src/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pellmark {
namespace {

TEST(ShortestFloatText, PositionalShortestForm) {
    const float inf = std::numeric_limits<float>::infinity();
    // The largest float has 8 digits and exponent 38, so its point sits after 39 places and 31
    // zeros are added.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.5f, "1.5"},        {2.0f, "2"},          {0.25f, "0.25"},      {-1.25f, "-1.25"},
        {0.1f, "0.1"},        {1.1f, "1.1"},        {0.0f, "0"},          {1e-7f, "0.0000001"},
        {1e10f, "10000000000"}, {123456.7f, "123456.7"}, {inf, "inf"},    {-inf, "-inf"},
        {3.4028235e38f, "340282350000000000000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.value), c.text);
}

}  // namespace
}  // namespace pellmark
