/*
 * Exercises cutting a road: the two pieces, the records that follow them, and the network's
 * indexes after cuts, additions, removals, copies and moves. The cutting tests lay a few roads,
 * make the cut and then compare exact values or ask layout_invariant_faults, whose empty answer
 * means that no fault was found. The index tests instead rebuild the expected courses and nodes
 * from the network's maps. Nodes and roads laid in a fresh layout are numbered from 0 in order,
 * which the literal ids here rely on.
 */
#include "halvane/src/lib/city_layout/road_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

RoadNodeId node_on(const CityLayout& l, std::int32_t x, std::int32_t y) {
    return l.road_network.node_index.at(P(x, y));
}

TEST(SplitRoad, NodeAttachmentChangesNothing) {
    CityLayout layout;
    lay_road(layout, {0, 0}, {20, 0});
    const CityLayout before = layout;
    // The tile (5, 0) is not where node 1 stands; for a node attachment it is ignored.
    EXPECT_EQ(split_road(layout, NodeAttachment{RoadNodeId{1}}, 5, 0, 3), RoadNodeId{1});
    EXPECT_EQ(layout, before);
}

TEST(SplitRoad, WorkedExampleOnAOneSegmentRoad) {
    CityLayout layout;
    // Width 5 and day 7 go to the road. Day 9 of the cut below is expected on the new node, while
    // both pieces keep day 7.
    const RoadId r = lay_road(layout, {0, 0}, {100, 0}, {}, 5, 7);
    layout.road_owner_district[r] = DistrictId{4};
    const RoadNodeId s = node_on(layout, 0, 0);
    const RoadNodeId e = node_on(layout, 100, 0);

    const RoadNodeId n = split_road(layout, SegmentAttachment{r, 0}, 40, 0, 9);
    const RoadNetwork& net = layout.road_network;
    // The first id of the split series, whose high bit keeps it apart from the ids given to laid
    // roads.
    const RoadId q{0x40000000u};
    ASSERT_TRUE(net.roads.contains(q));
    EXPECT_EQ(net.roads.at(r), (Road{{}, 7, s, n, 5, false, true}));
    EXPECT_EQ(net.roads.at(q), (Road{{}, 7, n, e, 5, false, false}));
    EXPECT_EQ(net.nodes.at(n).day, 9u);
    EXPECT_EQ(net.degrees.at(n), 2u);
    EXPECT_TRUE(has_edge(net, s, n));
    EXPECT_TRUE(has_edge(net, n, e));
    EXPECT_FALSE(has_edge(net, s, e));
    EXPECT_TRUE(net.plain_nodes.contains(n));
    EXPECT_EQ(layout.road_owner_district.at(q), DistrictId{4});
    // Each piece is listed only in its own segment's cells.
    EXPECT_EQ(layout.road_cells.at({0, 0}), (std::vector<RoadId>{r, q}));
    // Both pieces touch the cell at the origin, as the cut is at x = 40, but the part running on
    // to x = 100 belongs to the new piece.
    EXPECT_EQ(layout.road_cells.at({1, 0}), (std::vector<RoadId>{q}));
    EXPECT_EQ(testing::layout_invariant_faults(layout), "");

    // The next split takes the next id of the split series.
    split_road(layout, SegmentAttachment{q, 0}, 70, 0, 9);
    EXPECT_TRUE(net.roads.contains(RoadId{0x40000001u}));
}

TEST(SplitRoad, AtAPolylineVertexDropsThatVertex) {
    CityLayout layout;
    const RoadId r = lay_road(layout, {0, 0}, {20, 20}, {P(10, 0), P(20, 0), P(20, 10)});
    // Segment 1 runs (10,0)-(20,0); split at its end, the vertex (20, 0).
    const RoadNodeId n = split_road(layout, SegmentAttachment{r, 1}, 20, 0, 0);
    const RoadNetwork& net = layout.road_network;
    // Naming segment 2, which starts at the same vertex, would give the same pieces: the vertex
    // would then be last in the first list and be dropped there.
    EXPECT_EQ(net.roads.at(r).polyline, (std::vector<Position>{P(10, 0)}));
    EXPECT_EQ(net.roads.at(RoadId{0x40000000u}).polyline, (std::vector<Position>{P(20, 10)}));
    EXPECT_EQ(net.nodes.at(n).position, P(20, 0));
    EXPECT_EQ(testing::layout_invariant_faults(layout), "");
}

