/*
 * Checks the read-out helpers on hand-made samples, tables and rectangles, with no generated
 * world. The position tests use tables of cells whose expected values follow from the rounding
 * rules, and the text tests compare whole strings, so a change to a label, width or precision
 * shows up here. The last test checks how the box, bar and text offsets fit together for several
 * text sizes.
 */
#include "corvale/src/viewer/preview/hover_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace corvale::viewer {
namespace {

TEST(HoverText, CellUnderThePointer) {
    // Starts away from the origin, so forgetting to subtract min_x or min_y would shift every
    // expected cell.
    const ScreenRect image{100.0f, 50.0f, 100.0f + 2.0f * 64.0f, 50.0f + 2.0f * 32.0f};  // 64 x 32 at 2 points
    struct Case {
        float x, y;
        std::optional<HoverCell> cell;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {100.0f, 50.0f, HoverCell{0, 0}},
        {101.9f, 51.9f, HoverCell{0, 0}},
        {102.0f, 53.0f, HoverCell{1, 1}},
        {227.9f, 113.9f, HoverCell{63, 31}},
        {228.0f, 60.0f, std::nullopt},   // right edge: cx = W
        {150.0f, 114.0f, std::nullopt},  // bottom edge: cy = H
        {99.0f, 60.0f, std::nullopt},    // outside the image
        {nan, 60.0f, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hover_cell(c.x, c.y, image, 2.0f, 64, 32), c.cell) << c.x << ", " << c.y;
}

TEST(HoverText, TilePositionsAreCentredOnTheWorld) {
    struct Case {
        HoverCell cell;
        std::uint32_t grid, world, chunk;
        HoverCell tile;
    };
    // With 512 cells of 16 tiles the half world is 4096, so cell 0 gives 8 - 4096 = -4088. In the
    // third case x is floor(0.5 * 2) = 1, hence 16 + 8 - 4096 = -4072. In the last, chunk / 2 is 0
    // and the half world 5, so 3 becomes -2.
    const std::vector<Case> cases = {
        {{0, 0}, 512, 512, 16, {-4088, -4088}},
        {{511, 511}, 512, 512, 16, {4088, 4088}},
        {{0, 255}, 256, 512, 16, {-4072, 4088}},  // the world cell under the middle of a coarser cell
        {{3, 0}, 10, 10, 1, {-2, -5}},            // odd halving rounds toward zero
    };
    for (const Case& c : cases) {
        const WorldExtent world{c.world, c.world, c.chunk};
        EXPECT_EQ(biome_tile_position(c.cell, c.grid, c.grid, world), c.tile);
    }
    // Different width and height reveal swapped axes: 99.5 * 10 = 995 and 49.5 * 10 = 495.
    const WorldExtent world{1000, 500, 32};
    EXPECT_EQ(world_cell_position({99, 49}, 100, 50, world), (std::array<std::uint32_t, 2>{995, 495}));
}

TEST(HoverText, GeologyNames) {
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0, "continental interior"}, {1, "oceanic crust"}, {2, "convergent margin"},
        {3, "divergent rift"},       {4, "transform fault"}, {5, "unknown"}, {255, "unknown"},
    };
    for (const auto& [g, name] : cases) EXPECT_EQ(geology_class_label(g), name);
}

TEST(HoverText, LegendLines) {
    ResourceRegistry registry;
    registry.resources.resize(2);
    registry.resources[0].def.name = "Iron";
    registry.resources[1].def.name = "Abundant copper veins";
    // Seeded with a heading to show that the legend appends to the lines and does not replace
    // them.
    std::vector<std::string> lines{"resources:"};
    resource_legend_lines(lines, {{0.5f, 0}, {12.345f, 1}}, registry);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  Iron              0.50");
    // The 21-character name overruns its 16 columns without being cut, and the amount follows
    // after one space.
    EXPECT_EQ(lines[2], "  Abundant copper veins 12.35");
}

BiomeTable two_biomes() {
    BiomeTable table;
    table.defs.resize(2);
    table.defs[0].id = "ocean";
    table.defs[0].color = {10, 20, 200};
    table.defs[1].id = "tundra";
    table.defs[1].color = {200, 210, 220};
    return table;
}

TEST(HoverText, BiomeReadOut) {
    const BiomeTable table = two_biomes();
    CellSample s;
    s.biome = 1;
    // Five decimals against a four-decimal format, so the expected 0.1235 also covers the
    // rounding.
    s.elevation = 0.12345f;
    s.temperature = 0.25f;
    s.moisture = 0.5f;
    s.humidity = 0.75f;
    s.coast_distance = 12.3f;
    const WorldExtent world{512, 512, 16};
    HoverReadout r = biome_readout(s, table, {0, 0}, 512, 512, world);
    EXPECT_EQ(r.text(),
              "tundra  (-4088, -4088)\n"
              "elevation    0.1235\n"
              "temperature   0.250\n"
              "rainfall      0.500\n"
              "humidity      0.750\n"
              "coast dist     12.3");
    EXPECT_EQ(r.bar_color, (std::array<std::uint8_t, 3>{200, 210, 220}));

    // These two lines appear only for a positive depth and a set river flag, and follow the six
    // lines checked above.
    s.lake_depth = 0.05f;
    s.river = true;
    r = biome_readout(s, table, {0, 0}, 512, 512, world);
    ASSERT_EQ(r.lines.size(), 8u);
    EXPECT_EQ(r.lines[6], "lake depth   0.0500");
    EXPECT_EQ(r.lines[7], "river");
}

TEST(HoverText, BoxColourChannels) {
    // Before the floor the values are 217.25, 24.8 and 0.5: one rounds up from 216.75, one down
    // from 24.3, and zero stays zero.
    EXPECT_EQ(scale_color_channel(255, 0.85f), 217);
    EXPECT_EQ(scale_color_channel(27, 0.9f), 24);
    EXPECT_EQ(scale_color_channel(0, 0.85f), 0);
}

}  // namespace
TEST(HoverText, ReadoutTextStaysInsideItsBox) {
    const ScreenRect area{100.0f, 50.0f, 900.0f, 650.0f};
    // All sizes are multiples of one half, so the float sums are exact and can be compared with
    // EXPECT_EQ. For a width of 187.5 the text ends at 307.5 and the box at 313.5.
    for (const auto& [w, h] : {std::pair{0.0f, 0.0f}, std::pair{187.5f, 52.0f}, std::pair{640.0f, 13.0f}}) {
        SCOPED_TRACE(w);
        const ReadoutBox r = readout_box(area, w, h);
        EXPECT_EQ(r.box.min_x, 106.0f);
        EXPECT_EQ(r.box.max_y, area.max_y - 6.0f);
        EXPECT_EQ(r.box.max_y - r.box.min_y, h + 8.0f);
        EXPECT_EQ(r.bar_x, r.box.min_x + 6.0f);
        EXPECT_EQ(r.text_x, r.box.min_x + 14.0f);
        EXPECT_EQ(r.text_y, r.box.min_y + 4.0f);
        // The same 6 points of box after the text as before the bar.
        EXPECT_EQ(r.box.max_x - (r.text_x + w), 6.0f);
        EXPECT_LE(r.text_y + h, r.box.max_y);
    }
}

}  // namespace corvale::viewer
