/*
 * Checks the upscale view's camera and overlay functions without a window. Most cases use a small
 * hand-made extent and round scales, so that each expected value can be worked out on paper.
 * Camera tests run several steps on one app, and later expectations build on the state the earlier
 * steps left. The rendering test generates a small world first, and the last test measures
 * contrast from ImGui's style colours.
 */
#include "corvale/src/viewer/preview/upscale_view.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include <imgui.h>

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/mod/view_caches.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"
#include "gui/contrast.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

// The size in tiles is derived from the cells, so a case cannot contradict itself: 100 x 50 cells
// of chunk 16 make 1600 x 800 tiles.
UpscaleExtent extent(std::uint32_t cells_x, std::uint32_t cells_y, std::uint32_t chunk) {
    return UpscaleExtent{cells_x, cells_y, chunk, double(cells_x) * chunk, double(cells_y) * chunk};
}

TEST(UpscaleView, ScaleBar) {
    const struct {
        double tiles_per_point;
        std::uint32_t chunk;
        double tiles;
        float length;
        const char* label;
    } cases[] = {
        {0.05, 16, 5.0, 100.0f, "5 tiles"},   {10.0, 16, 800.0, 80.0f, "50 chunks"},
        {0.005, 16, 1.0, 200.0f, "1 tile"},   {0.2, 16, 16.0, 80.0f, "1 chunk"},
        {0.125, 16, 16.0, 128.0f, "1 chunk"}, {1.0, 1, 100.0, 100.0f, "100 chunks"}, {0.1, 64, 10.0, 100.0f, "10 tiles"},
    };
    // In each row the length is tiles / tiles_per_point: 5 / 0.05 = 100 points, and 50 chunks of
    // 16 are 800 tiles, 800 / 10 = 80 points. With chunk 64 at 0.1 the bar covers 10 tiles, less
    // than a chunk, so it is labelled in tiles.
    for (const auto& c : cases) {
        const auto bar = upscale_scale_bar(c.tiles_per_point, c.chunk);
        ASSERT_TRUE(bar) << c.tiles_per_point;
        EXPECT_DOUBLE_EQ(bar->tiles, c.tiles) << c.tiles_per_point;
        EXPECT_FLOAT_EQ(bar->length, c.length) << c.tiles_per_point;
        EXPECT_EQ(bar->label, c.label) << c.tiles_per_point;
    }
    // Neither scale gives a finite bar length, so the result is empty rather than a bar with a
    // meaningless label.
    EXPECT_FALSE(upscale_scale_bar(std::nan(""), 16));
    EXPECT_FALSE(upscale_scale_bar(0.0, 16));
}

TEST(UpscaleView, FitTouchesOneAxisAndStopsAtSixteenPointsPerTile) {
    const struct {
        UpscaleExtent world;
        float w, h;
        double fit;
    } cases[] = {
        {extent(100, 50, 16), 800.0f, 600.0f, 2.0},   // width decides
        {extent(50, 100, 16), 800.0f, 600.0f, 1600.0 / 600.0},
        {extent(2, 2, 1), 800.0f, 600.0f, 1.0 / 16.0},  // tiny world
        {extent(0, 0, 16), 800.0f, 600.0f, 1.0 / 16.0},
        {extent(100, 50, 16), 0.0f, 0.0f, 1600.0},  // area at least 1 point
    };
    // The larger axis ratio wins, so the whole world fits: 1600 / 800 = 2 beats 800 / 600 = 1.33
    // in the first case. The 2-tile world would need 2 / 600, far below the 1/16 floor.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(upscale_fit(c.world, c.w, c.h), c.fit) << c.world.width;
}

WorldToolApp fitted_app(const UpscaleExtent& world, double fit) {
    WorldToolApp app;
    fit_upscale_camera(app, world, fit);
    settle_upscale_target(app, world);
    return app;
}

TEST(UpscaleView, ZoomKeepsThePointerFixedWithinLimits) {
    const UpscaleExtent world = extent(100, 100, 16);
    WorldToolApp app = fitted_app(world, 2.0);
    EXPECT_EQ(app.upscale_center, (std::array<double, 2>{800.0, 800.0}));
    const std::array<float, 2> pointer{100.0f, -50.0f};
    // The pointer is over world x 800 + 100 * 2 = 1000. At scale 1 the camera must therefore move
    // to 900, since 900 + 100 * 1 is again 1000.
    const double before_x = app.upscale_center[0] + pointer[0] * app.upscale_tiles_per_point.value;
    EXPECT_TRUE(zoom_upscale(app, world, 2.0, pointer, 2.0));
    EXPECT_DOUBLE_EQ(app.upscale_tiles_per_point.value, 1.0);
    EXPECT_DOUBLE_EQ(app.upscale_center[0] + pointer[0] * app.upscale_tiles_per_point.value, before_x);
    // Zooming out stops at the fit, in at 16 points per tile.
    EXPECT_TRUE(zoom_upscale(app, world, 0.01, pointer, 2.0));
    EXPECT_DOUBLE_EQ(app.upscale_tiles_per_point.value, 2.0);
    // The scale is already at the fit, so zooming out further is clamped back to 2 and reports no
    // change.
    EXPECT_FALSE(zoom_upscale(app, world, 0.5, pointer, 2.0));
    // Four steps of 3 already pass the limit (2 / 81 is below 1/16); the remaining ones must leave
    // the scale there.
    for (int i = 0; i < 20; ++i) zoom_upscale(app, world, 3.0, pointer, 2.0);
    EXPECT_DOUBLE_EQ(app.upscale_tiles_per_point.value, 1.0 / 16.0);
    EXPECT_FALSE(zoom_upscale(app, world, 1.0 + 1e-8, pointer, 2.0));
    EXPECT_DOUBLE_EQ(upscale_zoom_factor(100.0f, 1.0f), std::exp(0.15));
}

