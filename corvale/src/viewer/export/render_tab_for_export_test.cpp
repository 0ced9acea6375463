/*
 * Checks how the viewer's current tab becomes an RGBA export image, from the river and upscaling
 * helpers up to whole exports on a test app. The helper tests use small hand-built grids whose
 * pixel positions can be worked out on paper. The export tests go through export_tab, which runs a
 * tab's stage and then renders, or call render_tab_for_export directly when that stage must not be
 * run at that point. The renderer takes the tab from app.current_tab, so that field has to be set
 * before the call. Results are judged by image size, exact pixels, counts of one colour or error
 * text.
 */
#include "corvale/src/viewer/export/render_tab_for_export.hpp"

#include <gtest/gtest.h>

#include "corvale/src/viewer/render/isometric_mesh.hpp"
#include "corvale/src/viewer/render/layer_colors.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

using testing::run_tab_stage;
using testing::small_app;

// The stage runner gets the tab as an argument, but the renderer sees only the app, so current_tab
// is set between the two calls. Repeated calls on one app keep its state, which lets a test change
// one flag and compare two exports.
ExportResult export_tab(WorldToolApp& app, Tab tab) {
    run_tab_stage(app, tab);
    app.current_tab = tab;
    return render_tab_for_export(app);
}

// Counts exact matches of c in the half-open rectangle [x0, x1) by [y0, y1). The bounds are
// clipped to the image, so the UINT32_MAX defaults mean the whole image.
std::size_t count_colour(const RgbaImage& image, Rgba c, std::uint32_t x0 = 0, std::uint32_t y0 = 0,
                         std::uint32_t x1 = UINT32_MAX, std::uint32_t y1 = UINT32_MAX) {
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < std::min(y1, image.height); ++y) {
        for (std::uint32_t x = x0; x < std::min(x1, image.width); ++x) {
            // load_pixel takes a pixel index, not a byte offset. Widening y first keeps the
            // product out of 32-bit arithmetic.
            n += load_pixel(image, std::size_t{y} * image.width + x) == c ? 1 : 0;
        }
    }
    return n;
}

TEST(RiverCellCentre, MapsCellsToWorldPixels) {
    struct Case {
        std::uint64_t i;
        std::uint32_t gw, gh, W, H;
        std::uint64_t p, q;
    };
    // The expected centre is ((2 * column + 1) * W) / (2 * gw), rounded down, and the same for
    // rows. Cell 9 of a 4 x 4 grid is column 1, row 2, so on 8 x 8 pixels it lands at 3 * 8 / 8 =
    // 3 and 5 * 8 / 8 = 5. In the last row the product 4294967293 * 4294967295 is just below 2^64,
    // so it needs 64-bit arithmetic.
    const Case cases[] = {
        {9, 4, 4, 8, 8, 3, 5},         // cell (1, 2)
        {0, 4, 4, 8, 8, 1, 1},
        {15, 4, 4, 8, 8, 7, 7},
        {0, 3, 3, 10, 10, 1, 1},       // (1 * 10) / 6
        {5, 3, 2, 9, 5, 7, 3},         // cell (2, 1): 45/6, 15/4
        {0, 1, 1, 4294967295u, 4294967295u, 2147483647u, 2147483647u},
        {2147483646ull, 2147483647u, 1, 4294967295u, 1, 4294967293u, 0},  // no overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(river_cell_centre(c.i, c.gw, c.gh, c.W, c.H), std::make_pair(c.p, c.q));
    }
}

// A 4 x 4 generation grid seen on an 8 x 8 world.
HydrologyOutput river_grid() {
    // Starts with no river, no lake and no receiver in any of the 16 cells, so each test sets just
    // the cells it is about.
    HydrologyOutput h;
    h.width = 4;
    h.height = 4;
    h.river_mask.assign(16, 0);
    h.lake_depth.assign(16, 0.0f);
    h.receiver.assign(16, kNoReceiver);
    return h;
}

