/*
 * Fixes the image sizes, the face shades and the row sampling with small hand-computed cases, then
 * requires identical bytes from different thread counts. The dome supplies a full-size raster for
 * both render functions.
 */
#include "corvale/src/viewer/render/isometric_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvale/src/viewer/render/test_stages.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

using render_testing::pixel_at;

TEST(IsometricLayout, ImageSizes) {
    struct Case {
        std::uint64_t w, h;
        double mesh_height;
        std::uint64_t width, height;
        double scale;
    };
    // For 1 x 1 at mesh height 0.08 the lift is 0.08 * 2 * 2 = 0.32 and the height 3 + 2 + 0.32 +
    // 2 = 7.32, hence 8 rows; without lift it is exactly 7. The last row shows the 0.1 floor: 0.1
    // * 200000 = 20000 pixels, beyond 8190.
    const Case cases[] = {
        {256, 256, 0.08, 2048, 1109, 4.0},
        {512, 512, 0.08, 4096, 2215, 4.0},
        {1, 1, 0.08, 8, 8, 4.0},
        {1, 1, 0.0, 8, 7, 4.0},
        {4096, 4096, 0.08, 8190, 0, 8190.0 / 8192.0},
        {100000, 100000, 0.0, 20000, 0, 0.1},
    };
    for (const Case& c : cases) {
        const IsometricLayout l = isometric_layout(c.w, c.h, c.mesh_height);
        // Exact comparison works because the table spells the fourth-from-first value of 8190 /
        // 8192 as the same double division that the layout performs.
        EXPECT_EQ(l.scale, c.scale) << c.w;
        EXPECT_EQ(l.image_width, c.width) << c.w;
        // A height of 0 in the table marks a case whose height is not compared.
        if (c.height != 0) {
            EXPECT_EQ(l.image_height, c.height) << c.w;
        }
    }
}

// A 256 x 256 elevation field: a dome of land in a sea.
ElevationField dome(std::vector<float>& land) {
    ElevationField f;
    f.width = 256;
    f.height = 256;
    f.elevation.resize(256 * 256);
    land.resize(256 * 256);
    for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < 256; ++x) {
            const float dx = (static_cast<float>(x) - 128.0f) / 128.0f;
            const float dy = (static_cast<float>(y) - 128.0f) / 128.0f;
            // e is 1 at cell (128, 128) and falls with the squared distance to -1 at cell (0, 0).
            // The land test e > 0.3 gives a disc of about 107 cells radius.
            const float e = 1.0f - (dx * dx + dy * dy);
            f.elevation[y * 256 + x] = e * 2.5f;
            land[y * 256 + x] = e > 0.3f ? 1.0f : 0.0f;
        }
    }
    return f;
}

TEST(IsometricMesh, ExportOfA256GridIs2048By1109) {
    std::vector<float> land;
    const ElevationField field = dome(land);
    auto image = render_elevation_mesh(field, land, 0.08, 0.5f);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 2048u);
    EXPECT_EQ(image->height, 1109u);

    // Only the size and the elevation are set, so the drawing also has to cope with river data
    // that was never filled in, although rivers are switched on.
    HydrologyOutput h;
    h.width = 256;
    h.height = 256;
    h.elevation = field.elevation;
    auto hydro = render_hydrology_mesh(h, land, true, 0.08, 0.5f);
    ASSERT_TRUE(hydro.has_value());
    EXPECT_EQ(hydro->width, 2048u);
    EXPECT_EQ(hydro->height, 1109u);
    // The corners outside the diamond stay transparent.
    EXPECT_EQ(pixel_at(*hydro, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(*hydro, 2047, 1108), (Rgba{0, 0, 0, 0}));
}

TEST(IsometricMesh, OneFlatColumn) {
    // 1 x 1 raster, relief 0, mesh height 0: an 8 x 7 image. Top diamond
    // centred at (4, 2), sides 3 pixels tall.
    const std::vector<std::uint8_t> colors{100, 200, 50, 0};
    const std::vector<double> relief{0.0};
    auto image = isometric_columns(1, 1, colors, relief, 0.0);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 8u);
    ASSERT_EQ(image->height, 7u);
    // Row 1 is sampled at y = 1.5, where the top diamond spans x from 1 to 7. Row 4 is sampled at
    // 4.5, below the diamond's lowest corner at y = 4, so only the side faces reach it: the left
    // one covers x from 0 to 4, the right one from 4 to 8.
    EXPECT_EQ(pixel_at(*image, 4, 1), (Rgba{100, 200, 50, 255})) << "top face unshaded";
    EXPECT_EQ(pixel_at(*image, 1, 4), (Rgba{60, 120, 30, 255})) << "left face at 0.6";
    EXPECT_EQ(pixel_at(*image, 6, 4), (Rgba{80, 160, 40, 255})) << "right face at 0.8";
    EXPECT_EQ(pixel_at(*image, 0, 0), (Rgba{0, 0, 0, 0}));
    // At y = 6.5 the right face has narrowed to x from 4 to 5, so the last column is untouched.
    EXPECT_EQ(pixel_at(*image, 7, 6), (Rgba{0, 0, 0, 0}));
}

TEST(IsometricMesh, FillQuadSamplesRowCentres) {
    RgbaImage image = *new_rgba_image(10, 10);
    fill_quad(image, {{{2.0, 2.0}, {6.0, 2.0}, {6.0, 5.0}, {2.0, 5.0}}}, Rgb{1, 2, 3});
    std::size_t filled = 0;
    for (std::size_t i = 0; i < image.pixel_count(); ++i) filled += load_pixel(image, i).a == 255;
    // Row 5 has its centre at 5.5, past the lower edge at 5, and stays empty. Columns 2 and 6 are
    // both included, so a quad 4 wide fills 5.
    EXPECT_EQ(filled, 3u * 5u) << "rows 2..4, columns 2..6";
    EXPECT_EQ(pixel_at(image, 6, 4), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixel_at(image, 6, 5), (Rgba{0, 0, 0, 0}));
    // The corners lie outside the image on all four sides, which exercises the row and column
    // limits together.
    fill_quad(image, {{{-50.0, -50.0}, {50.0, -50.0}, {50.0, 50.0}, {-50.0, 50.0}}}, Rgb{7, 7, 7});
    EXPECT_EQ(pixel_at(image, 0, 0), (Rgba{7, 7, 7, 255})) << "clipped to the image";
    EXPECT_EQ(pixel_at(image, 9, 9), (Rgba{7, 7, 7, 255}));
}

TEST(IsometricMesh, SameBytesOnOneTwoAndEightThreads) {
    const auto& s = render_testing::small_stages();
    const float wl = s.settings.water_level_threshold;
    const auto draw = [&] { return render_hydrology_mesh(s.hydrology, s.land.cell_values, true, 0.3, wl); };
    // The single-threaded drawing is the reference. Bands are cut at fixed rows, not by thread
    // count, so the bytes have to match.
    const RgbaImage one = *platform::with_threads(1, draw);
    for (int n : {2, 8}) EXPECT_TRUE(render_testing::same_image(one, *platform::with_threads(n, draw))) << n;
}

}  // namespace
}  // namespace corvale::viewer