TEST(SplitRoad, OntoAnExistingNodeKeepsTheEdgeSetConsistent) {
    CityLayout layout;
    // The two roads lie on top of each other, so the cut at x = 10 lands on the end node of the
    // shorter one.
    const RoadId direct = lay_road(layout, {0, 0}, {10, 0});
    const RoadId through = lay_road(layout, {0, 0}, {20, 0});
    const RoadNodeId s = node_on(layout, 0, 0);
    const RoadNodeId mid = node_on(layout, 10, 0);
    ASSERT_EQ(layout.road_network.degrees.at(mid), 1u);

    EXPECT_EQ(split_road(layout, SegmentAttachment{through, 0}, 10, 0, 0), mid);
    // One from the direct road and two from the pieces of the other.
    EXPECT_EQ(layout.road_network.degrees.at(mid), 3u);
    EXPECT_EQ(testing::layout_invariant_faults(layout), "");

    // Two roads now join s and mid; removing one keeps the pair.
    unregister_road(layout, direct);
    ASSERT_TRUE(remove_road(layout.road_network, direct).has_value());
    EXPECT_TRUE(has_edge(layout.road_network, s, mid));
    EXPECT_EQ(layout.road_network.degrees.at(mid), 2u);
    EXPECT_EQ(testing::layout_invariant_faults(layout), "");
}

TEST(SplitRoad, BlocksParcelsGrowthAndTipsFollowTheirPiece) {
    CityLayout layout;
    const RoadId r = lay_road(layout, {0, 0}, {100, 0});
    const RoadNodeId s = node_on(layout, 0, 0);
    const RoadNodeId e = node_on(layout, 100, 0);
    const ParcelRequest req{6, 10, pellmark::LandUse::Residential};

    // Anchors at x = 10 (stays), 50 (equidistant from both pieces: stays) and
    // 80 (moves).
    std::uint32_t next_parcel = 0;
    // Ids follow x: blocks 0, 40 and 70 span 20 tiles each, so their middles are at 10, 50 and 80.
    for (const std::int32_t x : {0, 40, 70}) {
        Block b = new_block(BlockId{static_cast<std::uint32_t>(x)}, DistrictId{0}, r, {x, 0}, {x + 20, 0}, 1, 2,
                            20, 30, 0);
        snap_block_anchor(layout, b);
        for (int k = 0; k < 3; ++k) {  // two street parcels and one court parcel
            Parcel p = *subdivide_block(b, ParcelId{next_parcel}, req, 0, true, 0.55, 100 + x);
            refresh_parcel_access(layout.road_network, b, p);
            layout.parcels[ParcelId{next_parcel++}] = p;
        }
        index_block_cells(layout.block_cells, b.id, b.polygon);
        layout.blocks[b.id] = b;
    }
    // The tip at (90, 3) is 3 tiles from the part past x = 50 and about 40 from the part before
    // it, so it moves.
    layout.district_growth[DistrictId{1}] = DistrictGrowth{{0, 0}, {0, 0}, {90, 3}, 0.0, r, 1, 6, false, 1};
    layout.district_growth[DistrictId{2}] = DistrictGrowth{{0, 0}, {0, 0}, {50, 5}, 0.0, r, 1, 6, false, 1};
    layout.frontier_tips[DistrictId{1}] = {FrontierTip{100, 0, 0.0, r, e, 0}, FrontierTip{0, 0, 0.0, r, s, 0}};

    split_road(layout, SegmentAttachment{r, 0}, 50, 0, 1);
    const RoadId q{0x40000000u};
    EXPECT_EQ(layout.blocks.at(BlockId{0}).road, r);
    EXPECT_EQ(layout.blocks.at(BlockId{40}).road, r);
    const Block& moved = layout.blocks.at(BlockId{70});
    // The block's own road, its fronting edge and its court's parent are three separate records of
    // the same road and must change together.
    EXPECT_EQ(moved.road, q);
    EXPECT_EQ(moved.edges[0].road, q);
    EXPECT_EQ(moved.court->parent_road, q);
    for (const ParcelId id : moved.parcels) {
        const Parcel& p = layout.parcels.at(id);
        if (p.access_kind == AccessKind::Street) {
            EXPECT_EQ(p.access_id, q.value);
        } else {
            EXPECT_EQ(p.access_id, 170u);  // court parcels keep their court
        }
    }
    EXPECT_EQ(layout.district_growth.at(DistrictId{1}).road, q);
    EXPECT_EQ(layout.district_growth.at(DistrictId{2}).road, r);  // a tie stays
    EXPECT_EQ(layout.frontier_tips.at(DistrictId{1})[0].road, q);
    EXPECT_EQ(layout.frontier_tips.at(DistrictId{1})[1].road, r);
    EXPECT_EQ(testing::layout_invariant_faults(layout), "");
}

