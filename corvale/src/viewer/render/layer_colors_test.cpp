/*
 * Pins the layer palette to exact bytes: the fixed colours, the ramps, the plate hash and the
 * float-to-byte conversion. Each test calls the colour functions directly with literal inputs and
 * compares whole RGBA values, so no image is rendered. The ramp and plate tests are tables, and a
 * failing row is reported by its name or plate number.
 */
#include "corvale/src/viewer/render/layer_colors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvale/src/viewer/render/test_stages.hpp"

namespace corvale::viewer {
namespace {

TEST(LayerColors, FixedColours) {
    EXPECT_EQ(kWaterColor, (Rgba{40, 80, 200, 255}));
    EXPECT_EQ(kLakeColor, (Rgba{40, 140, 255, 255}));
    EXPECT_EQ(kRiverColor, (Rgba{110, 220, 230, 255}));
    EXPECT_EQ(kSeedMarkerColor, (Rgba{0, 0, 0, 255}));
}

TEST(LayerColors, RampsAtTheirStopsAndBetween) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Rgba got;
        Rgba want;
    };
    // Fractions truncate after interpolation: temperature 0.125 lies halfway between the first two
    // stops, so green is 127.5 and becomes 127. Likewise travel cost 0.5 gives 133.5 and 109.5,
    // stored as 133 and 109. A NaN input reaches channel_byte as NaN, which makes the three colour
    // channels 0 while alpha stays 255.
    const Case cases[] = {
        {"rainfall 0", rainfall_color(0.0f), {140, 100, 60, 255}},
        {"rainfall 0.5", rainfall_color(0.5f), {70, 160, 60, 255}},
        {"rainfall 1", rainfall_color(1.0f), {40, 120, 200, 255}},
        {"rainfall 0.25 halfway", rainfall_color(0.25f), {105, 130, 60, 255}},
        {"rainfall above 1 clamps", rainfall_color(7.0f), {40, 120, 200, 255}},
        {"rainfall below 0 clamps", rainfall_color(-3.0f), {140, 100, 60, 255}},
        {"rainfall NaN is black", rainfall_color(nan), {0, 0, 0, 255}},
        {"temperature 0", temperature_color(0.0f), {0, 0, 255, 255}},
        {"temperature 0.25", temperature_color(0.25f), {0, 255, 255, 255}},
        {"temperature 0.5", temperature_color(0.5f), {0, 255, 0, 255}},
        {"temperature 0.75", temperature_color(0.75f), {255, 255, 0, 255}},
        {"temperature 1", temperature_color(1.0f), {255, 0, 0, 255}},
        {"temperature 0.125", temperature_color(0.125f), {0, 127, 255, 255}},
        {"travel cost 0", travel_cost_color(0.0f), {12, 14, 26, 255}},
        {"travel cost 1", travel_cost_color(1.0f), {255, 205, 90, 255}},
        {"travel cost 0.5", travel_cost_color(0.5f), {133, 109, 58, 255}},
        {"travel cost clamps", travel_cost_color(9.0f), {255, 205, 90, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(LayerColors, PlateColoursWrapEachChannel) {
    struct Case {
        std::uint32_t plate;
        Rgba want;
    };
    // Because of the modulo, plate 255 acts as -1 and gives 256 - 135 = 121, and 65534 acts as -2
    // and gives 256 - 14 = 242. Plate 256 wraps back to the black of plate 0.
    const Case cases[] = {
        {0, {0, 0, 0, 255}},
        {1, {135, 177, 71, 255}},
        {2, {14, 98, 142, 255}},
        {255, {121, 79, 185, 255}},
        {256, {0, 0, 0, 255}},
        {65534, {242, 158, 114, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(plate_color(c.plate), c.want) << c.plate;
}

TEST(LayerColors, ChannelBytesTruncateAndClamp) {
    // 191.99 would become 192 under rounding; the ramps' expected bytes depend on truncation here.
    EXPECT_EQ(channel_byte(191.99f), 191);
    EXPECT_EQ(channel_byte(-0.5f), 0);
    EXPECT_EQ(channel_byte(1e9f), 255);
    EXPECT_EQ(channel_byte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(channel_byte(std::numeric_limits<float>::infinity()), 255);
}

}  // namespace
}  // namespace corvale::viewer
