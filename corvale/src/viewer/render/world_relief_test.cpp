/*
 * Renders one small world along two paths and requires identical images. One path hands the
 * generation-grid rasters to the world renderers; the other first rebuilds world-size rasters cell
 * by cell and passes those to the plain layer renderers. Those rebuilt rasters are also checked
 * against the output of generate_world, which ties the reference images to the generator itself.
 * The enlarged stages are computed once and shared read-only between tests.
 */
#include "corvale/src/viewer/render/world_relief.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/reconstruction/upscale.hpp"
#include "corvale/src/viewer/render/test_stages.hpp"
#include "corvale/src/viewer/testing/relief_source.hpp"
#include "corvale/src/world/generate_world.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

using render_testing::pixel_at;
using render_testing::same_image;

// A failure is recorded with its full error text but does not stop the test: the caller gets an
// empty image and goes on to its comparison.
RgbaImage ok(ImageResult r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().full());
    return r ? std::move(*r) : RgbaImage{};
}

// A 160 x 128 world generated on a 64 x 51 grid, computed once.
const render_testing::StageOutputs& enlarged_stages() {
    // The two axes scale by slightly different factors, 160 / 64 = 2.5 and 128 / 51 = about 2.51,
    // so code that mixed them up would have a chance to show.
    static const auto stages = render_testing::run_stages(render_testing::small_world_settings(160, 128, 64, 3));
    return *stages;
}

// The world rasters rebuilt cell by cell with the tool-side helpers.
struct WorldRasters {
    platform::Raster<float> land;
    platform::Raster<float> elevation;  // from the elevation stage
    platform::Raster<float> eroded;     // from the hydrology stage
    platform::Raster<float> lakes;      // empty when no lake
};

// Land comes first because both elevation rasters are rebuilt from the finished world-size land
// values as well as from their own generation-grid source.
WorldRasters rebuild_cell_by_cell(const render_testing::StageOutputs& s) {
    const std::uint32_t gw = s.grid.generation_width;
    const std::uint32_t gh = s.grid.generation_height;
    const std::uint32_t W = s.settings.world_width;
    const std::uint32_t H = s.settings.world_height;
    const std::vector<DetailOctave> octaves = detail_octaves(gw, gh, W, H, s.reconstruction());
    const std::size_t cells = std::size_t{W} * H;
    WorldRasters r;
    r.land.resize(cells);
    const FadedDetailInputs faded{s.land.cell_values, gw, gh, W, H, octaves, s.settings.land_value.noise_strength,
                                  s.settings.water_level_threshold};
    for (std::size_t k = 0; k < cells; ++k) r.land[k] = reconstruct_cell_faded(faded, k);
    r.elevation.resize(cells);
    r.eroded.resize(cells);
    const ReliefDetailInputs a{s.elevation.elevation, gw, gh, W, H, r.land, s.settings.water_level_threshold,
                               s.settings.seed};
    // Only the source differs: the eroded raster gets the same land values, water level and seed
    // as the uneroded one.
    ReliefDetailInputs b = a;
    b.source = s.hydrology.elevation;
    for (std::size_t k = 0; k < cells; ++k) {
        r.elevation[k] = reconstruct_cell_detail(a, k);
        r.eroded[k] = reconstruct_cell_detail(b, k);
    }
    // Without a depth above 0 the raster keeps size 0 instead of W * H zeros, the same condition
    // under which the world renderers use lakes.
    if (any_positive_parallel(s.hydrology.lake_depth)) {
        r.lakes = reconstruct_parallel(s.hydrology.lake_depth, gw, gh, W, H);
    }
    return r;
}

WorldReliefSource source_of(const render_testing::StageOutputs& s, std::span<const float> elevation) {
    return testing::relief_source(s, elevation);
}

// Guards the other tests: with equal sizes, no octaves, zero noise strength or no lake, the
// comparisons could pass without reaching the detail or lake code.
TEST(WorldRelief, FixtureExercisesDetailAndLakes) {
    const auto& s = enlarged_stages();
    EXPECT_NE(s.grid.generation_width, s.settings.world_width);
    EXPECT_FALSE(detail_octaves(s.grid.generation_width, s.grid.generation_height, s.settings.world_width,
                                s.settings.world_height, s.reconstruction())
                     .empty());
    EXPECT_NE(s.settings.land_value.noise_strength, 0.0);
    EXPECT_TRUE(any_positive_parallel(s.hydrology.lake_depth));
}

// The generator's own world, quantised: the rebuilt rasters must land on
// exactly its codes, so the tool shows the world the generator makes.
TEST(WorldRelief, RebuiltRastersAreTheGeneratorsWorld) {
    const auto& s = enlarged_stages();
    auto world = generate_world(s.settings);
    // Has to be fatal, since everything below dereferences the world.
    ASSERT_TRUE(world.has_value()) << world.error().full();
    const WorldRasters r = rebuild_cell_by_cell(s);
    const float wl = s.settings.water_level_threshold;
    const QuantizedRasterU16& lq = world->land_value;
    // The water level's own code depends only on offset, step and level, so one value serves every
    // cell in the loop.
    const std::uint16_t t = threshold_code(lq.offset, lq.step, wl);
    const QuantizedRasterU16& eq = world->elevation;
    // Checked before the loop, which indexes the codes by land cell.
    ASSERT_EQ(lq.codes.size(), r.land.size());
    for (std::size_t k = 0; k < r.land.size(); ++k) {
        ASSERT_EQ(land_preserving_code(r.land[k], lq.offset, lq.step, wl, t), lq.codes[k]) << "land value at " << k;
        // The world's elevation is compared with the eroded raster, not the elevation stage's.
        // With offset 10 and step 0.5, an elevation of 13 gives code 6, while 9 gives -2 and is
        // held to 0.
        const auto code = std::clamp<std::int64_t>(platform::round_to<std::int64_t>((r.eroded[k] - eq.offset) / eq.step),
                                                   0, 65535);
        ASSERT_EQ(code, eq.codes[k]) << "elevation at " << k;
    }
    // Lake depths are kept unquantised: every non-zero one, bit for bit.
    std::size_t nonzero = 0;
    for (std::size_t k = 0; k < r.lakes.size(); ++k) {
        // Dry cells are skipped here; the count after the loop catches a map entry that has no wet
        // cell behind it.
        if (r.lakes[k] == 0.0f) continue;
        ++nonzero;
        const auto it = world->lake_depth.find(static_cast<std::uint32_t>(k));
        ASSERT_NE(it, world->lake_depth.end()) << k;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(it->second), std::bit_cast<std::uint32_t>(r.lakes[k])) << k;
    }
    // Each wet cell was found under its own key, so equal counts mean that the map holds no
    // further entries. The last check keeps a lakeless world from passing with nothing compared.
    EXPECT_EQ(nonzero, world->lake_depth.size());
    EXPECT_GT(nonzero, 0u);
}

