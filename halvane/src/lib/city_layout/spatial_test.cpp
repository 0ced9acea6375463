/*
 * Tests the cell indexes for roads and blocks, the tile conversion they use, and a few district
 * functions of the layout. The index tests file shapes whose corners sit just either side of a
 * cell edge, then compare cell lists or query answers with values worked out by hand. One larger
 * test instead compares queries with a plain scan of the cells after many kinds of change.
 */
#include "halvane/src/lib/city_layout/spatial.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::city_layout {
namespace {

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

// Cells come out of the index in no dependable order, so they are sorted before being compared.
std::vector<Cell> cells_listing(const RoadCells& cells, RoadId id) {
    std::vector<Cell> out;
    for (const auto& [cell, ids] : cells) {
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) out.push_back(cell);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RoadCells, IndexCoversTheRectangleWithFloorCells) {
    RoadCells cells;
    // Tiles -1 to 64 span three columns: -1 rounds down to cell -1, and 64 is the first tile of
    // cell 1.
    index_road_cells(cells, RoadId{4}, P(-1, 5), P(64, 5));
    EXPECT_EQ(cells_listing(cells, RoadId{4}), (std::vector<Cell>{{-1, 0}, {0, 0}, {1, 0}}));
    // No consecutive duplicates.
    index_road_cells(cells, RoadId{4}, P(0, 0), P(10, 10));
    EXPECT_EQ(cells.at({0, 0}), (std::vector<RoadId>{RoadId{4}}));
    index_road_cells(cells, RoadId{5}, P(0, 0), P(1, 1));
    index_road_cells(cells, RoadId{4}, P(0, 0), P(1, 1));
    // Road 4 is listed again because the last entry was 5 by then.
    EXPECT_EQ(cells.at({0, 0}), (std::vector<RoadId>{RoadId{4}, RoadId{5}, RoadId{4}}));
}

TEST(RoadCells, UnindexKeepsOthersInOrderAndDropsEmptyCells) {
    RoadCells cells;
    index_road_cells(cells, RoadId{1}, P(0, 0), P(70, 0));
    index_road_cells(cells, RoadId{2}, P(0, 0), P(5, 0));
    index_road_cells(cells, RoadId{1}, P(0, 0), P(5, 0));
    index_road_cells(cells, RoadId{3}, P(0, 0), P(5, 0));
    // Cell (0, 0) held 1, 2, 1, 3 and loses both 1s. Cell (1, 0) held only road 1, so it must go
    // altogether.
    unindex_road_segment(cells, RoadId{1}, P(0, 0), P(70, 0));
    EXPECT_EQ(cells.at({0, 0}), (std::vector<RoadId>{RoadId{2}, RoadId{3}}));
    EXPECT_FALSE(cells.contains({1, 0}));
    unindex_road_segment(cells, RoadId{9}, P(-500, -500), P(-400, -400));  // absent cells are skipped
    EXPECT_EQ(cells.size(), 1u);
}

TEST(BlockCells, IndexAndQuery) {
    BlockCells cells;
    index_block_cells(cells, BlockId{1}, std::vector<Position>{P(2, 2), P(10, 2), P(10, 9), P(2, 9)});
    // Tiles 63 and 64 lie on either side of a cell edge, so this narrow block is filed in two
    // cells.
    index_block_cells(cells, BlockId{2}, std::vector<Position>{P(63, 0), P(64, 0), P(64, 3)});
    index_block_cells(cells, BlockId{3}, std::vector<Position>{P(-1, 0), P(3, 0), P(3, 3)});
    EXPECT_EQ(cells.at({0, 0}), (std::vector<BlockId>{BlockId{1}, BlockId{2}, BlockId{3}}));
    EXPECT_EQ(cells.at({1, 0}), (std::vector<BlockId>{BlockId{2}}));
    EXPECT_EQ(cells.at({-1, 0}), (std::vector<BlockId>{BlockId{3}}));
    EXPECT_EQ(cells.size(), 3u);

    // Listed by cell, not by shape; each id once.
    EXPECT_EQ(blocks_near_rect(cells, TileBounds{40, 40, 70, 50}), (std::vector<BlockId>{BlockId{1}, BlockId{2}, BlockId{3}}));
    // Tiles -10 to -5 are all in cell -1, where block 3 is filed, although its own tiles start at
    // -1.
    EXPECT_EQ(blocks_near_rect(cells, TileBounds{-10, 0, -5, 0}), (std::vector<BlockId>{BlockId{3}}));
    EXPECT_TRUE(blocks_near_rect(cells, TileBounds{200, 200, 300, 300}).empty());
    // The ends are given right to left. Tiles 70 to 100 lie in cell 1, where only block 2 is
    // filed.
    EXPECT_EQ(blocks_near_segment(cells, WorldTile{100, 1}, WorldTile{70, 1}), (std::vector<BlockId>{BlockId{2}}));
}

// Queries read the cells through a grid kept beside the map; after every
// kind of change their answers equal a scan of the map itself.
TEST(RoadCells, QueriesFollowEveryKindOfChange) {
    // The yardstick: reads each cell and keeps those in range, with the set making the ids
    // ascending and free of repeats as the queries promise.
    auto scanned = [](const RoadCells& cells, const TileBounds& b) {
        std::set<RoadId> ids;
        for (const auto& [c, list] : cells) {
            if (c.first >= cell_of(b.min_x) && c.first <= cell_of(b.max_x) && c.second >= cell_of(b.min_y) &&
                c.second <= cell_of(b.max_y)) {
                ids.insert(list.begin(), list.end());
            }
        }
        return std::vector<RoadId>(ids.begin(), ids.end());
    };
    // The three roads meet in cell (0, 0) in the order 3, 1, 2, so a query there has to sort. Road
    // 3 covers columns 0 to 2, road 1 columns -2 to 0, and road 2 rows -1 to 3.
    auto seeded = [] {
        RoadCells cells;
        index_road_cells(cells, RoadId{3}, P(0, 0), P(130, 10));
        index_road_cells(cells, RoadId{1}, P(-70, 5), P(20, 5));
        index_road_cells(cells, RoadId{2}, P(10, -10), P(10, 200));
        return cells;
    };
    struct Case {
        const char* name;
        std::function<void(RoadCells&)> change;
    };
    // Each change starts from a freshly seeded index, and its name is printed when a comparison
    // fails.
    const std::vector<Case> cases{
        {"nothing", [](RoadCells&) {}},
        {"a road in listed cells", [](RoadCells& c) { index_road_cells(c, RoadId{4}, P(5, 5), P(70, 70)); }},
        {"a road past the cells", [](RoadCells& c) { index_road_cells(c, RoadId{5}, P(-900, 700), P(-600, 1500)); }},
        {"a road far beyond any grid",
         [](RoadCells& c) { index_road_cells(c, RoadId{6}, P(-2000000000, 0), P(-1999999000, 0)); }},
        {"a road taken out", [](RoadCells& c) { unindex_road_segment(c, RoadId{2}, P(10, -10), P(10, 200)); }},
        {"a road taken out and laid again",
         [](RoadCells& c) {
             unindex_road_segment(c, RoadId{3}, P(0, 0), P(130, 10));
             // Laid again further than before: tile 200 is in column 3, where the first laying
             // ended in column 2.
             index_road_cells(c, RoadId{3}, P(0, 0), P(200, 10));
         }},
        {"a cell written directly", [](RoadCells& c) { c[{9, 9}].push_back(RoadId{7}); }},
        {"a cell erased directly", [](RoadCells& c) { c.erase(c.find({-2, 0})); }},
        {"every road taken out",
         [](RoadCells& c) {
             // Once the seeded roads are gone, road 8 is filed in cell (7, 7), away from the cells
             // used before.
             unindex_road_segment(c, RoadId{1}, P(-70, 5), P(20, 5));
             unindex_road_segment(c, RoadId{2}, P(10, -10), P(10, 200));
             unindex_road_segment(c, RoadId{3}, P(0, 0), P(130, 10));
             index_road_cells(c, RoadId{8}, P(500, 500), P(501, 501));
         }},
        {"a copy", [](RoadCells& c) {
             // Assigning from a copy and then adding a road shows that the copied index answers
             // for later changes as well.
             const RoadCells copy = c;
             c = copy;
             index_road_cells(c, RoadId{9}, P(300, 0), P(310, 0));
         }},
        {"a move", [](RoadCells& c) {
             RoadCells moved = std::move(c);
             // Size 1 shows that the emptied index kept none of the old cells. Moving the old
             // contents back then has to replace road 10's cell.
             index_road_cells(c, RoadId{10}, P(0, 0), P(1, 1));  // the emptied one still works
             EXPECT_EQ(c.size(), 1u);
             c = std::move(moved);
             index_road_cells(c, RoadId{11}, P(-300, -300), P(-200, -200));
         }},
    };
    // The rectangles include a single tile, one that fits cells -1 to 0 exactly, and one wide
    // enough to take in the road past the cells. The one from 600 to 700 covers cells 9 and 10,
    // which reaches the cell written directly, and the last covers the road far beyond any grid.
    const std::vector<TileBounds> rects{{0, 0, 0, 0},         {-64, -64, 63, 63},     {-1000, -1000, 1000, 2000},
                                        {129, 0, 140, 70},    {-10, 190, 11, 200},    {600, 600, 700, 700},
                                        {-2000000000, -10, -1999990000, 10}};
    for (const Case& c : cases) {
        RoadCells cells = seeded();
        c.change(cells);
        for (const TileBounds& r : rects) {
            EXPECT_EQ(roads_near_rect(cells, r), scanned(cells, r))
                << c.name << " at " << r.min_x << "," << r.min_y << ".." << r.max_x << "," << r.max_y;
        }
    }
}

// The radius decides which cells are read, not which roads are near enough. From x 60 a radius of
// 3 reaches tile 63, still in cell 0. A radius of 4.5 is rounded up to 5 and reaches tile 65 in
// cell 1, so road 2 is found although it starts ten tiles away.
TEST(RoadsNearPoint, CellsWithinTheRadius) {
    RoadCells cells;
    index_road_cells(cells, RoadId{1}, P(0, 0), P(10, 0));
    index_road_cells(cells, RoadId{2}, P(70, 0), P(80, 0));
    EXPECT_EQ(roads_near_point(cells, WorldTile{60, 5}, 3.0), (std::vector<RoadId>{RoadId{1}}));
    EXPECT_EQ(roads_near_point(cells, WorldTile{60, 5}, 4.5), (std::vector<RoadId>{RoadId{1}, RoadId{2}}));
}

// tile_of has a short cut for world tiles and passes other positions on, so both forms are tried,
// with the extreme 32-bit values and negative chunks among them.
TEST(TileOf, AgreesWithTheFullConversion) {
    const std::vector<Position> cases{
        P(0, 0),
        P(-7, 12),
        P(INT32_MIN, INT32_MAX),
        Position{LocalInChunk{ChunkCoord{3, -2}, 64, 5, 60}},
        Position{LocalInChunk{ChunkCoord{-1, 0}, 512, 511, 0}},
        Position{LocalInChunk{ChunkCoord{0, 0}, 1, 0, 0}},
    };
    for (const Position& p : cases) EXPECT_EQ(tile_of(p), position_to_world_tile(p));
}

TEST(PolygonBoundsDeathTest, EmptyPolygonStops) {
    EXPECT_DEATH(polygon_bounds(std::vector<Position>{}), "block polygon cannot be empty");
}

// The position weighs 0.65 and the block mean 0.35: x is 6.5 + 10.5 = 17 and y is 13 - 7 = 6. The
// negative mean shows that signs are kept.
TEST(DistrictCentre, BlendsPositionAndBlockMean) {
    CityLayout layout;
    District d;
    d.position = P(10, 20);
    d.mean_x = 30.0;
    d.mean_y = -20.0;
    layout.districts[DistrictId{2}] = d;
    const auto [x, y] = district_centre(layout, DistrictId{2});
    EXPECT_DOUBLE_EQ(x, 0.65 * 10 + 0.35 * 30);
    EXPECT_DOUBLE_EQ(y, 0.65 * 20 + 0.35 * -20);
}

TEST(DistrictCentreDeathTest, MissingDistrictStops) {
    CityLayout layout;
    EXPECT_DEATH(district_centre(layout, DistrictId{1}), "district must exist");
}

// Bearings are in radians, and the civic one stays negative instead of being turned into 210
// degrees.
TEST(DistrictKinds, NamesAndBearings) {
    EXPECT_STREQ(to_string(DistrictKind::Extractive), "Extractive");
    EXPECT_DOUBLE_EQ(district_bearing(DistrictKind::Industrial), 160.0 * std::numbers::pi / 180.0);
    EXPECT_DOUBLE_EQ(district_bearing(DistrictKind::Civic), -150.0 * std::numbers::pi / 180.0);
}

}  // namespace
}  // namespace halvane::city_layout