TEST(SplitRoadDeathTest, BrokenSplitsStop) {
    CityLayout layout;
    const RoadId r = lay_road(layout, {0, 0}, {20, 0});
    // Each death test runs its statement in a child process, so this layout stays uncut and serves
    // the next ones.
    EXPECT_DEATH(split_road(layout, SegmentAttachment{RoadId{5}, 0}, 5, 0, 0), "road to split must exist");
    EXPECT_DEATH(split_road(layout, SegmentAttachment{r, 1}, 5, 0, 0), "split segment must exist in the road polyline");
    // The expected text is a regular expression, hence the escaped braces.
    EXPECT_DEATH(split_road(layout, SegmentAttachment{r, 0}, 0, 0, 0),
                 "a road cannot be split at its start node: World \\{ x: 0, y: 0 \\} != World \\{ x: 0, y: 0 \\}");
    EXPECT_DEATH(split_road(layout, SegmentAttachment{r, 0}, 20, 0, 0), "a road cannot be split at its end node");

    CityLayout orphan = layout;
    Block b = new_block(BlockId{0}, DistrictId{0}, r, {0, 0}, {20, 0}, 1, 2, 20, 30, 0);
    b.parcels.push_back(ParcelId{42});
    orphan.blocks[b.id] = b;
    EXPECT_DEATH(split_road(orphan, SegmentAttachment{r, 0}, 5, 0, 0), "a block's parcel must exist");

    // The new road id is taken before the blocks are visited, so the run stops at the id, not at
    // the missing parcel.
    orphan.road_network.next_split_road_id = 4294967295u;
    EXPECT_DEATH(split_road(orphan, SegmentAttachment{r, 0}, 5, 0, 0), "city layout exhausted its u32 identifier space");
}