TEST(WorldRelief, SameImagesAsTheWorldRastersOnAnyThreadCount) {
    const auto& s = enlarged_stages();
    const WorldRasters r = rebuild_cell_by_cell(s);
    const std::uint32_t W = s.settings.world_width;
    const std::uint32_t H = s.settings.world_height;
    const float wl = s.settings.water_level_threshold;
    // The diagram's edges are in generation cells, so the list renderer needs this scale to draw
    // them on the world image; the world renderer is given none.
    const OverlayScale scale = overlay_scale(W, H, s.grid.generation_width, s.grid.generation_height);
    // The elevation image uses the uneroded raster, the hydrology and regions images the eroded
    // one; the calls in the loop must pick the same sources.
    const RgbaImage want_elevation = ok(render_elevation(W, H, r.elevation, r.land, wl));
    const RgbaImage want_hydrology = ok(render_hydrology(W, H, r.eroded, r.land, wl, r.lakes, {}, false));
    const RgbaImage want_regions =
        ok(render_regions_relief(r.eroded, r.land, r.lakes, wl, {}, W, H, s.regions.diagram, false, true, scale));
    // The wanted images stay fixed while only the world renderers run again, so a result that
    // changed with the thread count would fail for that n.
    for (int n : {1, 2, 8}) {
        platform::with_threads(n, [&] {
            EXPECT_TRUE(same_image(ok(render_world_elevation(source_of(s, s.elevation.elevation))), want_elevation))
                << n;
            EXPECT_TRUE(same_image(ok(render_world_hydrology(source_of(s, s.hydrology.elevation))), want_hydrology))
                << n;
            EXPECT_TRUE(same_image(ok(render_world_regions_relief(source_of(s, s.hydrology.elevation),
                                                                  s.regions.diagram, false, true)),
                                   want_regions))
                << n;
        });
    }
}

// The wanted image is drawn from the stage rasters as they are, with no rebuilding, so any detail
// added at this size would break the match.
TEST(WorldRelief, WorldAtTheGenerationSizeShowsTheStageRasters) {
    const auto& s = render_testing::small_stages();
    const float wl = s.settings.water_level_threshold;
    const WorldReliefSource source = source_of(s, s.hydrology.elevation);
    const RgbaImage want = ok(render_elevation(s.land.width, s.land.height, s.hydrology.elevation,
                                               s.land.cell_values, wl));
    EXPECT_TRUE(same_image(ok(render_world_elevation(source)), want));
}

TEST(WorldRelief, RegionLinesLandWhereTheRegionsAre) {
    // A Voronoi edge down the middle of the generation grid must cross the
    // middle of the world image, not its top-left corner.
    const auto& s = enlarged_stages();
    const std::uint32_t gw = s.grid.generation_width;
    const std::uint32_t gh = s.grid.generation_height;
    DiagramEdge edge;
    edge.kind = DiagramEdgeKind::Segment;
    // Column 32 is half of the 64 generation columns, and the edge runs the full grid height so
    // that it crosses every image row.
    edge.a = {32.0, 0.0};
    edge.b = {32.0, static_cast<double>(gh)};
    const std::vector<DiagramEdge> edges{edge};
    const std::uint32_t W = s.settings.world_width;  // 160: 2.5 pixels per cell
    const RgbaImage image =
        ok(render_world_regions_relief(source_of(s, s.hydrology.elevation), edges, false, true));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // 32 cells * 2.5 pixels = column 80. Column 32 is where the line would land if the cell
        // coordinates were used as pixels.
        ASSERT_EQ(pixel_at(image, 80, y), kVoronoiColor) << y;
        ASSERT_NE(pixel_at(image, 32, y), kVoronoiColor) << y;
    }
    // The same scale through the list renderer.
    const WorldRasters r = rebuild_cell_by_cell(s);
    const RgbaImage listed = ok(render_regions_relief(r.eroded, r.land, r.lakes, s.settings.water_level_threshold, {},
                                                      W, image.height, edges, false, true,
                                                      overlay_scale(W, image.height, gw, gh)));
    EXPECT_TRUE(same_image(image, listed));
}

TEST(WorldRelief, RefusesAnEmptyWorld) {
    const auto& s = render_testing::small_stages();
    WorldReliefSource source = source_of(s, s.elevation.elevation);
    // Only the width is zeroed; the rasters and the other sizes stay valid, so the refusal has to
    // come from the empty world.
    source.world_width = 0;
    EXPECT_FALSE(render_world_elevation(source).has_value());
    EXPECT_FALSE(render_world_hydrology(source).has_value());
}

}  // namespace
}  // namespace corvale::viewer
