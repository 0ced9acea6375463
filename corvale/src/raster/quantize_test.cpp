/*
 * Checks the quantisers against small hand-worked tables of exact codes, offsets and steps, then
 * on large inputs for error bounds and for equal results at several thread counts. The table tests
 * name each row through SCOPED_TRACE or a streamed value, so a failure points to its input. Large
 * inputs come from TestStream, whose fixed starting state makes a failing run repeat with the same
 * values. The threshold search is compared with a plain linear scan, and round trips go through
 * the dequantize function that readers use.
 */
#include "corvale/src/raster/quantize.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The range scan starts its minimum here, so an empty or all-NaN raster ends up with this as its
// offset.
constexpr float kMax = 3.4028235e38f;

template <class Code>
std::vector<float> dequantized(const QuantizedRaster<Code>& q) {
    std::vector<float> out;
    for (const Code c : q.codes) out.push_back(dequantize(q, c));
    return out;
}

// A small deterministic stream of floats in [lo, hi).
struct TestStream {
    // Advances by a 64-bit linear congruential step with wrapping products, so the starting value
    // fixes the whole sequence.
    std::uint64_t state;
    float next(float lo, float hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 24 bits, which a float holds exactly, so u is a multiple of 2^-24 and
        // stays below 1. The high bits are taken because the low bits of such a generator repeat
        // after short periods.
        const float u = static_cast<float>(state >> 40) * 0x1p-24f;
        return lo + (hi - lo) * u;
    }
};

// Linear-scan reference for the threshold code.
std::uint32_t reference_threshold_code(float offset, float step, float x) {
    // Code 65535 is not tried: it is the answer when no lower code reaches x. A NaN x fails each
    // comparison and gets it too.
    for (std::uint32_t c = 0; c < 65535; ++c) {
        if (std::fma(step, static_cast<float>(c), offset) >= x) return c;
    }
    return 65535;
}

TEST(QuantizeRaster, KeepsTheLandWaterSplitAtTheThreshold) {
    struct Case {
        const char* name;
        std::vector<float> values;
        float threshold;
        std::vector<std::uint16_t> codes;
        float offset;
        float step;
    };
    const float unit = 1.0f / 65535.0f;
    // A threshold that no code reaches gives t = 65535, and water must stay below t, so the
    // maximum 1.0 is held down to 65534. A NaN threshold acts the same way. NaN cells take t - 1,
    // or 0 when t is 0.
    const std::vector<Case> cases{
        {"zero and one", {0.0f, 1.0f}, 0.5f, {0, 65535}, 0.0f, unit},
        // 0.4999962 * 65535 rounds to 32768, the first land code: it moves down.
        {"just below the water level", {0.0f, 1.0f, 0.4999962f}, 0.5f, {0, 65535, 32767}, 0.0f, unit},
        // 0.5 is the value at code 32767.5; it rounds up to the first land code.
        {"exactly at the water level", {0.0f, 1.0f, 0.5f}, 0.5f, {0, 65535, 32768}, 0.0f, unit},
        // t = 32762; 0.49991 rounds to 32761 but is land.
        {"just above a water level between codes", {0.0f, 1.0f, 0.49991f}, 0.4999f, {0, 65535, 32762}, 0.0f, unit},
        {"water level above the maximum", {0.0f, 1.0f}, 2.0f, {0, 65534}, 0.0f, unit},
        {"water level below the minimum", {0.0f, 1.0f}, -1.0f, {0, 65535}, 0.0f, unit},
        {"NaN takes the last water code", {kNaN, 0.0f, 1.0f}, 0.5f, {32767, 0, 65535}, 0.0f, unit},
        {"NaN with every code land", {kNaN, 0.0f, 1.0f}, -1.0f, {0, 0, 65535}, 0.0f, unit},
        {"NaN water level", {0.0f, 1.0f}, kNaN, {0, 65534}, 0.0f, unit},
        {"constant", {0.3f, 0.3f, 0.3f}, 0.5f, {0, 0, 0}, 0.3f, 0.0f},
        {"empty", {}, 0.5f, {}, kMax, 0.0f},
        {"only NaN", {kNaN, kNaN}, 0.5f, {0, 0}, kMax, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuantizedRasterU16 q = quantize_raster(c.values, c.threshold);
        EXPECT_EQ(std::vector<std::uint16_t>(q.codes.begin(), q.codes.end()), c.codes);
        EXPECT_EQ(q.offset, c.offset);
        EXPECT_EQ(q.step, c.step);
        // With step 0 each code decodes to the offset alone, so there is no split between codes to
        // compare.
        if (q.step > 0.0f) {
            const float x = c.threshold;
            const std::vector<float> back = dequantized(q);
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                // A NaN cell compares false with the threshold, but its code may not: at threshold
                // -1 it is stored as code 0, which decodes to 0 and counts as land.
                if (std::isnan(c.values[i]) || std::isnan(x)) continue;
                EXPECT_EQ(back[i] >= x, c.values[i] >= x) << i;
            }
        }
    }
    // Both ends of the range come back exactly, although the step itself is a rounded float.
    EXPECT_EQ(dequantized(quantize_raster(std::vector<float>{0.0f, 1.0f}, 0.5f)), (std::vector<float>{0.0f, 1.0f}));
}

