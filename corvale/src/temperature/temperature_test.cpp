/*
 * Runs the temperature stage on small hand-built grids and compares the field with values worked
 * out from its formula. plain_settings leaves only the latitude term, so a test can switch on
 * elevation cooling or warp and see that term alone. make_input wraps the settings and an
 * elevation grid as the stage's input, and temperature_of runs it and unwraps a result that must
 * succeed. Where the bits matter, fields are compared exactly, either with same_bytes or against
 * floats computed in the stage's own order of operations. The last tests cover thread count and
 * the limit on octaves.
 */
#include "corvale/src/temperature/temperature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/testing/same_bytes.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// Settings whose only term is the latitude profile.
TemperatureSettings plain_settings() {
    TemperatureSettings s;
    s.climate_minimum = 0.2f;
    s.climate_maximum = 0.8f;
    // Both strengths are cleared explicitly because a default TemperatureSettings has cooling and
    // warp switched on.
    s.elevation_strength = 0.0f;
    s.latitude_warp_strength = 0.0f;
    return s;
}

StageContext context(std::uint64_t seed = 7) {
    StageContext c;
    c.seed = seed;
    c.zoom = 1.0;
    c.generation_scale = 0.01;  // world_span 160
    return c;
}

TemperatureInput make_input(TemperatureSettings s, std::uint32_t w, std::uint32_t h, std::vector<float> elevation,
                            std::uint64_t seed = 7) {
    TemperatureInput in;
    in.settings = s;
    in.hydrology.width = w;
    in.hydrology.height = h;
    in.hydrology.elevation.assign(elevation.begin(), elevation.end());
    // Flow takes its length from elevation, so the caller must pass w * h heights for the two
    // grids to agree with the stated size.
    in.hydrology.flow.assign(elevation.size(), 1.0f);
    in.context = context(seed);
    return in;
}

std::vector<float> ramp(std::uint32_t w, std::uint32_t h) {
    std::vector<float> e(static_cast<std::size_t>(w) * h);
    // Scattered heights from -0.5 to 1.5: cell 0 gets -0.5, cell 1 gets 0.24 and cell 3 (111 % 101
    // = 10) gets -0.3. As 37 and 101 share no factor, values repeat only after 101 cells.
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<float>((i * 37) % 101) / 50.0f - 0.5f;
    return e;
}

using corvale::testing::same_bytes;

// The field of a run that must succeed.
TemperatureField temperature_of(TemperatureInput input) { return run_temperature(std::move(input)).value(); }

TEST(Temperature, EmptyGridKeepsItsSize) {
    const struct {
        std::uint32_t w, h;
    } cases[] = {{0, 5}, {5, 0}, {0, 0}};
    // A zero in either dimension leaves no cells, yet the other dimension must come back as given
    // rather than collapse to 0.
    for (const auto& c : cases) {
        const TemperatureField f = temperature_of(make_input(TemperatureSettings{}, c.w, c.h, {}));
        EXPECT_TRUE(f.temperature.empty());
        EXPECT_EQ(f.width, c.w);
        EXPECT_EQ(f.height, c.h);
    }
}

TEST(Temperature, LatitudeProfileIsWarmestOnTheMiddleRow) {
    const std::uint32_t w = 3, h = 5;
    const TemperatureField f = temperature_of(make_input(plain_settings(), w, h, std::vector<float>(w * h, 0.0f)));
    ASSERT_EQ(f.temperature.size(), std::size_t{w * h});
    // lat = (y + 0.5) / 5 - 0.5; t = 0.8 - 2|lat| * 0.6.
    const float expected[] = {0.8f - (2.0f * std::fabs(0.5f / 5.0f - 0.5f)) * 0.6f,
                              0.8f - (2.0f * std::fabs(1.5f / 5.0f - 0.5f)) * 0.6f, 0.8f,
                              0.8f - (2.0f * std::fabs(3.5f / 5.0f - 0.5f)) * 0.6f,
                              0.8f - (2.0f * std::fabs(4.5f / 5.0f - 0.5f)) * 0.6f};
    // By row the values are about 0.32, 0.56, 0.8, 0.56 and 0.32. EXPECT_EQ wants the exact float,
    // so the expected expressions must keep the order of operations they have.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(f.temperature[y * w + x], expected[y]) << x << "," << y;
    // Compared with a tolerance, since 0.5 / 5 - 0.5 and 4.5 / 5 - 0.5 may round differently.
    EXPECT_FLOAT_EQ(f.temperature[0], f.temperature[(h - 1) * w]) << "symmetric about the middle";
    EXPECT_LT(f.temperature[0], 0.8f);
    // Rows are sampled at their centres, so lat stops at 0.4 from the middle, short of 0.5, and
    // the edge rows stay above the cold end.
    EXPECT_GT(f.temperature[0], 0.2f);
}

