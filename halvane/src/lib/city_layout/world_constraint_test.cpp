#include "halvane/src/lib/city_layout/world_constraint.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

using testing::layout_world;
using testing::paint_lake;
using testing::paint_river;
using testing::paint_sea;
using testing::share;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

// 4 x 4 cells of 16 tiles: layout tile (x, y) is world tile (x + 32, y + 32).
struct Tile {
    std::int32_t x, y;
    bool allowed;
};

void expect_tiles(const WorldConstraint& c, std::initializer_list<Tile> tiles) {
    for (const Tile& t : tiles) EXPECT_EQ(tile_allowed_by_world(c, t.x, t.y), t.allowed) << t.x << "," << t.y;
}

TEST(WorldConstraint, LandInsideTheWorldOnly) {
    const WorldConstraint c = make_world_constraint(share(layout_world(4, 4, 16)));
    expect_tiles(c, {{0, 0, true}, {-32, -32, true}, {31, 31, true}, {-33, 0, false}, {32, 0, false},
                     {0, -33, false}, {0, 32, false}});
}

TEST(WorldConstraint, RefusesSeaRiversAndLakeShores) {
    corvale::GeneratedWorld w = layout_world(4, 4, 16);
    paint_sea(w, 0, 3);
    paint_river(w, 3, 0);
    paint_lake(w, 1, 1);  // centre at world tile (24, 24): layout (-8, -8)
    const WorldConstraint c = make_world_constraint(share(w));
    expect_tiles(c, {
        {-24, 24, false},  // the sea cell's centre
        {24, 24, true},
        {16, -32, false},  // every tile of the river cell
        {31, -17, false},
        {23, -20, false},
        {15, -20, true},   // the cell beside it
        {-5, -8, false},   // centre 3.5 tiles from the lake centre
        {-4, -8, true},    // 4.5 tiles away, inside the lake cell
        {-8, -12, false},
        {-8, -14, true},
    });
}

TEST(WorldConstraint, LinksBetweenDiagonalLakeCells) {
    for (const bool anti : {false, true}) {
        corvale::GeneratedWorld w = layout_world(4, 4, 16);
        paint_lake(w, 1, anti ? 2 : 1);
        paint_lake(w, 2, anti ? 1 : 2);
        const WorldConstraint c = make_world_constraint(share(w));
        // World tile (31, 31) lies midway between the two centres, far from both.
        EXPECT_FALSE(tile_allowed_by_world(c, -1, -1)) << anti;
        // Off the link: world tile (40, 24), or (24, 24) for the other diagonal.
        EXPECT_TRUE(tile_allowed_by_world(c, anti ? -8 : 8, -8)) << anti;
    }
}

TEST(WorldConstraint, OddSizedWorldMapsChunksLikeSettlements) {
    // 5 x 3 cells: settlement chunk (0, 0) is world cell (2, 1), holding
    // layout tiles 0..15 on both axes.
    corvale::GeneratedWorld w = layout_world(5, 3, 16);
    paint_river(w, 2, 1);
    const WorldConstraint c = make_world_constraint(share(w));
    expect_tiles(c, {{0, 0, false}, {12, 4, false}, {15, 15, false}, {-1, 4, true}, {16, 4, true},
                     {-32, -16, true}, {-33, 0, false}, {47, 0, true}, {48, 0, false}, {0, 31, true}, {0, 32, false}});
}

TEST(WorldConstraint, EqualSizesReadTheRasterDirectly) {
    corvale::GeneratedWorld w = layout_world(6, 6, 1);
    paint_sea(w, 4, 3);  // layout tile (1, 0)
    const WorldConstraint c = make_world_constraint(share(w));
    expect_tiles(c, {{1, 0, false}, {0, 0, true}, {2, 0, true}, {1, 1, true}});
}

TEST(WorldConstraint, NoDetailOctavesStillTestsTheGround) {
    corvale::GeneratedWorld w = layout_world(4, 4, 16);
    w.reconstruction.noise_strength = 0.5;
    paint_sea(w, 0, 3);
    paint_river(w, 3, 0);
    paint_lake(w, 1, 1);
    WorldConstraint c = make_world_constraint(share(w));
    c.octaves.clear();
    expect_tiles(c, {{-24, 24, false}, {20, -20, false}, {-8, -8, false}, {24, 24, true}});
}

TEST(WorldConstraint, DetailNoiseMovesTheCoastOnly) {
    corvale::GeneratedWorld w = layout_world(8, 8, 16);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) paint_sea(w, x, y);
    }
    w.reconstruction.world_scale = 100.0;  // coarse enough that octaves remain
    w.reconstruction.noise_strength = 0.0;
    const WorldConstraint plain = make_world_constraint(share(w));
    w.reconstruction.noise_strength = 2.0;
    const WorldConstraint detailed = make_world_constraint(share(w));
    ASSERT_FALSE(detailed.octaves.empty());
    int differ = 0;
    for (std::int32_t y = -64; y < 64; y += 3) {
        for (std::int32_t x = -64; x < 64; ++x) {
            differ += tile_allowed_by_world(plain, x, y) != tile_allowed_by_world(detailed, x, y);
            // Far from the coast the land value is beyond the blend band.
            if (x < -20 || x > 20) EXPECT_EQ(tile_allowed_by_world(detailed, x, y), x > 0) << x << "," << y;
        }
    }
    EXPECT_GT(differ, 0);
}

TEST(WorldConstraint, MemoAnswersRepeatedTiles) {
    const WorldConstraint c = make_world_constraint(share(layout_world(4, 4, 16)));
    EXPECT_TRUE(tile_allowed_by_world(c, 3, 3));
    ASSERT_EQ(c.memo.size(), 1u);
    c.memo.set(3, 3, false);  // a second ask does not look at the world again
    EXPECT_FALSE(tile_allowed_by_world(c, 3, 3));
}

TEST(PolygonAllowedByWorld, VerticesEdgesAndInterior) {
    corvale::GeneratedWorld w = layout_world(8, 8, 16);
    paint_river(w, 4, 4);  // layout tiles 0..15 x 0..15
    const WorldConstraint c = make_world_constraint(share(w));
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{}));
    EXPECT_TRUE(polygon_allowed_by_world(c, std::vector<Position>{P(-5, -5)}));
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(5, 5)}));
    // Corners on land around the river cell: the interior lattice finds it.
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(-4, -4), P(20, -4), P(20, 20), P(-4, 20)}));
    // An edge that crosses a corner of the cell.
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(-6, 8), P(8, -6), P(-6, -6)}));
    EXPECT_TRUE(polygon_allowed_by_world(c, std::vector<Position>{P(-30, -30), P(-2, -30), P(-2, -2), P(-30, -2)}));
    // A U whose notch holds the river cell stands; its rows cross the
    // outline four times, and only the lattice between the arms is out.
    EXPECT_TRUE(polygon_allowed_by_world(c, std::vector<Position>{P(-40, -40), P(56, -40), P(56, 56), P(30, 56),
                                                                  P(30, -20), P(-14, -20), P(-14, 56), P(-40, 56)}));
    // The same U with its arms joined round the cell does not.
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(-40, -40), P(56, -40), P(56, 80), P(30, 80),
                                                                   P(30, 70), P(-14, 70), P(-14, 80), P(-40, 80)}));
}

}  // namespace
}  // namespace halvane::city_layout