TEST(UpscaleView, MarkerGrabDragAndClick) {
    const UpscaleExtent world = extent(100, 100, 16);
    WorldToolApp app = fitted_app(world, 2.0);
    const std::array<float, 2> centre{400.0f, 300.0f};
    app.upscale_target = std::array<double, 2>{820.0, 800.0};  // 10 points right of the centre
    EXPECT_EQ(upscale_marker_position(app, centre), (std::array<float, 2>{410.0f, 300.0f}));
    // The marker is at (410, 300). This press is 8 right and 5 down, about 9.4 points away and
    // inside the radius of 12; the next one is 13 points away.
    EXPECT_TRUE(marker_grabbed_at(app, centre, {418.0f, 305.0f}));
    EXPECT_FALSE(marker_grabbed_at(app, centre, {423.0f, 300.0f}));

    // A grabbed marker moves; the camera stays.
    app.upscale_marker_grabbed = true;
    // At 2 tiles per point the drag is (10, -6) tiles, taking the target from (820, 800) to (830,
    // 794).
    drag_upscale(app, world, {5.0f, -3.0f});
    EXPECT_EQ(*app.upscale_target, (std::array<double, 2>{830.0, 794.0}));
    EXPECT_EQ(app.upscale_center, (std::array<double, 2>{800.0, 800.0}));
    // Otherwise the camera pans the other way, clamped to the world.
    app.upscale_marker_grabbed = false;
    // The camera goes to 800 - 10 = 790 in x, and 800 - 2000 in y is clamped to 0. The target is a
    // world position, so panning leaves it alone.
    drag_upscale(app, world, {5.0f, 1000.0f});
    EXPECT_EQ(app.upscale_center, (std::array<double, 2>{790.0, 0.0}));
    EXPECT_EQ(*app.upscale_target, (std::array<double, 2>{830.0, 794.0}));

    // A click puts the target under the pointer.
    click_upscale_target(app, world, {-20.0f, 4.0f});
    // The click is measured from the panned camera: 790 - 20 * 2 = 750 and 0 + 4 * 2 = 8.
    EXPECT_EQ(*app.upscale_target, (std::array<double, 2>{750.0, 8.0}));
    click_upscale_target(app, world, {-1000.0f, -4.0f});
    EXPECT_EQ(*app.upscale_target, (std::array<double, 2>{0.0, 0.0}));

    // The "Target:" row works in offsets from the world centre.
    set_target_offset(app, world, {-100.0, 2000.0});
    // With the centre at 800, y would be 2800 and is clamped to 1600, so reading the offset back
    // gives 800 and not the 2000 that was set.
    EXPECT_EQ(*app.upscale_target, (std::array<double, 2>{700.0, 1600.0}));
    EXPECT_EQ(target_offset(app, world), (std::array<double, 2>{-100.0, 800.0}));
}

TEST(UpscaleView, GridLinesAndOutputSize) {
    // 1 tile per 10 points: lines every 10 points from the world edge on.
    const auto lines = grid_line_positions(1.0, 0.1, 2.0, 100.0, 0.0f, 60.0f);
    // The area's left edge shows tile 2 - 30 * 0.1 = -1, outside the world. The first line is thus
    // tile 0 at 10 points, and the line at the right edge is included.
    EXPECT_EQ(lines, (std::vector<float>{10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f}));
    EXPECT_TRUE(grid_line_positions(1.0, 0.2, 50.0, 100.0, 0.0f, 60.0f).empty());  // 5 points apart
    // The area's middle, 120, shows tile 8, so the world's two edges fall at 112 and 128; both get
    // a line.
    EXPECT_EQ(grid_line_positions(16.0, 1.0, 8.0, 16.0, 100.0f, 40.0f), (std::vector<float>{112.0f, 128.0f}));

    EXPECT_EQ(upscale_output_size(800.4f, 600.5f, 1), (std::array<std::uint32_t, 2>{800, 601}));
    // The rounded size is divided as an integer, dropping the remainder: 800 / 3 gives 266 and 601
    // / 3 gives 200.
    EXPECT_EQ(upscale_output_size(800.0f, 601.0f, 3), (std::array<std::uint32_t, 2>{266, 200}));
    EXPECT_EQ(upscale_output_size(0.2f, 2.0f, 3), (std::array<std::uint32_t, 2>{1, 1}));
    EXPECT_EQ(upscale_caption(1.5, 120, 80, 16),
              "1.50 tiles/px  (120 x 80 chunks, 16 tiles/chunk)  scroll to zoom, drag to pan, double-click to fit");
}