// The indexes kept with the network follow each kind of change: every
// road's kept course is the one its maps give, a road gone keeps none, and
// the plain nodes, whole and near a point, are those a scan of the maps finds.
TEST(NetworkIndexes, FollowEveryKindOfChange) {
    // Each change starts from a fresh layout with road 0 from (0, 0) to (100, 0) and road 1 from
    // (0, 0) to (0, 90) with two bends; the same checks follow each of them.
    struct Case {
        const char* name;
        std::function<void(CityLayout&)> change;
    };
    const std::vector<Case> cases{
        {"a road added", [](CityLayout& l) { lay_road(l, {100, 0}, {100, 80}, {P(120, 40)}); }},
        {"a road cut on a segment", [](CityLayout& l) { (void)split_road(l, SegmentAttachment{RoadId{0}, 0}, 40, 0, 3); }},
        {"a road cut at a bend",
         [](CityLayout& l) { (void)split_road(l, SegmentAttachment{RoadId{1}, 1}, 0, 45, 3); }},
        {"a road cut onto a node",
         [](CityLayout& l) {
             lay_road(l, {0, 20}, {-30, 20});
             (void)split_road(l, SegmentAttachment{RoadId{1}, 0}, 0, 20, 3);
         }},
        {"a road removed",
         [](CityLayout& l) {
             unregister_road(l, RoadId{1});
             ASSERT_TRUE(remove_road(l.road_network, RoadId{1}));
         }},
        {"a court lane added and one removed",
         [](CityLayout& l) {
             RoadNetwork& net = l.road_network;
             // Gives the network second-series roads and nodes, so the index is also checked with
             // nodes of another kind present.
             const RoadNodeId a = net.node_index.at(P(100, 0));
             const RoadId lane = add_road(net, a, second_series_node_at(net, P(100, 10), 3), 2, {}, 3, true);
             (void)add_road(net, a, second_series_node_at(net, P(110, 10), 3), 2, {}, 3, true);
             ASSERT_TRUE(remove_road(net, lane));
         }},
        {"a copy of the plan, indexed again", [](CityLayout& l) {
             const CityLayout copy = l;
             // Assigning from a copy drops the kept courses and the node index; index_roads
             // rebuilds them for the roads already there before the next one is laid.
             l = copy;
             EXPECT_FALSE(plain_index_current(l.road_network)) << "a copy keeps no indexes";
             EXPECT_TRUE(l.road_network.indexes.courses.empty());
             index_roads(l.road_network);
             lay_road(l, {100, 0}, {160, 0});
         }},
        {"roads far out, past the cells listed so far",
         [](CityLayout& l) {
             lay_road(l, {100, 0}, {2000, -1500});
             lay_road(l, {0, 90}, {-3000, 2500});
         }},
        {"the plan moved and moved back", [](CityLayout& l) {
             // Unlike the copy, a move is followed by no index_roads, so the indexes must travel
             // with the layout.
             CityLayout moved = std::move(l);
             l = std::move(moved);
             lay_road(l, {100, 0}, {40, -70});
         }},
    };
    for (const Case& c : cases) {
        CityLayout l;
        lay_road(l, {0, 0}, {100, 0});
        lay_road(l, {0, 0}, {0, 90}, {P(10, 30), P(0, 60)});
        c.change(l);
        const RoadNetwork& net = l.road_network;
        // Equal sizes rule out a course left behind by a removed road, which the loop over the
        // present roads would not see.
        EXPECT_EQ(net.indexes.courses.size(), net.roads.size()) << c.name;
        for (const auto& [id, road] : net.roads) {
            const std::vector<Position> points = road_points(net.nodes, road);
            ASSERT_TRUE(net.indexes.courses.contains(id.value)) << c.name << ", road " << id.value;
            const RoadCourse& kept = net.indexes.courses.at(id.value);
            EXPECT_EQ(kept.points, points) << c.name << ", road " << id.value;
            std::vector<WorldTile> tiles;
            for (const Position& p : points) tiles.push_back(position_to_world_tile(p));
            EXPECT_EQ(kept.tiles, tiles) << c.name << ", road " << id.value;
        }
        ASSERT_TRUE(plain_index_current(net)) << c.name;
        // Gathered in the order of the node map; the index must return the same order, as whole
        // lists are compared.
        std::vector<RoadNodeId> scan;
        for (const auto& [id, node] : net.nodes) {
            if (net.plain_nodes.contains(id)) scan.push_back(id);
        }
        auto ids = [](const std::vector<NearNode>& nodes) {
            std::vector<RoadNodeId> out;
            for (const NearNode& n : nodes) out.push_back(n.id);
            return out;
        };
        EXPECT_EQ(ids(all_plain_nodes(net)), scan) << c.name;
        // The last two places match the far roads: (-3000, 2450) is 50 tiles from the end at
        // (-3000, 2500), inside 60. Around (-64, 64) no case has a node within 5, so an empty
        // answer is tested too.
        for (const auto& [centre, r] : {std::pair{WorldTile{0, 0}, 30.0}, std::pair{WorldTile{90, 10}, 70.0},
                                         std::pair{WorldTile{-64, 64}, 5.0}, std::pair{WorldTile{2000, -1500}, 90.0},
                                         std::pair{WorldTile{-3000, 2450}, 60.0}}) {
            std::vector<RoadNodeId> near;
            for (const RoadNodeId id : scan) {
                const WorldTile t = position_to_world_tile(net.nodes.at(id).position);
                if (std::hypot(t.x - centre.x, t.y - centre.y) <= r) near.push_back(id);
            }
            EXPECT_EQ(ids(plain_nodes_within(net, centre, r)), near) << c.name << ", r " << r;
        }
    }
}

