#include "halvane/src/lib/city_layout/court_roads.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

const ParcelRequest kFirst{6, 10, pellmark::LandUse::Residential};
const ParcelRequest kCourt{4, 10, pellmark::LandUse::Residential};

// A 20 x 30 block fronting `road` from (x, 0), stored and indexed.
BlockId store_block(CityLayout& l, RoadId road, std::int32_t x) {
    const BlockId id{take_id(l.next_block_id)};
    Block b = new_block(id, DistrictId{0}, road, {x, 0}, {x + 20, 0}, 1, 2, 20, 30, 0);
    snap_block_anchor(l, b);
    index_block_cells(l.block_cells, id, b.polygon);
    l.blocks[id] = b;
    return id;
}

// The allocation's order: cut, store, then build the court's roads.
void place(CityLayout& l, BlockId id, const ParcelRequest& r, std::uint64_t day = 1) {
    const ParcelId pid{take_id(l.next_parcel_id)};
    const std::uint32_t court = take_id(l.next_court_id);
    auto parcel = subdivide_block(l.blocks.at(id), pid, r, day, true, footprint_fraction(l.style.density), court);
    ASSERT_TRUE(parcel.has_value());
    l.parcels[pid] = *parcel;
    build_court_roads(l, id, day);
}

void place_worked_example(CityLayout& l, BlockId id, int court_parcels) {
    place(l, id, kFirst);
    place(l, id, kFirst);
    for (int i = 0; i < court_parcels; ++i) place(l, id, kCourt);
}

std::vector<std::pair<WorldTile, WorldTile>> segments_of(const CityLayout& l, const std::vector<RoadId>& ids) {
    std::vector<std::pair<WorldTile, WorldTile>> out;
    for (const RoadId id : ids) {
        const Road& r = l.road_network.roads.at(id);
        out.emplace_back(position_to_world_tile(l.road_network.nodes.at(r.start).position),
                         position_to_world_tile(l.road_network.nodes.at(r.end).position));
    }
    return out;
}

TEST(BuildCourtRoads, MissingBlockOrNoCourtDoesNothing) {
    CityLayout l;
    const RoadId road = lay_road(l, {0, 0}, {40, 0});
    const BlockId b = store_block(l, road, 0);
    place(l, b, kFirst);  // a street parcel: no court yet
    const CityLayout before = l;
    build_court_roads(l, b, 2);
    build_court_roads(l, BlockId{99}, 2);
    EXPECT_EQ(l, before);
}

