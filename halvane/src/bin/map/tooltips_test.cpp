/*
 * Checks the text of both tooltips against small hand-made inputs. The parcel test starts from one
 * parcel under construction and then varies the staffing. The tile test puts a river and a lake in
 * one cell of an 8 x 8 world and probes land, sea and points past the edge.
 */
#include "halvane/src/bin/map/tooltips.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane::viewer {
namespace {

// A missing label gives a marker text, so a test can check that a row is absent.
std::string row(const MapTooltip& t, const std::string& label) {
    for (const auto& [l, v] : t.rows) {
        if (l == label) return v;
    }
    return "<none>";
}

TEST(ParcelTooltip, RowsAndStatus) {
    ParcelView p;
    p.kind_name = "Bakery";
    p.land_use = 0;
    p.construction = ParcelConstruction{3.0f, 12.0f, 2};
    p.owner_text = "Household #4";
    p.resident_text = "vacant";
    p.land_tiles = 12.5f;
    p.parcel_id = 7;
    p.block_id = 2;
    p.district_id = 1;
    p.founded_day = 30;
    p.max_workers = 4;
    MapTooltip t = parcel_tooltip(p);
    EXPECT_EQ(t.title, "Bakery");
    EXPECT_EQ(t.subtitle, "Residential, under construction");
    EXPECT_EQ(t.accent, opaque(75, 145, 224));
    // The whole list is compared, so the order of the rows counts too. The worker count keeps its
    // default, hence 0 of 4.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"Workers", "0 / 4"},          {"Build progress", "3 / 12 labor (25%)"}, {"Materials due", "2"},
        {"Owner", "Household #4"},     {"Resident", "vacant"},                   {"Land", "12.5 tiles"},
        {"Location", "parcel 7, block 2, district 1"}, {"Founded", "day 30"}};
    EXPECT_EQ(t.rows, rows);
    p.construction->labor_required = 0.0f;
    EXPECT_EQ(row(parcel_tooltip(p), "Build progress"), "3 / 0 labor (0%)");

    // The first case has more workers than jobs, yet idle is decided before staffing.
    const std::pair<ParcelView, const char*> statuses[] = {
        {ParcelView{.workers = 3, .max_workers = 2, .operational = false}, "idle"},
        {ParcelView{.workers = 0, .max_workers = 2, .operational = true}, "operational, unstaffed"},
        {ParcelView{.workers = 1, .max_workers = 2, .operational = true}, "operational, understaffed"},
        {ParcelView{.workers = 2, .max_workers = 2, .operational = true}, "operational"},
        // A kind without jobs (a cottage) lacks nobody.
        {ParcelView{.workers = 0, .max_workers = 0, .operational = true}, "operational"},
    };
    for (const auto& [parcel, text] : statuses) EXPECT_EQ(parcel_status(parcel), text);
    EXPECT_EQ(parcel_tooltip(ParcelView{}).rows.size(), 6u);  // no construction rows
}

// The sizes are read through the pointer, so the move into the snapshot must come last.
ViewSnapshot snapshot_of(std::shared_ptr<const corvale::GeneratedWorld> world) {
    ViewSnapshot s;
    s.world_cells = {world->width, world->height};
    s.chunk_size = world->chunk_size;
    s.world_tiles = {world->width * world->chunk_size, world->height * world->chunk_size};
    s.world = std::move(world);
    return s;
}

TEST(TileTooltip, ChunkTileAndWater) {
    // Land in columns 0 to 5, a river in cell (5, 4), 4 tiles to a chunk; the map runs from -16 up
    // to, but not including, 16 on both axes.
    auto base = testing::small_world(8, 8, [](std::uint32_t x, std::uint32_t) { return x < 6; },
                                     [](std::uint32_t x, std::uint32_t y) { return x == 5 && y == 4; }, 4);
    corvale::GeneratedWorld w = *base;
    // The index is row times width plus column, so the lake shares cell (5, 4) with the river.
    w.lake_depth[4 * 8 + 5] = 0.25f;
    w.lake_depth_cells = 64;
    const ViewSnapshot s = snapshot_of(std::make_shared<const corvale::GeneratedWorld>(std::move(w)));
    // Map point (5, 1): chunk 1, 0 from the middle (cell 5, 4), tile 1, 1 in it.
    const auto t = tile_tooltip(s, {5.5f, 1.5f});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->subtitle, "Terrain, this tile");
    EXPECT_EQ(row(*t, "Chunk"), "(1, 0)");
    EXPECT_EQ(row(*t, "Tile in chunk"), "(1, 1)");
    EXPECT_EQ(row(*t, "Water"), "river chunk, lake, depth 0.250");
    EXPECT_EQ(row(*t, "Land value"), "1.000 (land)");
    // A dry chunk has no water row; the sea reads water.
    const auto dry = tile_tooltip(s, {-10.0f, -10.0f});
    ASSERT_TRUE(dry);
    EXPECT_EQ(row(*dry, "Water"), "<none>");
    // 13 / 4 floors to 3, plus 4 is column 7, past the land.
    const auto sea = tile_tooltip(s, {13.0f, -10.0f});
    ASSERT_TRUE(sea);
    EXPECT_EQ(row(*sea, "Land value"), "0.000 (water)");
    // Outside every chunk: nothing.
    EXPECT_FALSE(tile_tooltip(s, {-17.0f, 0.0f}));
    // 16 / 4 + 4 = 8 equals the height, the first row outside; -17 above gives column -1.
    EXPECT_FALSE(tile_tooltip(s, {0.0f, 16.0f}));
}

}  // namespace
}  // namespace halvane::viewer
