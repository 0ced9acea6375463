/*
 * Checks the detail lattice from choosing a step and planning a region to filling and painting its
 * RGB bytes. Small worlds with hand-placed rivers give results that can be worked out on paper,
 * while generated worlds compare one route through the code with another. The planning tests go
 * through snapshot_of, since plan_lattice reads sizes from a snapshot; the river tests build a
 * LatticePlan by hand, so their texels map straight to tiles from origin (0, 0).
 */
#include "halvane/src/bin/map/detail_lattice.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/pool.hpp"

namespace halvane::viewer {
namespace {

// Derives the tile size from cells times chunk size, as 64 cells of 32 tiles make 2048. The
// overview size is passed separately because the ratio of the two decides whether a lattice is
// worth showing. The world pointer is moved last, as the lines before still read through it.
ViewSnapshot snapshot_of(std::shared_ptr<const corvale::GeneratedWorld> world, Size2 overview) {
    ViewSnapshot s;
    s.world_cells = {world->width, world->height};
    s.chunk_size = world->chunk_size;
    s.world_tiles = {world->width * world->chunk_size, world->height * world->chunk_size};
    s.overview_size = overview;
    s.world_id = 1;
    s.world = std::move(world);
    return s;
}

auto all_land = [](std::uint32_t, std::uint32_t) { return true; };

// The step doubles until it reaches 1 / zoom: 1 / 0.3 is about 3.3 and gives 4, while 1 / 0.2 is 5
// and gives 8. Zooming in past one point per tile cannot go below a step of 1, and zoom 0 must
// stop at the highest bit instead of shifting past it.
TEST(LatticeStep, PowersOfTwoAtOrAboveOneOverZoom) {
    EXPECT_EQ(lattice_step(1.0f), 1u);
    EXPECT_EQ(lattice_step(2.0f), 1u);
    EXPECT_EQ(lattice_step(0.3f), 4u);
    EXPECT_EQ(lattice_step(0.25f), 4u);
    EXPECT_EQ(lattice_step(0.2f), 8u);
    EXPECT_EQ(lattice_step(0.0f), 1u << 31);
}

TEST(LatticePlan, BlendAndDrop) {
    // 64 chunks of 32 tiles on a 64-texel overview: 32 tiles a texel.
    const ViewSnapshot s = snapshot_of(testing::small_world(64, 64, all_land, {}, 32), {64, 64});
    const ScreenRect region{{0, 0}, {400, 300}};
    const auto fine = plan_lattice(s, region, {0, 0}, 1.0f);
    EXPECT_TRUE(fine.show);
    EXPECT_EQ(fine.step, 1u);
    EXPECT_EQ(fine.blend, 1.0f);
    // A step of 1 divides any origin, so this holds whatever the origin is.
    EXPECT_EQ(fine.origin_x % fine.step, 0u);
    const auto four = plan_lattice(s, region, {0, 0}, 0.3f);
    EXPECT_EQ(four.step, 4u);
    EXPECT_EQ(four.blend, 1.0f);  // (32 / 4 - 1) / 0.6 clamps to 1
    const auto sixteen = plan_lattice(s, region, {0, 0}, 1.0f / 16.0f);
    EXPECT_EQ(sixteen.step, 16u);
    EXPECT_NEAR(sixteen.blend, 1.0f, 1e-6f);  // t = (2 - 1) / 0.6 > 1
    // Step 32 equals the overview's 32 tiles a texel, so the ratio is 1 and the blend (1 - 1) /
    // 0.6 falls to 0.
    EXPECT_FALSE(plan_lattice(s, region, {0, 0}, 1.0f / 32.0f).show);  // no finer than the overview

    // 4 tiles a texel: step 2 blends fully, step 4 drops.
    const ViewSnapshot four_tiles = snapshot_of(testing::small_world(64, 64, all_land, {}, 4), {64, 64});
    EXPECT_EQ(plan_lattice(four_tiles, region, {0, 0}, 0.5f).blend, 1.0f);
    EXPECT_FALSE(plan_lattice(four_tiles, region, {0, 0}, 0.25f).show);
    // One tile a texel: never a lattice.
    const ViewSnapshot single = snapshot_of(testing::small_world(64, 64, all_land, {}, 1), {64, 64});
    EXPECT_FALSE(plan_lattice(single, region, {0, 0}, 4.0f).show);
}

// The side limit can force a coarser step than the zoom asks for. At zoom 1 the 1800 visible tiles
// alone need 900 texels at step 2, still over 768; step 4 needs 450 before the margin.
TEST(LatticePlan, SidesStayWithinTheirLimits) {
    const ViewSnapshot s = snapshot_of(testing::small_world(64, 64, all_land, {}, 32), {64, 64});
    const auto wide = plan_lattice(s, ScreenRect{{0, 0}, {1800, 1000}}, {0, 0}, 1.0f);
    EXPECT_LE(wide.width, kFineLatticeMax);
    EXPECT_LE(wide.height, kFineLatticeMax);
    EXPECT_EQ(wide.step, 4u);  // 2160 tiles with the margin: 1 and 2 are too many
}

// At zoom 0.5 the view spans 800 by 600 tiles at step 2. A lattice built from that plan is then
// held against plans for nearby views, each failing case breaking one condition of reuse.
TEST(LatticeReuse, SmallPansAndZoomingOutKeepIt) {
    const ViewSnapshot s = snapshot_of(testing::small_world(64, 64, all_land, {}, 32), {64, 64});
    const ScreenRect region{{0, 0}, {400, 300}};
    const auto plan = plan_lattice(s, region, {0, 0}, 0.5f);
    DetailLattice l;
    l.world_id = 1;
    l.origin_x = plan.origin_x;
    l.origin_y = plan.origin_y;
    l.width = plan.width;
    l.height = plan.height;
    l.step = plan.step;
    EXPECT_TRUE(lattice_reusable(l, 1, plan_lattice(s, region, {20, 10}, 0.5f)));   // within the margin
    EXPECT_FALSE(lattice_reusable(l, 1, plan_lattice(s, region, {400, 0}, 0.5f)));  // out of it
    EXPECT_FALSE(lattice_reusable(l, 1, plan_lattice(s, region, {0, 0}, 1.0f)));    // finer step
    // The view grows to about 889 tiles, some 44 more on each side, which the margin absorbs. The
    // plan now asks for step 4, and the finer step 2 still satisfies it.
    EXPECT_TRUE(lattice_reusable(l, 1, plan_lattice(s, region, {0, 0}, 0.45f)));    // still covers
    EXPECT_FALSE(lattice_reusable(l, 2, plan));                                     // a new world
}

// With 8 tiles per cell, a cell's centre lies at cell * 8 + 4, so (2, 5) maps to tile (20, 44) and
// (3, 4) to (28, 36). Their midpoint (24, 40) is more than 3 tiles from both centres, so only a
// joining stroke can colour it.
TEST(LatticeRivers, DiagonalNeighboursAreJoinedIsolatedCellsAreDiscs) {
    // Rivers at cells (2, 5) and (3, 4) (diagonally up and right) and (6, 1).
    auto world = testing::small_world(8, 8, all_land, [](std::uint32_t x, std::uint32_t y) {
        return (x == 2 && y == 5) || (x == 3 && y == 4) || (x == 6 && y == 1);
    }, 8);
    LatticePlan plan;
    plan.step = 1;
    plan.width = 64;
    plan.height = 64;
    // Black to begin with, so a texel in the lake colour must have been painted by the call below.
    Bytes rgb(64 * 64 * 3, 0);
    paint_lattice_rivers(*world, plan, rgb);
    const auto& table = *world->biome_table;
    const auto lake = table.defs.at(table.biome_index.at("lake")).color;
    auto painted = [&](int x, int y) { return rgb[(y * 64 + x) * 3] == lake[0] && rgb[(y * 64 + x) * 3 + 2] == lake[2]; };
    EXPECT_TRUE(painted(20, 44));  // centre of (2, 5)
    EXPECT_TRUE(painted(28, 36));  // centre of (3, 4)
    EXPECT_TRUE(painted(24, 40));  // on the chain between them
    EXPECT_TRUE(painted(52, 12));  // the lone cell's disc
    // The texel's centre is at 54.5, 2.5 tiles from the disc's centre at 52; texel 57 is 5.5 away
    // and stays black.
    EXPECT_TRUE(painted(54, 12));  // radius 3 tiles
    EXPECT_FALSE(painted(57, 12));
    EXPECT_FALSE(painted(40, 40));

    // No "lake" biome: the first water biome; no water biome: nothing.
    corvale::GeneratedWorld no_lake = *world;
    auto t = *world->biome_table;
    // Only the name lookup loses the entry; the definitions keep their order and water flags,
    // which the fallback searches.
    t.biome_index.erase("lake");
    // The table is shared through a pointer to const, so the copied world gets a new one and the
    // original keeps its lake.
    no_lake.biome_table = std::make_shared<const corvale::BiomeTable>(t);
    // Painting only adds to the buffer, so it is cleared before each call, or the previous colour
    // could satisfy the next check.
    std::fill(rgb.begin(), rgb.end(), 0);
    paint_lattice_rivers(no_lake, plan, rgb);
    const auto first_water = std::ranges::find_if(t.defs, [](const corvale::BiomeDef& d) { return d.water; })->color;
    EXPECT_EQ(rgb[(12 * 64 + 52) * 3], first_water[0]);
    for (auto& d : t.defs) d.water = false;
    no_lake.biome_table = std::make_shared<const corvale::BiomeTable>(t);
    std::fill(rgb.begin(), rgb.end(), 0);
    paint_lattice_rivers(no_lake, plan, rgb);
    EXPECT_TRUE(std::ranges::all_of(rgb, [](std::uint8_t b) { return b == 0; }));
}

TEST(LatticeRivers, ScanningTheViewAndWalkingTheSetAgree) {
    // Every cell a river: the view holds fewer cells than the set, so the
    // view is scanned; one river cell in view walks the set instead.
    auto everywhere = testing::small_world(8, 8, all_land, [](std::uint32_t, std::uint32_t) { return true; }, 8);
    auto one = testing::small_world(8, 8, all_land, [](std::uint32_t x, std::uint32_t y) { return x == 0 && y == 0; }, 8);
    LatticePlan plan;
    plan.step = 1;
    plan.width = 16;
    plan.height = 16;
    // Sixteen tiles a side cover 2 by 2 cells of 8 tiles, far fewer than the 64 river cells of the
    // full world.
    Bytes all(16 * 16 * 3, 0), single(16 * 16 * 3, 0);
    paint_lattice_rivers(*everywhere, plan, all);
    paint_lattice_rivers(*one, plan, single);
    const auto& table = *one->biome_table;
    const auto lake = table.defs.at(table.biome_index.at("lake")).color;
    auto painted = [&](const Bytes& b, int x, int y) { return b[(y * 16 + x) * 3] == lake[0] && b[(y * 16 + x) * 3 + 2] == lake[2]; };
    int disc = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const double dx = x + 0.5 - 4.0, dy = y + 0.5 - 4.0;
            // Distance is measured from the texel's centre to the cell's centre at (4, 4), with
            // the radius of 3 squared to 9.
            const bool in_disc = dx * dx + dy * dy <= 9.0;
            EXPECT_EQ(painted(single, x, y), in_disc) << x << "," << y;
            // Tested one way only: neighbouring rivers add strokes outside this disc, so painted
            // texels there are no error.
            if (in_disc) {
                EXPECT_TRUE(painted(all, x, y)) << x << "," << y;
            }
            disc += in_disc;
        }
    }
    // Each quadrant holds 8 of its 9 nearest texels: offsets (1.5, 2.5) give 8.5 and fit, (2.5,
    // 2.5) gives 12.5 and does not. The count also proves that the loop above met the disc at all.
    EXPECT_EQ(disc, 32);
    // Along the chain to the right neighbour, between the two centres.
    EXPECT_TRUE(painted(all, 8, 4));
    EXPECT_FALSE(painted(single, 8, 4));
}

