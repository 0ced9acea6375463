/*
 * Runs the biome and resource read-outs against a small generated world. The first test asks for
 * them while stage outputs are still missing, the second after everything has been generated,
 * visiting every cell of the hydrology grid. Pointer positions are built from cell indices at 2
 * points per cell, so image_of, those positions and the scale argument have to change together.
 */
#include "corvale/src/viewer/preview/hover_readout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

// The layer drawn at 2 points per cell from the origin.
ScreenRect image_of(const WorldToolApp& app) {
    // Needs the hydrology output to be present, which is why the test that starts without outputs
    // writes its rectangle by hand.
    const auto& h = *app.hydrology.slot.output;
    return {0.0f, 0.0f, 2.0f * static_cast<float>(h.width), 2.0f * static_cast<float>(h.height)};
}

TEST(HoverReadout, NothingBeforeTheOutputsExist) {
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    const ScreenRect image{0, 0, 128, 128};
    EXPECT_FALSE(biome_hover_readout(app, 10, 10, image, 2.0f));
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.temperature.slot.output.has_value(); },
                                     [&] { ensure_temperature(app); }));
    EXPECT_TRUE(biome_hover_readout(app, 10, 10, image, 2.0f));
    EXPECT_FALSE(resource_hover_readout(app, 10, 10, image, 2.0f)) << "resources have not run yet";
}

TEST(HoverReadout, BiomeAndResourceLinesForRealCells) {
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    app.chunk_size = 16;
    ASSERT_TRUE(testing::generate_everything(app));
    const ScreenRect image = image_of(app);

    const auto first = biome_hover_readout(app, 1.0f, 1.0f, image, 2.0f);
    ASSERT_TRUE(first);
    // Cell 0 of a 64-cell world with 16-tile chunks: 0 * 16 + 8 - (64 * 16) / 2 = -504.
    EXPECT_NE(first->lines[0].find("(-504, -504)"), std::string::npos) << first->lines[0];
    EXPECT_EQ(first->lines[1].rfind("elevation   ", 0), 0u);
    EXPECT_TRUE(first->bar_color);
    EXPECT_FALSE(biome_hover_readout(app, image.max_x, 1.0f, image, 2.0f)) << "right edge is past the grid";

    bool saw_none = false, saw_some = false;
    const auto& h = *app.hydrology.slot.output;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const auto r = resource_hover_readout(app, 2.0f * x + 1.0f, 2.0f * y + 1.0f, image, 2.0f);
            ASSERT_TRUE(r);
            ASSERT_GE(r->lines.size(), 4u);
            EXPECT_EQ(r->lines[0], "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            EXPECT_EQ(r->lines[2].rfind("geology: ", 0), 0u);
            if (r->lines[3] == "no resources") {
                saw_none = true;
                EXPECT_FALSE(r->bar_color);
                continue;
            }
            saw_some = true;
            // Resource lines start at lines[4], so the loop below compares from index 5 with the
            // line before. substr(19) skips two spaces, the 16-column name and one space; a longer
            // name would shift the amount. Amounts are compared as printed, to two decimals, so
            // ties must pass.
            EXPECT_EQ(r->lines[3], "resources:");
            EXPECT_TRUE(r->bar_color);
            // Largest amount first.
            for (std::size_t i = 5; i < r->lines.size(); ++i)
                EXPECT_GE(std::atof(r->lines[i - 1].substr(19).c_str()), std::atof(r->lines[i].substr(19).c_str()));
        }
    }
    EXPECT_TRUE(saw_none);
    EXPECT_TRUE(saw_some);
}

}  // namespace
}  // namespace corvale::viewer