TEST(PaintRiverLines, LinesBetweenCentresAndSinglePixels) {
    HydrologyOutput h = river_grid();
    // 9 (1,2) -> 10 (2,2) -> 14 (2,3), a lake cell: the segment into the lake
    // is not drawn.
    h.river_mask[9] = 1;
    // Cell 10 has to be a river as well as the receiver of 9, or no line would join them. Its
    // centre is (5, 5), two pixels right of cell 9's at (3, 5).
    h.river_mask[10] = 1;
    h.river_mask[14] = 1;
    h.lake_depth[14] = 0.5f;
    h.receiver[9] = 10;
    h.receiver[10] = 14;
    // 0 drains into a cell that is no river; 3 drains nowhere.
    h.river_mask[0] = 1;
    // Cell 1 stays out of the river mask, so cell 0 has no segment to draw and shows as the single
    // pixel at its own centre.
    h.receiver[0] = 1;
    h.river_mask[3] = 1;
    auto image = new_rgba_image(8, 8);
    ASSERT_TRUE(image.has_value());
    paint_river_lines(*image, h, 4, 4);
    std::vector<std::pair<int, int>> painted;
    // The scan goes row by row, so the expected list is ordered by y and then x. Comparing the
    // full list also catches a stray pixel, such as one at (5, 7), the centre of lake cell 14.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (load_pixel(*image, y * 8 + x) == kRiverColor) painted.emplace_back(x, y);
        }
    }
    // (1,1) for cell 0, (7,1) for cell 3, (3,5)-(5,5) for 9 -> 10, (5,5) alone for 10.
    EXPECT_EQ(painted, (std::vector<std::pair<int, int>>{{1, 1}, {7, 1}, {3, 5}, {4, 5}, {5, 5}}));
}

TEST(PaintRiverLines, DiagonalLineIsContinuous) {
    HydrologyOutput h = river_grid();
    h.river_mask[0] = 1;
    h.river_mask[5] = 1;
    // Cell 5 is column 1, row 1. On a 16 x 8 image its centre is (3 * 16 / 8, 3 * 8 / 8) = (6, 3),
    // and cell 0's is (2, 1). The unequal scales give a slope of one half, so the line has to step
    // in both directions.
    h.receiver[0] = 5;
    auto image = new_rgba_image(16, 8);
    ASSERT_TRUE(image.has_value());
    paint_river_lines(*image, h, 4, 4);
    // (2,1) to (6,3): Bresenham, both ends.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}) {
        EXPECT_EQ(load_pixel(*image, y * 16 + x), kRiverColor) << x << "," << y;
    }
    // The loop above proves that the five pixels are there; the count proves that nothing else was
    // painted.
    EXPECT_EQ(count_colour(*image, kRiverColor), 5u);
}

TEST(UpscaleIfAnyPositive, EmptyWithoutPositiveValues) {
    const std::vector<float> zeros(16, 0.0f);
    EXPECT_TRUE(upscale_if_any_positive(zeros, 4, 4, 8, 8).empty());
    std::vector<float> one = zeros;
    // A single positive cell is enough to get a full 8 x 8 result. Its peak is only required to
    // stay above zero, so the test does not fix how values are blended.
    one[5] = 2.0f;
    const auto up = upscale_if_any_positive(one, 4, 4, 8, 8);
    ASSERT_EQ(up.size(), 64u);
    EXPECT_GT(*std::max_element(up.begin(), up.end()), 0.0f);
}