TEST(Temperature, ClimateEndsInEitherOrderAndNanGivesWay) {
    const std::uint32_t w = 4, h = 6;
    TemperatureSettings base = plain_settings();
    // Cooling is on so that the comparisons also cover how it combines with the climate range.
    base.elevation_strength = 0.3f;
    const TemperatureField ref = temperature_of(make_input(base, w, h, ramp(w, h)));

    TemperatureSettings swapped = base;
    std::swap(swapped.climate_minimum, swapped.climate_maximum);
    EXPECT_TRUE(same_bytes(temperature_of(make_input(swapped, w, h, ramp(w, h))).temperature, ref.temperature));

    // A NaN end gives way to the other: hi = lo = 0.8, range 0.
    TemperatureSettings nan_end = base;
    nan_end.climate_minimum = std::numeric_limits<float>::quiet_NaN();
    TemperatureSettings single = base;
    // Both ends at 0.8 remove the latitude term, which leaves 0.8 minus the cooling: the field a
    // NaN minimum must also give.
    single.climate_minimum = 0.8f;
    EXPECT_TRUE(same_bytes(temperature_of(make_input(nan_end, w, h, ramp(w, h))).temperature,
                          temperature_of(make_input(single, w, h, ramp(w, h))).temperature));
}

TEST(Temperature, ElevationCoolsByItsNormalisedHeight) {
    const std::uint32_t w = 3, h = 1;  // lat 0 on the single row: t = hi before cooling
    struct Case {
        const char* name;
        std::vector<float> elevation;
        float strength;
        std::vector<float> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Height is scaled by the grid's own bounds: 0 between -1 and 1 is 0.5, so strength 0.4 takes
    // off 0.2. With strength -0.5 the middle cell reaches 0.8 + 0.25 = 1.05 and is clamped to 1;
    // with strength 2 it reaches -0.2 and is clamped to 0. In the NaN case the bounds are 0 and 2,
    // so the last cell still cools by the full 0.4.
    const Case cases[] = {
        {"lowest, middle and highest", {-1.0f, 0.0f, 1.0f}, 0.4f, {0.8f, 0.8f - 0.5f * 0.4f, 0.8f - 0.4f}},
        {"flat elevation does not cool", {0.3f, 0.3f, 0.3f}, 0.4f, {0.8f, 0.8f, 0.8f}},
        {"negative strength warms, clamped at 1", {0.0f, 0.5f, 1.0f}, -0.5f, {0.8f, 1.0f, 1.0f}},
        {"strong cooling clamps at 0", {0.0f, 0.5f, 1.0f}, 2.0f, {0.8f, 0.0f, 0.0f}},
        {"NaN skipped by the bounds", {0.0f, nan, 2.0f}, 0.4f, {0.8f, nan, 0.8f - 0.4f}},
    };
    for (const Case& c : cases) {
        TemperatureSettings s = plain_settings();
        s.elevation_strength = c.strength;
        const TemperatureField f = temperature_of(make_input(s, w, h, c.elevation));
        for (std::uint32_t x = 0; x < w; ++x) {
            // A NaN in the expected list marks a cell whose result is not checked; the case is
            // about its neighbours.
            if (std::isnan(c.expected[x])) continue;
            EXPECT_FLOAT_EQ(f.temperature[x], c.expected[x]) << c.name << " cell " << x;
        }
    }
}

TEST(Temperature, WarpBendsLatitudeWithSeededNoise) {
    const std::uint32_t w = 40, h = 30;
    TemperatureSettings s = plain_settings();
    s.latitude_warp_strength = 0.12f;
    s.latitude_warp_scale = 0.45;
    s.latitude_warp_octaves = 3;
    const TemperatureField f = temperature_of(make_input(s, w, h, std::vector<float>(w * h, 0.0f), 99));

    // Rebuilds the stage's noise independently. The seed mix, octaves, lacunarity, persistence and
    // frequency must all match the stage, or the exact comparison below fails.
    FractalPerlin noise = new_perlin_noise(99 ^ 0x7e3fa1c25d489b06ull);
    noise.set_octaves(3);
    noise.set_lacunarity(2.0);
    noise.set_persistence(0.5);
    // The world span is 160, so k = 1 / (0.45 * 160) = 1/72 and the 40 columns cross a little over
    // half a noise unit.
    const double k = 1.0 / (0.45 * world_span(context(99)));
    int bent = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const float lat = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) - 0.5f;
            const float warp = 0.12f * static_cast<float>(noise.sample_fractal(x, y, k));
            const float t = std::clamp(0.8f - (2.0f * std::fabs(lat + warp)) * 0.6f, 0.0f, 1.0f);
            ASSERT_EQ(f.temperature[y * w + x], t) << x << "," << y;
            // Counts cells that differ from the first cell of their row. Latitude alone gives the
            // same value along a row, so any difference comes from the warp.
            if (f.temperature[y * w + x] != f.temperature[y * w]) ++bent;
        }
    }
    EXPECT_GT(bent, 0) << "rows are no longer uniform";
}