TEST(QuantizeRaster, ThresholdCodeIsTheFirstCodeReachingTheWaterLevel) {
    // Besides thresholds inside the range, the rows cover one equal to the offset and one below
    // it, where code 0 answers, and 1.0, which is first reached by 65535 itself and so gives the
    // same result as "none".
    const struct {
        float offset, step, x;
    } cases[] = {
        {0.0f, 1.0f / 65535.0f, 0.5f}, {-0.2f, 1.7f / 65535.0f, 0.5f}, {0.0f, 1.0f / 65535.0f, 0.0f},
        {0.0f, 1.0f / 65535.0f, 1.0f}, {0.0f, 1.0f / 65535.0f, 1.5f},  {0.0f, 1.0f / 65535.0f, kNaN},
        {-3.0f, 1e-4f, 2.0f},          {5.0f, 1e-6f, 4.0f},
    };
    // A literal result that does not lean on the reference scan: code 32767 decodes to about
    // 0.499992 and code 32768 to about 0.500008.
    EXPECT_EQ(threshold_code(0.0f, 1.0f / 65535.0f, 0.5f), 32768);
    for (const auto& c : cases) {
        EXPECT_EQ(threshold_code(c.offset, c.step, c.x), reference_threshold_code(c.offset, c.step, c.x))
            << c.offset << " " << c.step << " " << c.x;
    }
}

// Random values around a water level: the split is exact, every other value
// within half a step, and moved values within one step.
TEST(QuantizeRaster, RandomValuesKeepTheirSideAndStayWithinAStep) {
    TestStream rng{99};
    std::vector<float> values;
    for (int i = 0; i < 20000; ++i) values.push_back(rng.next(-1.0f, 2.0f));
    const float x = 0.5f;
    const QuantizedRasterU16 q = quantize_raster(values, x);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float back = dequantize(q, q.codes[i]);
        ASSERT_EQ(back >= x, values[i] >= x) << values[i];
        // The bound is a whole step because a value close to the threshold may get the neighbour
        // of its nearest code. Over this range a step is about 3 / 65535 = 4.6e-5.
        ASSERT_LE(std::fabs(back - values[i]), q.step * 1.0001f) << values[i];
    }
}