// Rows are filled in parallel, so the bytes must not depend on how they are split. The
// single-threaded result serves as the reference.
TEST(LatticeFill, SameBytesOnOneTwoAndEightThreads) {
    auto world = testing::generated_world(64, 64, 1);
    const ViewSnapshot s = snapshot_of(world, {64, 64});
    for (float zoom : {1.0f, 1.0f / 64.0f}) {
        const auto plan = plan_lattice(s, ScreenRect{{0, 0}, {300, 200}}, {0, 0}, zoom);
        const Bytes one = platform::with_threads(1, [&] { return fill_lattice(*world, 9, plan); });
        // Without this, empty or all-black buffers would compare equal and the test would pass on
        // nothing.
        EXPECT_TRUE(std::ranges::any_of(one, [](std::uint8_t b) { return b != 0; }));
        for (int n : {2, 8}) EXPECT_EQ(platform::with_threads(n, [&] { return fill_lattice(*world, 9, plan); }), one);
    }
}

TEST(LatticeFill, FineTexelsAreTheirTilesBiome) {
    auto world = testing::generated_world(64, 64, 1);
    const ViewSnapshot s = snapshot_of(world, {64, 64});
    // The pan differs on each axis, so mixing up the two origins is likely to show in the
    // comparison.
    const auto plan = plan_lattice(s, ScreenRect{{0, 0}, {120, 90}}, {100, -50}, 1.0f);
    ASSERT_EQ(plan.step, 1u);
    Bytes rgb(std::size_t{plan.width} * plan.height * 3, 0);
    // Calls the row filler directly, because fill_lattice would paint rivers over some texels and
    // their colour would no longer be the tile's biome.
    fill_detail_rows_fine(*world, 9, plan, rgb);
    // At step 1 a texel is one tile, so the target grid is the whole world in tiles and the
    // indices below are the plan's origin plus the texel's offset.
    const DetailContext ctx = detail_context(*world, s.world_tiles.width, s.world_tiles.height);
    // Strides of 7 and 5 keep the test quick while still visiting varied rows and columns.
    for (std::uint32_t r = 0; r < plan.height; r += 7) {
        for (std::uint32_t u = 0; u < plan.width; u += 5) {
            const auto b = detail_tile_biome(*world, ctx, 9, plan.origin_x + u, plan.origin_y + r);
            const auto& c = world->biome_table->defs.at(b).color;
            const std::size_t i = (std::size_t{r} * plan.width + u) * 3;
            ASSERT_EQ(rgb[i], c[0]) << u << "," << r;
            ASSERT_EQ(rgb[i + 1], c[1]) << u << "," << r;
            ASSERT_EQ(rgb[i + 2], c[2]) << u << "," << r;
        }
    }
}