TEST(Temperature, WarpOffOrWithoutOctavesLeavesRowsUniform) {
    const std::uint32_t w = 16, h = 9;
    const TemperatureField plain = temperature_of(make_input(plain_settings(), w, h, ramp(w, h)));
    struct Case {
        const char* name;
        float strength;
        std::uint64_t octaves;
    };
    // Zero octaves sample raw Perlin noise at integer cells, which is 0 there.
    const Case cases[] = {{"strength 0", 0.0f, 3}, {"negative strength", -1.0f, 3}, {"zero octaves", 0.5f, 0}};
    // The ramp has no effect here because cooling is off; each case must reproduce the unwarped
    // field bit for bit.
    for (const Case& c : cases) {
        TemperatureSettings s = plain_settings();
        s.latitude_warp_strength = c.strength;
        s.latitude_warp_octaves = c.octaves;
        EXPECT_TRUE(same_bytes(temperature_of(make_input(s, w, h, ramp(w, h))).temperature, plain.temperature))
            << c.name;
    }
}

TEST(Temperature, LargeWarpPushesBelowTheColdEndUntilZero) {
    const std::uint32_t w = 64, h = 8;
    TemperatureSettings s = plain_settings();
    // The warped latitude is not limited to half a grid: t drops below 0.2 once |lat + warp|
    // passes 0.5 and reaches 0 at about 0.667, where 0.8 - 1.2 * 0.667 = 0.
    s.latitude_warp_strength = 40.0f;
    s.latitude_warp_scale = 0.05;
    const TemperatureField f = temperature_of(make_input(s, w, h, std::vector<float>(w * h, 0.0f)));
    int zeros = 0, below_lo = 0;
    for (float t : f.temperature) {
        EXPECT_GE(t, 0.0f);
        // The latitude term is an absolute value, so warp can only cool from the warm end and
        // never exceeds 0.8.
        EXPECT_LE(t, 0.8f);
        zeros += t == 0.0f;
        below_lo += t < 0.2f;
    }
    EXPECT_GT(zeros, 0);
    // below_lo counts the zeros too, so a strict excess proves that some cells lie between 0 and
    // 0.2 and that the cold end itself is no floor.
    EXPECT_GT(below_lo, zeros);
}

TEST(Temperature, SameBitsOnOneTwoAndEightThreads) {
    const std::uint32_t w = 150, h = 97;
    TemperatureSettings s;  // built-in values: warp and elevation on
    std::vector<TemperatureField> runs;
    for (int n : {1, 2, 8})
        runs.push_back(platform::with_threads(n, [&] { return temperature_of(make_input(s, w, h, ramp(w, h), 5)); }));
    // The single-threaded run is the reference. The 97 rows divide evenly into neither 2 nor 8
    // parts.
    for (std::size_t r = 1; r < runs.size(); ++r) EXPECT_TRUE(same_bytes(runs[r].temperature, runs[0].temperature));
}

TEST(Temperature, RefusesMoreWarpOctavesThanItCanUse) {
    const std::uint32_t w = 8, h = 6;
    struct Case {
        std::uint64_t octaves;
        bool ok;
    };
    // 16 and 17 sit on either side of the limit. The last two are the largest 32-bit and 64-bit
    // values: narrowed to a signed 32-bit count before the check, both would become -1 and pass.
    const Case cases[] = {{16, true}, {17, false}, {4294967295u, false}, {18446744073709551615u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octaves);
        TemperatureSettings s;
        s.latitude_warp_octaves = c.octaves;
        const auto r = run_temperature(make_input(s, w, h, ramp(w, h)));
        ASSERT_EQ(r.has_value(), c.ok);
        if (!c.ok) {
            // The chain must hold this one message and nothing wrapped around it.
            EXPECT_EQ(r.error().chain(), std::vector<std::string>{"latitude warp octaves must be at most 16"});
        }
    }
}

}  // namespace
}  // namespace corvale
