/*
 * Checks the verdicts of block_fits on a small layout with one road along y = 0 and one stored
 * block beside it. Most tests take a trial that fits, put one thing in its way and expect a
 * refusal, so the refusal can be laid to that one thing. The death tests break the agreement
 * between the cell indexes and the maps behind them and expect a stop with the matching message.
 */
#include "halvane/src/lib/city_layout/block_fit.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

const ParcelRequest kRequest{6, 10, pellmark::LandUse::Commercial};

// Style weights 0: setback 8, so a block on a road along y = 0 spans y 8..8+depth.
struct Fixture {
    CityLayout layout;
    RoadId road;
    Fixture() {
        road = lay_road(layout, {-100, 0}, {100, 0});
        Block b = new_block(BlockId{0}, DistrictId{0}, road, {0, 0}, {20, 0}, 1, block_setback(layout.style), 20, 20, 0);
        // The block goes into both the cell index and the map: the index proposes its id and the
        // map supplies its polygon, so leaving out the first would hide it from the trials.
        index_block_cells(layout.block_cells, b.id, b.polygon);
        layout.blocks[b.id] = b;
    }
    // The frontage is |dx| + |dy|, which equals the segment's length only along an axis, so the
    // trials here keep to horizontal segments.
    bool fits(WorldTile start, WorldTile end, std::int8_t side = 1, std::uint16_t depth = 20,
              const WorldConstraint* c = nullptr) const {
        return block_fits(layout, BlockId{9}, DistrictId{0}, road, start, end, side,
                          static_cast<std::uint16_t>(std::abs(end.x - start.x) + std::abs(end.y - start.y)), depth,
                          kRequest, 0, c);
    }
};

TEST(BlockFits, TouchingBlocksFitOverlappingOnesDoNot) {
    Fixture f;
    EXPECT_EQ(f.layout.blocks.at(BlockId{0}).polygon, (std::vector<Position>{P(0, 8), P(20, 8), P(20, 28), P(0, 28)}));
    const CityLayout before = f.layout;
    EXPECT_TRUE(f.fits({20, 0}, {40, 0}));     // shares the side edge
    EXPECT_FALSE(f.fits({19, 0}, {39, 0}));    // one tile of overlap
    EXPECT_TRUE(f.fits({20, 20}, {40, 20}));   // touches a corner: (20, 28)
    EXPECT_TRUE(f.fits({0, 0}, {20, 0}, -1));  // the road's other side
    EXPECT_EQ(f.layout, before);
}

TEST(BlockFits, RoadsThroughTheInteriorRefuse) {
    Fixture f;
    // The trial spans x 40..60 and y 8..28 and fits before any road is added.
    ASSERT_TRUE(f.fits({40, 0}, {60, 0}));
    CityLayout& l = f.layout;
    lay_road(l, {41, -20}, {41, 60});  // within one tile of the block's side
    EXPECT_TRUE(f.fits({40, 0}, {60, 0}));
    // A court road is not in road_cells and does not count.
    RoadNetwork& net = l.road_network;
    add_road(net, second_series_node_at(net, P(50, -20), 0), second_series_node_at(net, P(50, 60), 0), 1, {}, 0, true);
    EXPECT_TRUE(f.fits({40, 0}, {60, 0}));
    // This follows the same line as the court road above, but lay_road also lists it in
    // road_cells, and that makes it count.
    lay_road(l, {50, -20}, {50, 60});
    EXPECT_FALSE(f.fits({40, 0}, {60, 0}));
}

TEST(BlockFits, EnclosedLoopsRefuse) {
    Fixture f;
    // The loop lies wholly inside the trial, x -45..-25 by y 8..28, so no edges cross and
    // containment alone must count as overlap.
    f.layout.enclosed_loops.push_back({P(-40, 10), P(-30, 10), P(-30, 20), P(-40, 20)});
    EXPECT_FALSE(f.fits({-45, 0}, {-25, 0}));
    EXPECT_TRUE(f.fits({-45, 0}, {-25, 0}, -1));
}

TEST(BlockFits, EmptyLayoutGivesTheRoomVerdict) {
    const CityLayout empty;
    auto fits = [&](std::uint16_t depth) {
        return block_fits(empty, BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {20, 0}, 1, 20, depth, kRequest, 0,
                          nullptr);
    };
    // The request is 10 deep, so a block 10 deep just holds it and one 9 deep does not. Road 0
    // does not exist here and is not looked up.
    EXPECT_TRUE(fits(10));
    EXPECT_FALSE(fits(9));
}

TEST(BlockFits, WorldConstraintTestsTheFootprint) {
    Fixture f;
    corvale::GeneratedWorld w = testing::layout_world(8, 8, 16);
    const WorldConstraint dry = make_world_constraint(testing::share(w));
    EXPECT_TRUE(f.fits({40, 0}, {60, 0}, 1, 20, &dry));
    // World cell (6, 4) holds layout tiles 32..47 x 0..15, under the first parcel.
    testing::paint_river(w, 6, 4);
    const WorldConstraint river = make_world_constraint(testing::share(w));
    EXPECT_FALSE(f.fits({40, 0}, {60, 0}, 1, 20, &river));
    EXPECT_TRUE(f.fits({40, 0}, {60, 0}, 1, 20, nullptr));
}

TEST(BlockFitsDeathTest, BrokenIndexesStop) {
    {
        Fixture f;
        // The cell index still lists block 0, so the trial on the same ground asks the map for an
        // id that is gone.
        f.layout.blocks.clear();
        EXPECT_DEATH(f.fits({0, 0}, {20, 0}), "no entry found for key");
    }
    {
        Fixture f;
        f.layout.road_cells[{0, 0}].push_back(RoadId{77});
        EXPECT_DEATH(f.fits({40, 0}, {60, 0}), "indexed road must exist");
    }
    {
        Fixture f;
        // The road does not cross the trial, but it is listed in a cell the trial's bounds touch,
        // so its missing node is noticed.
        f.layout.road_network.nodes.erase(f.layout.road_network.roads.at(f.road).start);
        EXPECT_DEATH(f.fits({40, 0}, {60, 0}), "road start must exist");
    }
    {
        Fixture f;
        f.layout.road_network.nodes.erase(f.layout.road_network.roads.at(f.road).end);
        EXPECT_DEATH(f.fits({40, 0}, {60, 0}), "road end must exist");
    }
    Fixture f;
    // Called directly because the fixture's helper would derive a frontage of 0; here the frontage
    // is 20 and only the segment has no length.
    EXPECT_DEATH(block_fits(f.layout, BlockId{9}, DistrictId{0}, f.road, {5, 5}, {5, 5}, 1, 20, 20, kRequest, 0,
                            nullptr),
                 "block frontage cannot have zero length");
}

}  // namespace
}  // namespace halvane::city_layout