// The world is 16 tiles a side, so (1000, 1000) lies well outside and must give the edge biome
// instead of reading past the rasters. For the tile inside, only a valid table index is required,
// since its biome depends on the terrain.
TEST(TileBiome, OutsideTheWorldIsTheEdgeBiome) {
    auto world = testing::small_world(4, 4, all_land, {}, 4);
    const DetailContext ctx = detail_context(*world, 16, 16);
    EXPECT_EQ(detail_tile_biome(*world, ctx, 1, 1000, 1000), world->biome_table->edge_biome);
    const auto inside = detail_tile_biome(*world, ctx, 1, 6, 6);
    EXPECT_LT(inside, world->biome_table->defs.size());
}

TEST(RasterBilinear, BlendsBetweenCellCentres) {
    corvale::QuantizedRasterU16 r;
    r.codes.assign({0, 10, 0, 10});
    r.offset = 0.0f;
    r.step = 1.0f;
    // 2 x 2 source on a 4 x 4 target: column 1 is a quarter of the way.
    EXPECT_FLOAT_EQ(sample_raster_bilinear(r, 2, 2, 4, 4, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(sample_raster_bilinear(r, 2, 2, 4, 4, 1, 0), 2.5f);
    EXPECT_FLOAT_EQ(sample_raster_bilinear(r, 2, 2, 4, 4, 3, 3), 10.0f);
    // A raster without codes reads as 0 and is not indexed.
    EXPECT_EQ(sample_raster_bilinear(corvale::QuantizedRasterU16{}, 2, 2, 4, 4, 1, 1), 0.0f);
}

}  // namespace
}  // namespace halvane::viewer
