/*
 * Checks the numeric helpers mostly at inputs where a plain cast, comparison or rounding would
 * fail or give another answer, with literals passed straight in and no state shared between tests.
 */
#include "platform/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::nan_max;
using platform::nan_min;
using platform::round_to;
using platform::saturating_cast;

TEST(Numeric, RoundsHalfAwayFromZero) {
    struct Case { double in; long long out; };
    // 2.5 tells this rule from half-to-even, which gives 2. The last input is the largest double
    // below 0.5; adding 0.5 and flooring would turn it into 1.
    for (auto c : std::vector<Case>{{0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {0.49999999999999994, 0}}) {
        EXPECT_EQ(round_to<long long>(c.in), c.out) << c.in;
    }
}

TEST(Numeric, SaturatingCastClampsAndMapsNanToZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(saturating_cast<std::uint32_t>(nan), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(-3.0f), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(inf), 4294967295u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(5e9f), 4294967295u);
    EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_cast<std::int16_t>(40000.0), 32767);
    EXPECT_EQ(saturating_cast<std::uint8_t>(255.9f), 255);
    EXPECT_EQ(saturating_cast<std::int32_t>(-7.9), -7);
    // The input is 2^64, which is also what the uint64 maximum rounds to as a double, so the >=
    // test has to catch it: converting it would be undefined.
    EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
}

TEST(Numeric, MinMaxIgnoreNan) {
    const double nan = std::nan("");
    EXPECT_EQ(nan_min(nan, 2.0), 2.0);
    EXPECT_EQ(nan_min(2.0, nan), 2.0);
    EXPECT_EQ(nan_max(1.0f, 3.0f), 3.0f);
    EXPECT_TRUE(std::isnan(nan_max(nan, nan)));
}

TEST(Numeric, TotalOrderSortsNegativeZeroBeforeZeroAndNanLast) {
    std::vector<float> v{1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, -std::numeric_limits<float>::infinity(), -1.0f};
    // Plain < is no valid sort order once a NaN is present. Here -0.0 gets key -1 and 0.0 gets key
    // 0.
    std::sort(v.begin(), v.end(), [](float a, float b) { return platform::total_less(a, b); });
    EXPECT_EQ(v[0], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(v[1], -1.0f);
    // Only the sign bit can tell the zeros apart, as -0.0 == 0.0.
    EXPECT_TRUE(std::signbit(v[2]));
    EXPECT_FALSE(std::signbit(v[3]));
    EXPECT_EQ(v[4], 1.0f);
    EXPECT_TRUE(std::isnan(v[5]));
}

}  // namespace