// A road given to the network's map directly has no kept course: it is read
// from the maps.
TEST(NetworkIndexes, ARoadGivenDirectlyIsReadFromTheMaps) {
    CityLayout l;
    lay_road(l, {0, 0}, {100, 0});
    RoadNetwork& net = l.road_network;
    const RoadNodeId a = road_node_at(net, P(0, 50), 0);
    // Written straight into the map with no note_road_change, so no course is kept for road 7.
    net.roads[RoadId{7}] = Road{{P(50, 60)}, 0, a, RoadNodeId{1}, 2, false, true};
    std::vector<Position> scratch;
    // scratch must outlive the span, which views it when the points are put together from the
    // maps.
    const std::span<const Position> points = road_course(net, RoadId{7}, scratch);
    EXPECT_EQ(std::vector<Position>(points.begin(), points.end()), (std::vector<Position>{P(0, 50), P(50, 60), P(100, 0)}));
    std::vector<WorldTile> tiles;
    const std::span<const WorldTile> t = road_course_tiles(net, RoadId{7}, tiles);
    EXPECT_EQ(std::vector<WorldTile>(t.begin(), t.end()), (std::vector<WorldTile>{{0, 50}, {50, 60}, {100, 0}}));
}

TEST(SegmentCrossesPolygon, OnlyDeepCrossings) {
    const std::vector<Position> square{P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    // The same square wound the other way: the inward normals must follow the winding, so the
    // answers must not differ.
    const std::vector<Position> clockwise{P(0, 0), P(0, 10), P(10, 10), P(10, 0)};
    struct Case {
        WorldTile a, b;
        bool crosses;
    };
    // The line at y = 1 fails because it is exactly one tile deep and more is needed. The one
    // ending at (5, 1) has its inside part from y = 0 to 1, whose middle is 0.5 deep.
    const Case cases[] = {
        {{-5, 5}, {15, 5}, true},    // through the centre
        {{-5, 0}, {15, 0}, false},   // along an edge
        {{-5, 1}, {15, 1}, false},   // within a tile of an edge
        {{5, -5}, {5, 3}, true},     // into the middle from outside
        {{5, -5}, {5, 1}, false},    // just pokes in
        {{20, 0}, {30, 10}, false},  // elsewhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segment_crosses_polygon(c.a, c.b, square), c.crosses) << c.a.x << "," << c.a.y;
        EXPECT_EQ(segment_crosses_polygon(c.a, c.b, clockwise), c.crosses);
    }
}

TEST(BlocksStrictlyNearer, TiesAndShortListsDoNotYield) {
    std::map<BlockId, Block> blocks;
    Block b;
    b.anchor = TileF{5.0, 0.0};
    blocks[BlockId{1}] = b;
    b.anchor = TileF{9.4, 0.0};
    blocks[BlockId{2}] = b;
    const std::vector<BlockId> ids{BlockId{2}, BlockId{1}};
    // Both lists share (5, 0), where block 1 is anchored, so it ties at 0. Block 2's anchor 9.4
    // rounds to 9, which is on the right list and 4 tiles from the left one.
    const std::vector<Position> right{P(5, 0), P(10, 0)};
    const std::vector<Position> left{P(0, 0), P(5, 0)};
    EXPECT_EQ(blocks_strictly_nearer(ids, blocks, right, left), (std::vector<BlockId>{BlockId{2}}));
    // One point makes no segment to measure against, so nothing is nearer even though block 2
    // rounds onto that very point.
    EXPECT_TRUE(blocks_strictly_nearer(ids, blocks, std::vector<Position>{P(9, 0)}, left).empty());
}

}  // namespace
}  // namespace halvane::city_layout