TEST(QuantizePlain, CodesTheRangeIn65536Or256Levels) {
    struct Case {
        const char* name;
        std::vector<float> values;
        std::vector<std::uint16_t> u16;
        std::vector<std::uint8_t> u8;
        float offset;
        float step16;
        float step8;
    };
    // The value 0 lies midway between codes in both widths, at 32767.5 and at 127.5, so the float
    // quotient settles which way it goes. No threshold is involved here, so NaN gets code 0 and
    // not a last water code.
    const std::vector<Case> cases{
        // 1 / (f32)(2 / 255) is 127.49999: the division, not the exact ratio, decides.
        {"range", {-1.0f, 1.0f, 0.0f}, {0, 65535, 32768}, {0, 255, 127}, -1.0f, 2.0f / 65535.0f, 2.0f / 255.0f},
        {"NaN gives code 0", {kNaN, 2.0f, 4.0f}, {0, 0, 65535}, {0, 0, 255}, 2.0f, 2.0f / 65535.0f, 2.0f / 255.0f},
        {"constant", {0.3f, 0.3f}, {0, 0}, {0, 0}, 0.3f, 0.0f, 0.0f},
        {"empty", {}, {}, {}, kMax, 0.0f, 0.0f},
        {"only NaN", {kNaN}, {0}, {0}, kMax, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuantizedRasterU16 a = quantize_raster_u16(c.values);
        EXPECT_EQ(std::vector<std::uint16_t>(a.codes.begin(), a.codes.end()), c.u16);
        EXPECT_EQ(a.offset, c.offset);
        EXPECT_EQ(a.step, c.step16);
        const QuantizedRasterU8 b = quantize_raster_u8(c.values);
        EXPECT_EQ(std::vector<std::uint8_t>(b.codes.begin(), b.codes.end()), c.u8);
        EXPECT_EQ(b.offset, c.offset);
        EXPECT_EQ(b.step, c.step8);
    }
    // The offset carries a constant raster by itself, so the value survives unrounded.
    const QuantizedRasterU8 constant = quantize_raster_u8(std::vector<float>{0.3f, 0.3f});
    EXPECT_EQ(dequantized(constant), (std::vector<float>{0.3f, 0.3f}));
}

TEST(QuantizeDistance, RoundsUpToAQuarterCellAndSaturates) {
    // Rounding up keeps a decoded distance from falling below the true one until it saturates:
    // 0.26 * 4 = 1.04 gives code 2, read back as 0.5. For 63.8 the product 255.2 rounds up to 256
    // and is clamped to 255.
    const std::vector<std::pair<float, std::uint8_t>> cases{
        {0.0f, 0},    {-0.0f, 0},    {0.1f, 1},     {0.25f, 1},   {0.26f, 2},        {1.0f, 4},
        {63.75f, 255}, {63.8f, 255}, {100.0f, 255}, {8.5070587e37f, 255}, {kNaN, 0}, {-3.0f, 0},
    };
    std::vector<float> d;
    for (const auto& c : cases) d.push_back(c.first);
    const QuantizedRasterU8 q = quantize_distance_u8(d);
    EXPECT_EQ(q.offset, 0.0f);
    EXPECT_EQ(q.step, 0.25f);
    ASSERT_EQ(q.codes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(q.codes[i], cases[i].second) << cases[i].first;
    // Index 8 is the distance 100, which reads back as 255 * 0.25.
    EXPECT_EQ(dequantize(q, q.codes[8]), 63.75f);
    // Offset and step are fixed and not taken from the data, so an empty input still reports 0.25
    // where the range quantisers report 0.
    const QuantizedRasterU8 empty = quantize_distance_u8({});
    EXPECT_TRUE(empty.codes.empty());
    EXPECT_EQ(empty.step, 0.25f);
}

TEST(NanIgnoringRange, IsTheSequentialScanWhateverTheThreadCount) {
    // Several parallel chunks; the minimum 0 appears as +0 first and as -0 in
    // a later chunk, so only a scan in index order keeps +0.
    std::vector<float> values(300000);
    TestStream rng{3};
    for (float& v : values) v = rng.next(0.5f, 8.0f);
    values[10] = 0.0f;
    values[250000] = -0.0f;
    // Placed ahead of the minimum, so it must neither become the running minimum nor block the
    // later 0.
    values[7] = kNaN;
    // Above the stream's upper limit of 8, so it is the one maximum.
    values[200001] = 9.0f;
    for (const int threads : {1, 2, 8}) {
        const ValueRange r = platform::with_threads(threads, [&] { return nan_ignoring_range(values); });
        // Compared as bits because -0.0f == 0.0f holds; a kept -0 would show as 0x80000000.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.min), 0u) << threads;
        EXPECT_EQ(r.max, 9.0f) << threads;
    }
    const ValueRange empty = nan_ignoring_range({});
    EXPECT_EQ(empty.min, kMax);
    EXPECT_EQ(empty.max, -kMax);
}

TEST(Quantizers, GiveTheSameBytesWithOneTwoAndEightThreads) {
    std::vector<float> values(300000);
    TestStream rng{5};
    for (float& v : values) v = rng.next(-2.0f, 3.0f);
    values[12345] = kNaN;
    auto run = [&] {
        return std::make_tuple(quantize_raster(values, 0.5f), quantize_raster_u16(values), quantize_raster_u8(values),
                               quantize_distance_u8(values));
    };
    // Offset and step come from the whole raster in the first three quantisers, so a range that
    // varied with the thread count would show in these comparisons as well as in the codes.
    const auto one = platform::with_threads(1, run);
    for (const int threads : {2, 8}) {
        const auto other = platform::with_threads(threads, run);
        EXPECT_TRUE(std::get<0>(one) == std::get<0>(other)) << threads;
        EXPECT_TRUE(std::get<1>(one) == std::get<1>(other)) << threads;
        EXPECT_TRUE(std::get<2>(one) == std::get<2>(other)) << threads;
        EXPECT_TRUE(std::get<3>(one) == std::get<3>(other)) << threads;
    }
}

}  // namespace
}  // namespace corvale
