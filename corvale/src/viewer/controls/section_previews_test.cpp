/*
 * Checks the previews through exact pixel bytes and sizes, with no window or texture involved. The
 * land mask tests start from the default settings and change only the mask, while the drainage
 * test builds its small rasters by hand.
 */
#include "corvale/src/viewer/controls/section_previews.hpp"

#include <gtest/gtest.h>

#include "corvale/src/settings/default_settings.hpp"

namespace corvale::viewer {
namespace {

std::array<std::uint8_t, 4> pixel(const PreviewImage& im, std::size_t i) {
    return {im.rgba[4 * i], im.rgba[4 * i + 1], im.rgba[4 * i + 2], im.rgba[4 * i + 3]};
}

TEST(LandMaskPreview, SizeIsAtMost128ASideAndNeverUpscaled) {
    // The last two cases cover the lower limit of one pixel: an empty world on both sides, and a
    // very flat one whose height would round to 0.
    const struct {
        std::uint32_t w, h, pw, ph;
    } cases[] = {{16000, 16000, 128, 128}, {1000, 250, 128, 32}, {64, 32, 64, 32}, {0, 0, 1, 1}, {100000, 10, 128, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(land_mask_preview_size(c.w, c.h), (std::array<std::uint32_t, 2>{c.pw, c.ph})) << c.w << "x" << c.h;
    }
}

TEST(LandMaskPreview, DisabledMaskIsUniformLandAndTheEnabledOneFadesToWater) {
    LandValueSettings settings = load_default_world_settings().land_value;
    settings.land_mask.enabled = false;
    const PreviewImage off = land_mask_preview(settings, 7, 1000, 250);
    ASSERT_EQ(off.width, 128u);
    ASSERT_EQ(off.height, 32u);
    for (std::size_t i = 0; i < 128u * 32u; ++i) {
        // A factor of 1 gives 40 + 130, 80 + 110 and 200 - 80, which is the land colour expected
        // at every pixel.
        ASSERT_EQ(pixel(off, i), (std::array<std::uint8_t, 4>{170, 190, 120, 255})) << i;
    }
    settings.land_mask.enabled = true;
    settings.land_mask.strength = 1.0;
    // At 128 x 128 the scale is 1, so each pixel samples its own cell. Index 64 * 128 + 64 is
    // column 64 of row 64, next to the middle, and index 0 is the top left corner.
    const PreviewImage on = land_mask_preview(settings, 7, 128, 128);
    const auto centre = pixel(on, 64 * 128 + 64);
    const auto corner = pixel(on, 0);
    EXPECT_EQ(centre, (std::array<std::uint8_t, 4>{170, 190, 120, 255}));
    EXPECT_EQ(corner, (std::array<std::uint8_t, 4>{40, 80, 200, 255}));
    EXPECT_EQ(land_mask_preview(settings, 7, 128, 128).rgba, on.rgba) << "deterministic";
}

TEST(DrainagePreview, LakeOverRiverOverLandOverSea) {
    HydrologyOutput h;
    h.width = 5;
    h.height = 1;
    h.lake_depth = platform::make_raster<float>(5);
    h.river_mask = platform::make_raster<std::uint8_t>(5);
    // Cell 0 is both lake and river and must come out as lake. Cell 1 is a river whose land value
    // 0.1 lies under the threshold of 0.5, so the river must win over the sea. The rest depend on
    // their land value alone.
    const float lake[] = {0.3f, 0.0f, 0.0f, 0.0f, 0.0f};
    const std::uint8_t river[] = {1, 1, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        h.lake_depth[i] = lake[i];
        h.river_mask[i] = river[i];
    }
    LandValueField land;
    land.cell_values = platform::make_raster<float>(4);  // shorter than the grid: the rest is 0
    const float values[] = {0.1f, 0.1f, 0.6f, 0.4f};
    for (int i = 0; i < 4; ++i) land.cell_values[i] = values[i];
    const PreviewImage im = drainage_network_preview(land, h, 0.5f);
    ASSERT_EQ(im.width, 5u);
    EXPECT_EQ(pixel(im, 0), (std::array<std::uint8_t, 4>{40, 140, 255, 255}));
    EXPECT_EQ(pixel(im, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(im, 2), (std::array<std::uint8_t, 4>{40, 40, 40, 255}));
    EXPECT_EQ(pixel(im, 3), (std::array<std::uint8_t, 4>{15, 15, 25, 255}));
    EXPECT_EQ(pixel(im, 4), (std::array<std::uint8_t, 4>{15, 15, 25, 255}));
}

TEST(DrainagePreview, LargeImagesAreDrawnScaledToFit) {
    // The cases cover no scaling, a limit set by the width and one set by the height: 300 x 1200
    // is scaled by 320 / 1200 to 80 x 320.
    const struct {
        std::uint32_t w, h;
        float fw, fh;
    } cases[] = {{200, 100, 200.0f, 100.0f}, {1200, 600, 320.0f, 160.0f}, {300, 1200, 80.0f, 320.0f}};
    for (const auto& c : cases) {
        const auto size = fit_preview(c.w, c.h, 320.0f);
        EXPECT_NEAR(size[0], c.fw, 1e-3f);
        EXPECT_NEAR(size[1], c.fh, 1e-3f);
    }
}

}  // namespace
}  // namespace corvale::viewer