TEST(RenderTabForExport, MissingOutputsOnAFreshState) {
    const std::pair<Tab, const char*> rows[] = {
        {Tab::TectonicPlates, "No tectonic plates output is available to export yet."},
        {Tab::LandValue, "No land value output is available to export yet."},
        {Tab::Elevation, "No land value output is available to export yet."},  // world rasters first
        {Tab::Rainfall, "No moisture output is available to export yet."},
        {Tab::Hydrology, "No land value output is available to export yet."},
        {Tab::Temperature, "No temperature output is available to export yet."},
        {Tab::Regions, "No land value output is available to export yet."},
        {Tab::Biome, "No hydrology output is available to export yet."},
        {Tab::Resources, "No land value output is available to export yet."},
        {Tab::Upscale, "No land value output is available to export yet."},
    };
    for (auto [tab, text] : rows) {
        SCOPED_TRACE(tab_id(tab));
        // Each row needs a fresh app, because the render call itself starts a worker and so
        // changes the state the next row would see.
        WorldToolApp app = small_app();
        app.current_tab = tab;
        const auto r = render_tab_for_export(app);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), text);
        // The plates worker is expected for each tab, even where the message names a later output:
        // the call starts the first stage of the chain, not the one it reports as absent.
        EXPECT_TRUE(app.tectonic_plates.slot.worker.has_value());  // the one step it took
    }
    // Same size: no world rasters, so the tab's own output is named.
    WorldToolApp same = small_app(64, 64, 64);
    same.current_tab = Tab::Elevation;
    EXPECT_EQ(render_tab_for_export(same).error(), "No elevation output is available to export yet.");
}

TEST(RenderTabForExport, ResourcesStillRunning) {
    WorldToolApp app = small_app();
    run_tab_stage(app, Tab::Regions);
    // current_tab is set by hand because export_tab would run the resources stage first, and the
    // output would no longer be absent.
    app.current_tab = Tab::Resources;
    const auto r = render_tab_for_export(app);  // starts the resources worker
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "No resources output is available to export yet.");
    EXPECT_TRUE(app.resources.slot.worker.has_value());
}

TEST(RenderTabForExport, EveryTabAtTheWorldSize) {
    // Width and height differ, so swapped dimensions would show, and neither equals the 64 passed
    // as the grid size. One app serves the whole loop, so later tabs meet the outputs of earlier
    // ones.
    WorldToolApp app = small_app(160, 96, 64);
    for (Tab tab : kAllTabs) {
        SCOPED_TRACE(tab_id(tab));
        const auto r = export_tab(app, tab);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->width, 160u);
        EXPECT_EQ(r->height, 96u);
        EXPECT_EQ(r->pixels.size(), 160u * 96u * 4u);
    }
}

TEST(RenderTabForExport, SameSizeWorldUsesTheStageRasters) {
    WorldToolApp app = small_app(64, 64, 64);
    const auto r = export_tab(app, Tab::LandValue);
    ASSERT_TRUE(r.has_value()) << r.error();
    // The stage output is rendered again with the app's own water level. Equal bytes mean the
    // export added no scaling or overlay.
    const auto direct = render_land_value(*app.land_value.slot.output, app.water_level_threshold);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(r->pixels, direct->pixels);

    // Rivers come from the renderer's own river colouring, not from lines.
    const auto h = export_tab(app, Tab::Hydrology);
    ASSERT_TRUE(h.has_value());
    const auto plain = render_hydrology_plain(*app.hydrology.slot.output, app.land_value.slot.output->cell_values, true,
                                              app.water_level_threshold);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(h->pixels, plain->pixels);
}

TEST(RenderTabForExport, NeverShowsTheDistortionGrid) {
    WorldToolApp app = small_app();
    // Boundaries are on for both exports, so show_distortion is the one setting that differs
    // between the two images.
    app.show_plate_boundaries = true;
    const auto off = export_tab(app, Tab::TectonicPlates);
    app.tectonic_plates.show_distortion = true;
    const auto on = export_tab(app, Tab::TectonicPlates);
    ASSERT_TRUE(off.has_value() && on.has_value());
    EXPECT_EQ(off->pixels, on->pixels);
}

TEST(RenderTabForExport, MeshImagesKeepTheirOwnSize) {
    WorldToolApp app = small_app(256, 256, 64);
    app.elevation.show_mesh = true;
    app.hydrology.show_mesh = true;
    // The layout is computed from the 64 x 64 grid, not the 256 x 256 world, so a mesh image
    // resized to the world would fail here.
    const IsometricLayout layout = isometric_layout(64, 64, 0.08);
    for (Tab tab : {Tab::Elevation, Tab::Hydrology}) {
        SCOPED_TRACE(tab_id(tab));
        const auto r = export_tab(app, tab);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->width, layout.image_width);
        EXPECT_EQ(r->height, layout.image_height);
    }
}