TEST(BuildCourtRoads, SpineAndLanesBecomeSecondSeriesRoads) {
    CityLayout l;
    const RoadId road = lay_road(l, {0, 0}, {40, 0});
    const BlockId b = store_block(l, road, 0);
    place_worked_example(l, b, 1);
    const std::uint32_t court = l.blocks.at(b).court->court_id;
    const std::vector<RoadId> first = l.court_roads.at(court);
    // Spine (10,0)-(10,2)-(10,14)-(10,32) and lane (10,14)-(0,14), in segment order.
    using S = std::pair<WorldTile, WorldTile>;
    EXPECT_EQ(segments_of(l, first), (std::vector<S>{{{0, 14}, {10, 14}},
                                                      {{10, 0}, {10, 2}},
                                                      {{10, 2}, {10, 14}},
                                                      {{10, 14}, {10, 32}}}));
    for (const RoadId id : first) {
        EXPECT_EQ(id.value & 0x80000000u, 0x80000000u);
        EXPECT_TRUE(l.road_network.roads.at(id).second_series);
        EXPECT_EQ(l.road_network.roads.at(id).width, court_width(l.style));
    }
    // Court parcels are reached from the court roads' geometry.
    EXPECT_EQ(l.parcels.at(ParcelId{2}).access_point, P(2, 14));

    // A second row splits the spine's last piece: that road goes, its two
    // pieces and the new lane come.
    place(l, b, kCourt);
    place(l, b, kCourt);
    const std::vector<RoadId> second = l.court_roads.at(court);
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(std::vector<RoadId>(second.begin(), second.begin() + 3),
              (std::vector<RoadId>{first[0], first[1], first[2]}));
    EXPECT_FALSE(l.road_network.roads.contains(first[3]));
    EXPECT_EQ(segments_of(l, {second.begin() + 3, second.end()}),
              (std::vector<S>{{{10, 14}, {10, 16}}, {{10, 16}, {10, 32}}, {{10, 16}, {20, 16}}}));
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

TEST(BuildCourtRoads, SecondRunKeepsEveryRoadAndRebuildsTheSameConnector) {
    CityLayout l;
    const RoadId road = lay_road(l, {0, 0}, {40, 0});
    const RoadId behind = lay_road(l, {0, 40}, {20, 40});
    const BlockId b = store_block(l, road, 0);
    place_worked_example(l, b, 1);
    const std::uint32_t court = l.blocks.at(b).court->court_id;

    // The spine's end (10, 32) reaches the road behind at (10, 40), which is split there.
    ASSERT_EQ(l.court_connectors.at(court).size(), 1u);
    const RoadId connector = l.court_connectors.at(court)[0];
    using S = std::pair<WorldTile, WorldTile>;
    EXPECT_EQ(segments_of(l, {connector}), (std::vector<S>{{{10, 32}, {10, 40}}}));
    EXPECT_EQ(l.road_network.roads.at(behind).end, l.road_network.node_index.at(P(10, 40)));
    EXPECT_EQ(testing::layout_invariant_faults(l), "");

    const CityLayout once = l;
    build_court_roads(l, b, 5);
    EXPECT_EQ(l.court_roads, once.court_roads);
    EXPECT_EQ(l.blocks, once.blocks);
    EXPECT_EQ(l.parcels, once.parcels);
    EXPECT_EQ(l.road_cells, once.road_cells);
    EXPECT_EQ(l.road_network.nodes, once.road_network.nodes);
    EXPECT_EQ(l.road_network.next_split_road_id, once.road_network.next_split_road_id);
    EXPECT_EQ(l.road_network.next_second_series_node_id, once.road_network.next_second_series_node_id);
    // The connector is taken down and laid again between the same nodes.
    ASSERT_EQ(l.court_connectors.at(court).size(), 1u);
    const Road& again = l.road_network.roads.at(l.court_connectors.at(court)[0]);
    const Road& was = once.road_network.roads.at(connector);
    EXPECT_EQ(std::pair(again.start, again.end), std::pair(was.start, was.end));
    EXPECT_EQ(l.road_network.roads.size(), once.road_network.roads.size());
    EXPECT_EQ(l.road_network.degrees, once.road_network.degrees);
    EXPECT_EQ(l.road_network.edges, once.road_network.edges);
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

TEST(BuildCourtRoads, ParentRoadAndItsEndsNeverTakeTheConnector) {
    CityLayout l;
    // The parent road's start (0, 5) is 9 tiles from the lane's end (0, 14).
    const RoadId road = lay_road(l, {0, 5}, {20, 5});
    const BlockId b = store_block(l, road, 0);
    place_worked_example(l, b, 1);
    EXPECT_FALSE(l.court_connectors.contains(l.blocks.at(b).court->court_id));
}

TEST(BuildCourtRoads, ConnectsToANearbyCourtsDeadEnd) {
    CityLayout l;
    const RoadId road = lay_road(l, {0, 0}, {60, 0});
    const BlockId a = store_block(l, road, 0);
    const BlockId b = store_block(l, road, 24);
    place_worked_example(l, a, 3);  // rows on both sides: a lane ends at (20, 16)
    place_worked_example(l, b, 1);  // its lane ends at (24, 14)
    const std::uint32_t court = l.blocks.at(b).court->court_id;
    ASSERT_EQ(l.court_connectors.at(court).size(), 1u);
    using S = std::pair<WorldTile, WorldTile>;
    EXPECT_EQ(segments_of(l, l.court_connectors.at(court)), (std::vector<S>{{{24, 14}, {20, 16}}}));
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

// Block a's courts on both sides, block b beside it still without a court,
// and a parcel footprint across the line from b's lane end to a's.
struct BlockedCourts {
    CityLayout l;
    RoadId road;
    BlockId a, b;
    BlockedCourts() {
        road = lay_road(l, {0, 0}, {60, 0});
        a = store_block(l, road, 0);
        b = store_block(l, road, 24);
        place_worked_example(l, a, 3);
        Parcel blocker;
        blocker.footprint = {P(19, 10), P(23, 10), P(23, 20), P(19, 20)};
        blocker.block = a;
        l.parcels[ParcelId{1000}] = blocker;
        l.blocks.at(a).parcels.push_back(ParcelId{1000});  // every parcel is listed by its block
    }
};

TEST(BuildCourtRoads, SkipsCandidatesThroughAFootprint) {
    BlockedCourts t;
    place_worked_example(t.l, t.b, 1);
    EXPECT_FALSE(t.l.court_connectors.contains(t.l.blocks.at(t.b).court->court_id));
}

TEST(BuildCourtRoads, TheNextCandidateServesWhenTheNearestCrosses) {
    BlockedCourts t;
    lay_road(t.l, {30, 20}, {30, 25});  // its end (30, 25) is 8.06 from b's spine end (34, 32)
    place_worked_example(t.l, t.b, 1);
    const std::uint32_t court = t.l.blocks.at(t.b).court->court_id;
    ASSERT_TRUE(t.l.court_connectors.contains(court));
    using S = std::pair<WorldTile, WorldTile>;
    EXPECT_EQ(segments_of(t.l, t.l.court_connectors.at(court)), (std::vector<S>{{{34, 32}, {30, 25}}}));
}

TEST(BuildCourtRoads, ACoincidingDeadEndIsNoCandidate) {
    CityLayout l;
    const RoadId road = lay_road(l, {0, 0}, {60, 0});
    lay_road(l, {0, 40}, {20, 40});
    const BlockId a = store_block(l, road, 0);
    place_worked_example(l, a, 1);
    // A second court whose spine ends exactly where the first one's does: at
    // distance 0 it would win and join nothing; the road behind serves instead.
    const BlockId b = store_block(l, road, 30);
    l.blocks.at(b).court = Court{{P(40, 0), P(10, 32)}, {}, 500, road, 4};
    build_court_roads(l, a, 2);
    const std::uint32_t court = l.blocks.at(a).court->court_id;
    ASSERT_TRUE(l.court_connectors.contains(court));
    using S = std::pair<WorldTile, WorldTile>;
    EXPECT_EQ(segments_of(l, l.court_connectors.at(court)), (std::vector<S>{{{10, 32}, {10, 40}}}));
}

TEST(BuildCourtRoads, OtherCourtsEndsCountOutToTheReachInTileOrder) {
    // Block a's court ends at (0, 14) and (10, 32); another court's ends lie
    // at or just past the reach from them, or two at the same distance.
    struct Case {
        const char* what;
        std::vector<WorldTile> ends;  // the other court's spine end, then lane ends
        std::optional<std::pair<WorldTile, WorldTile>> connector;
    };
    const std::vector<Case> cases{
        {"straight out at the reach", {{10, 44}}, {{{10, 32}, {10, 44}}}},
        {"one tile past it", {{10, 45}}, std::nullopt},
        {"diagonal inside", {{18, 40}}, {{{10, 32}, {18, 40}}}},
        {"diagonal outside", {{19, 41}}, std::nullopt},
        {"beside the other dead end", {{-12, 14}}, {{{0, 14}, {-12, 14}}}},
        {"a tie goes to the lower tile", {{18, 38}, {16, 40}}, {{{10, 32}, {16, 40}}}},
        {"one near among far ones", {{200, 200}, {-100, 14}, {10, 43}}, {{{10, 32}, {10, 43}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CityLayout l;
        const RoadId road = lay_road(l, {0, 0}, {60, 0});
        const BlockId a = store_block(l, road, 0);
        place_worked_example(l, a, 1);
        const BlockId b = store_block(l, road, 30);
        Court other{{P(40, 0), P(c.ends[0].x, c.ends[0].y)}, {}, 500, road, 4};
        for (std::size_t i = 1; i < c.ends.size(); ++i) other.lanes.push_back({P(40, 0), P(c.ends[i].x, c.ends[i].y)});
        l.blocks.at(b).court = other;
        build_court_roads(l, a, 2);
        const std::uint32_t court = l.blocks.at(a).court->court_id;
        if (!c.connector) {
            EXPECT_FALSE(l.court_connectors.contains(court));
            continue;
        }
        ASSERT_TRUE(l.court_connectors.contains(court));
        EXPECT_EQ(segments_of(l, l.court_connectors.at(court)), (std::vector<std::pair<WorldTile, WorldTile>>{*c.connector}));
    }
}

// The connector read through the block cells against a layout without them,
// which walks every block and parcel. Block a (x 50..70) spans two cells;
// its court ends at (50, 14) and (60, 32).
TEST(BuildCourtRoads, TheBlockCellsGiveTheConnectorOfAWalkOfEveryBlock) {
    struct Case {
        const char* what;
        std::int32_t other_x;                 // where block b, holding the other court, stands
        WorldTile other_end;                  // that court's one end
        std::optional<TileBounds> blocker;    // a footprint listed by block b
        bool own_blocker = false;             // the footprint is block a's instead, a held outside the cells
        bool connected = false;
    };
    const std::vector<Case> cases{
        {"an end in the next cell", 80, {66, 40}, std::nullopt, false, true},
        {"an end in the same cell", 20, {50, 26}, std::nullopt, false, true},
        {"a footprint of the next cell's block across the way", 64, {66, 40}, TileBounds{62, 34, 66, 38}, false, false},
        {"a footprint beside the way", 64, {66, 40}, TileBounds{68, 34, 72, 38}, false, true},
        {"the held-out block's own footprint across the way", 80, {60, 44}, TileBounds{58, 36, 62, 40}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CityLayout indexed;
        const RoadId road = lay_road(indexed, {0, 0}, {120, 0});
        const BlockId a = store_block(indexed, road, 50);
        const BlockId b = store_block(indexed, road, c.other_x);
        place(indexed, a, kFirst);
        place(indexed, a, kFirst);
        indexed.blocks.at(b).court = Court{{P(c.other_x + 10, 0), P(c.other_end.x, c.other_end.y)}, {}, 500, road, 4};
        if (c.blocker) {
            const TileBounds& r = *c.blocker;
            Parcel blocker;
            blocker.footprint = {P(r.min_x, r.min_y), P(r.max_x, r.min_y), P(r.max_x, r.max_y), P(r.min_x, r.max_y)};
            blocker.block = c.own_blocker ? a : b;
            indexed.parcels[ParcelId{1000}] = blocker;
            indexed.blocks.at(blocker.block).parcels.push_back(ParcelId{1000});
        }
        if (c.own_blocker) {
            // As infill holds the block it cuts: stored, but not yet in the cells.
            for (auto it = indexed.block_cells.begin(); it != indexed.block_cells.end();) {
                std::erase(it->second, a);
                it = it->second.empty() ? indexed.block_cells.erase(it) : std::next(it);
            }
        }
        CityLayout walked = indexed;
        walked.block_cells = BlockCells{};
        place(indexed, a, kCourt);
        place(walked, a, kCourt);
        const std::uint32_t court = indexed.blocks.at(a).court->court_id;
        EXPECT_EQ(indexed.court_connectors.contains(court), c.connected);
        ASSERT_EQ(walked.court_connectors.contains(court), indexed.court_connectors.contains(court));
        if (c.connected) {
            EXPECT_EQ(segments_of(indexed, indexed.court_connectors.at(court)),
                      segments_of(walked, walked.court_connectors.at(court)));
        }
        EXPECT_EQ(indexed.road_network.roads.size(), walked.road_network.roads.size());
    }
}

TEST(NearestRoadNode, PlainNodesOnlyNotOnTheSameTile) {
    CityLayout l;
    lay_road(l, {0, 0}, {10, 0});
    RoadNetwork& net = l.road_network;
    add_road(net, second_series_node_at(net, P(3, 3), 0), second_series_node_at(net, P(4, 4), 0), 1, {}, 0, true);
    const auto hit = nearest_road_node(net, P(0, 0), 12.0);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->second, P(10, 0));
    EXPECT_FALSE(nearest_road_node(net, P(0, 0), 9.0).has_value());
    EXPECT_EQ(nearest_road_node(net, P(5, 0), 5.0)->first, RoadNodeId{0});  // a tie keeps the lower id
}

TEST(PlainNodesWithin, TheCellIndexGivesTheScansNodesInTheSameOrder) {
    CityLayout l;
    // Nodes on both sides of cell borders and of the origin, one lane in the second series.
    lay_road(l, {-70, -3}, {-64, 60});
    lay_road(l, {-64, 60}, {63, 64});
    lay_road(l, {63, 64}, {130, -130});
    lay_road(l, {0, 0}, {-1, -65});
    RoadNetwork& net = l.road_network;
    add_road(net, second_series_node_at(net, P(1, 1), 0), second_series_node_at(net, P(2, 2), 0), 1, {}, 0, true);
    const std::vector<NearNode> plain = all_plain_nodes(net);
    const NodeCells cells = index_near_nodes(plain);
    auto ids = [](const std::vector<NearNode>& nodes) {
        std::vector<RoadNodeId> out;
        for (const NearNode& n : nodes) out.push_back(n.id);
        return out;
    };
    struct Case {
        WorldTile centre;
        double r;
    };
    for (const Case& c : {Case{{0, 0}, 0.0}, Case{{0, 0}, 1.0}, Case{{-64, 0}, 64.0}, Case{{-1, 63}, 70.5},
                          Case{{63, 63}, 1.5}, Case{{200, 200}, 10.0}, Case{{0, 0}, 400.0}, Case{{0, 0}, 1.0e9}}) {
        const std::vector<NearNode> scanned = plain_nodes_within(net, c.centre, c.r);
        EXPECT_EQ(ids(plain_nodes_within(plain, cells, c.centre, c.r)), ids(scanned)) << c.centre.x << "," << c.centre.y << " " << c.r;
        EXPECT_EQ(ids(plain_nodes_within(plain, c.centre, c.r)), ids(scanned));
    }
    EXPECT_EQ(ids(plain_nodes_within(plain, cells, {0, 0}, 400.0)).size(), plain.size());
}

}  // namespace
}  // namespace halvane::city_layout