TEST(UpscaleView, PathsThatChangeTheTilesEmptyTheKey) {
    WorldToolApp app;
    // The key is set again before each path; otherwise a path that fails to clear it would pass on
    // the work of the one before.
    const auto keyed = [&] { app.upscale_cache_key = upscale_key(app, {10, 10}); };
    keyed();
    chunk_size_committed(app);
    EXPECT_FALSE(app.upscale_cache_key);
    keyed();
    biome_settings_committed(app, false);
    EXPECT_FALSE(app.upscale_cache_key);
    keyed();
    resources_stage_reset(app);
    EXPECT_FALSE(app.upscale_cache_key);
    keyed();
    invalidate_from(app, WorldStage::resources);
    EXPECT_FALSE(app.upscale_cache_key);
}

TEST(UpscaleView, RendersTheWorldAlikeOnAnyThreadCount) {
    WorldToolApp app = testing::small_app(96, 96, 96, 5);
    app.chunk_size = 8;
    // The inputs come from generation stages, so the app is driven until they are all present;
    // upscale_extent and the renderer need them.
    ASSERT_TRUE(testing::drive_until(app, [&] { return upscale_inputs_present(app); },
                                     [&] { ensure_temperature(app); }));
    const UpscaleExtent world = upscale_extent(app);
    fit_upscale_camera(app, world, upscale_fit(world, 300.0f, 200.0f));
    std::vector<RgbaImage> images;
    for (int threads : {1, 2, 8}) {
        auto image = platform::with_threads(threads, [&] { return render_upscale_image(app, {300, 200}, 1); });
        ASSERT_TRUE(image);
        images.push_back(std::move(*image));
    }
    // Pixels are compared exactly, so splitting the work among threads may not alter even a
    // rounding.
    EXPECT_EQ(images[0].pixels, images[1].pixels);
    EXPECT_EQ(images[0].pixels, images[2].pixels);
    // The fitted world spans the height exactly, with dark bands left and right.
    EXPECT_EQ(load_pixel(images[0], 0), (Rgba{8, 8, 10, 255}));
    // Pixels are stored row by row: index 100 * 300 + 150 is row 100, column 150, the middle of
    // the image and thus inside the world.
    EXPECT_NE(load_pixel(images[0], 100 * 300 + 150), (Rgba{8, 8, 10, 255}));
    // A third of the resolution while interacting covers the same world.
    auto coarse = render_upscale_image(app, {100, 66}, 3);
    ASSERT_TRUE(coarse);
    // Divisor 3 makes each pixel cover three times the tiles, so row 33, column 50 of the coarse
    // image is also its middle and must show the same colour.
    EXPECT_EQ(load_pixel(*coarse, 33 * 100 + 50), load_pixel(images[0], 100 * 300 + 150));
}

TEST(UpscaleView, TheCaptionSitsOnADarkBacking) {
    struct Case {
        float width, view_right;
        std::array<float, 4> back;
    };
    const Case cases[] = {
        {300.0f, 1000.0f, {103.0f, 47.0f, 409.0f, 64.0f}},  // the text with 3 points around it
        {900.0f, 800.0f, {103.0f, 47.0f, 800.0f, 64.0f}},   // cut where the view ends
    };
    // The box runs from 106 - 3 = 103 to 106 + 300 + 3 = 409 across, and from 47 to 50 + 11 + 3 =
    // 64 down. The wide text would end at 1009 and is cut to 800.
    for (const Case& c : cases) EXPECT_EQ(caption_backing(106.0f, 50.0f, c.width, 11.0f, c.view_right), c.back);
}

TEST(UpscaleView, WeakTextReadsOnTheCaptionBackingOverAnyTerrain) {
    // ImGuiStyle's constructor fills in the dark colours by itself, so no ImGui context is needed.
    const ImGuiStyle style;  // the dark colours the runner sets
    const ImVec4 weak = style.Colors[ImGuiCol_TextDisabled];
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
    const gui::Rgb text{byte(weak.x), byte(weak.y), byte(weak.z)};
    const gui::Rgb terrains[] = {{255, 255, 255}, {235, 240, 250}, {110, 160, 60}, {20, 40, 120}, {0, 0, 0}};
    // White is the hardest terrain for light text: black at 235 of 255 lets about 20 of 255
    // through per channel, while over black the backing stays black.
    for (const gui::Rgb& terrain : terrains) {
        const gui::Rgb backing = gui::over({0, 0, 0}, kCaptionBackingAlpha, terrain);
        EXPECT_GE(gui::contrast_ratio(text, backing), gui::kReadableContrast)
            << int(terrain[0]) << "," << int(terrain[1]) << "," << int(terrain[2]);
    }
}

}  // namespace
}  // namespace corvale::viewer