TEST(RenderTabForExport, RiverLinesOnEnlargedLayers) {
    WorldToolApp app = small_app(256, 256, 64);
    run_tab_stage(app, Tab::Regions);
    const auto& rivers = app.hydrology.slot.output->river_mask;
    // Stops early if the generated world has no river cell, since the comparisons below would then
    // fail for a reason unrelated to drawing.
    ASSERT_GT(std::count(rivers.begin(), rivers.end(), 1), 0);

    const auto with = export_tab(app, Tab::Hydrology);
    app.hydrology.show_rivers = false;
    const auto without = export_tab(app, Tab::Hydrology);
    ASSERT_TRUE(with.has_value() && without.has_value());
    // The two counts are compared, rather than the second being required to be zero, so a layer
    // pixel that happens to have the river colour does no harm.
    EXPECT_GT(count_colour(*with, kRiverColor), count_colour(*without, kRiverColor));

    // With Delaunay lines the regions layer is rendered on the generation
    // grid and enlarged, and the rivers still go on at world resolution.
    app.regions.show_delaunay = true;
    const auto regions = export_tab(app, Tab::Regions);
    ASSERT_TRUE(regions.has_value());
    EXPECT_EQ(regions->width, 256u);
    // hydrology.show_rivers is still false from the step above, so this also shows that the
    // regions tab draws its rivers without regard to that flag.
    EXPECT_GT(count_colour(*regions, kRiverColor), 0u);
}

TEST(RenderTabForExport, RegionLinesLandWhereTheRegionsAre) {
    // The world-size relief draws the generation-cell Voronoi lines scaled
    // onto the world image, not squeezed into its top-left corner.
    WorldToolApp app = small_app(256, 256, 64);
    app.regions.show_voronoi = true;
    const auto r = export_tab(app, Tab::Regions);
    ASSERT_TRUE(r.has_value()) << r.error();
    const Rgba voronoi = kVoronoiColor;
    // Splits the 256 x 256 image into four 128-pixel quadrants. Unscaled lines from a 64 x 64 grid
    // would stay within the first one and leave the other three at zero.
    for (auto [x0, y0] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {128, 0}, {0, 128}, {128, 128}}) {
        SCOPED_TRACE(::testing::Message() << "quadrant " << x0 << "," << y0);
        EXPECT_GT(count_colour(*r, voronoi, x0, y0, x0 + 128, y0 + 128), 0u);
    }
}

TEST(RenderTabForExport, RefusesWorldsWithoutPixels) {
    WorldToolApp app = small_app();
    // The stage runs while the world still has a valid size, so the output exists and the refusal
    // below must come from the dimensions, not from a missing layer.
    run_tab_stage(app, Tab::LandValue);
    for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 128}, {128, 0}}) {
        // Each pair zeroes one dimension, so both checks are exercised. The render is called
        // directly so that no stage runs on the empty world.
        app.world_width = w;
        app.world_height = h;
        app.current_tab = Tab::LandValue;
        const auto r = render_tab_for_export(app);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().find("Cannot export a world of"), std::string::npos) << r.error();
    }
}

TEST(RenderTabForExport, AWorldTooLargeToHoldIsAMessageBeforeAnyStage) {
    // The stages would run on a 16 x 16 grid, but no world of this size can
    // exist: no stage starts, and the export has nothing to draw.
    WorldToolApp app = small_app(4294967295u, 4294967295u, 16);
    app.zoom = 1e5;
    const auto r = export_tab(app, Tab::TectonicPlates);
    // export_tab did ask for the stage, so an empty slot here means it was refused before
    // producing anything, with the reason left in stage_error.
    EXPECT_FALSE(app.tectonic_plates.slot.output.has_value());
    EXPECT_EQ(app.stage_error, "world must hold fewer than 2^32 cells (requested 4294967295x4294967295)");
    ASSERT_FALSE(r.has_value());
}

}  // namespace
}  // namespace corvale::viewer
