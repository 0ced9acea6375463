/*
 * Tests the road graph on small networks built by hand: how ids are given out, what adding and
 * removing a road does to the bookkeeping, and which broken inputs stop the program. Most set up
 * nodes with road_node_at, join them with add_road and then read the network's containers
 * directly. The death tests match the message, and their statements run in a child process, so the
 * network in the test itself stays as it was.
 */
#include "halvane/src/lib/city_layout/roads.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::city_layout {
namespace {

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

TEST(RoadNodeAt, SameValueSameNodeAndDayKept) {
    RoadNetwork net;
    const RoadNodeId a = road_node_at(net, P(3, 4), 10);
    // The second call finds the node by position, so its day 20 is ignored and the day stays 10.
    EXPECT_EQ(road_node_at(net, P(3, 4), 20), a);
    EXPECT_EQ(net.nodes.size(), 1u);
    EXPECT_EQ(net.nodes.at(a).day, 10u);
    // A degree entry appears only once a road ends at the node.
    EXPECT_FALSE(net.degrees.contains(a));
    // The same tile named by chunk is a different key.
    const RoadNodeId b = road_node_at(net, Position{LocalInChunk{{0, 0}, 8, 3, 4}}, 0);
    EXPECT_NE(a, b);
}

TEST(AddRoad, FoundingRoadIdsAndDegrees) {
    RoadNetwork net;
    const RoadNodeId a = road_node_at(net, P(0, 0), 0);
    const RoadNodeId b = road_node_at(net, P(10, 0), 0);
    const RoadId r = add_road(net, a, b, 3, {P(5, 1)}, 0, false);
    EXPECT_EQ(a, RoadNodeId{0});
    EXPECT_EQ(b, RoadNodeId{1});
    EXPECT_EQ(r, RoadId{0});
    EXPECT_EQ(net.degrees.at(a), 1u);
    EXPECT_EQ(net.degrees.at(b), 1u);
    EXPECT_TRUE(net.plain_nodes.contains(a) && net.plain_nodes.contains(b));
    // Asked in the opposite order to the road's direction, since a pair is stored with the lower
    // id first.
    EXPECT_TRUE(has_edge(net, b, a));
    EXPECT_EQ(net.roads.at(r), (Road{{P(5, 1)}, 0, a, b, 3, false, true}));
    EXPECT_EQ(road_points(net.nodes, net.roads.at(r)), (std::vector<Position>{P(0, 0), P(5, 1), P(10, 0)}));
}

TEST(AddRoad, SecondSeriesIdsAndNodes) {
    RoadNetwork net;
    const RoadNodeId a = second_series_node_at(net, P(0, 0), 0);
    const RoadNodeId b = second_series_node_at(net, P(0, 5), 0);
    // Bit 31 with counter 0 and then 1; the first series would have given 0 and 1.
    EXPECT_EQ(a, RoadNodeId{0x80000000u});
    EXPECT_EQ(b, RoadNodeId{0x80000001u});
    EXPECT_EQ(second_series_node_at(net, P(0, 0), 9), a);
    const RoadId r = add_road(net, a, b, 1, {}, 0, true);
    EXPECT_EQ(r, RoadId{0x80000000u});
    EXPECT_FALSE(net.plain_nodes.contains(a));
    EXPECT_EQ(net.degrees.at(a), 1u);
    // Second-series roads draw on their own counter, so the first series has not moved.
    EXPECT_EQ(net.next_road_id, 0u);
}

TEST(AddRoadDeathTest, BrokenArgumentsStop) {
    RoadNetwork net;
    const RoadNodeId a = road_node_at(net, P(0, 0), 0);
    // Id 7 was not given out in this network. The parentheses are escaped because the expected
    // message is a regular expression.
    EXPECT_DEATH(add_road(net, RoadNodeId{7}, a, 1, {}, 0, false), "unknown road node RoadNodeId\\(7\\)");
    EXPECT_DEATH(add_road(net, a, RoadNodeId{9}, 1, {}, 0, false), "unknown road node RoadNodeId\\(9\\)");
    EXPECT_DEATH(add_road(net, a, a, 1, {}, 0, false), "a road needs two distinct endpoints");
    const RoadNodeId b = road_node_at(net, P(1, 0), 0);
    EXPECT_DEATH(add_road(net, a, b, 0, {}, 0, false), "a road must be at least one tile wide");
    // The counter is set to the highest 32-bit value, where taking another id must stop the
    // program instead of wrapping round to 0.
    net.next_road_id = 4294967295u;
    EXPECT_DEATH(add_road(net, a, b, 1, {}, 0, false), "city layout exhausted its u32 identifier space");
    net.next_node_id = 4294967295u;
    EXPECT_DEATH(road_node_at(net, P(2, 2), 0), "city layout exhausted its u32 identifier space");
}

TEST(RemoveRoad, DegreesAndNodeBookkeeping) {
    RoadNetwork net;
    const RoadNodeId a = road_node_at(net, P(0, 0), 0);
    const RoadNodeId b = road_node_at(net, P(10, 0), 0);
    const RoadNodeId c = road_node_at(net, P(10, 10), 0);
    const RoadId ab = add_road(net, a, b, 1, {}, 0, false);
    const RoadId bc = add_road(net, b, c, 1, {}, 0, false);

    // Compared whole after removing an unknown id, to show that a miss changes nothing.
    const RoadNetwork before = net;
    EXPECT_FALSE(remove_road(net, RoadId{99}).has_value());
    EXPECT_EQ(net, before);

    // Node a had only this road, so it must leave the node map, the position lookup, the plain set
    // and the degrees. Node b goes from degree 2 to 1 and stays, along with its road to c.
    const auto removed = remove_road(net, ab);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->start, a);
    EXPECT_FALSE(net.nodes.contains(a));
    EXPECT_FALSE(net.node_index.contains(P(0, 0)));
    EXPECT_FALSE(net.plain_nodes.contains(a));
    EXPECT_FALSE(net.degrees.contains(a));
    EXPECT_EQ(net.degrees.at(b), 1u);
    EXPECT_FALSE(has_edge(net, a, b));
    EXPECT_TRUE(has_edge(net, b, c));
    EXPECT_TRUE(net.roads.contains(bc));
}

TEST(RemoveRoadDeathTest, EndpointWithoutDegreeStops) {
    RoadNetwork net;
    const RoadNodeId a = road_node_at(net, P(0, 0), 0);
    const RoadNodeId b = road_node_at(net, P(10, 0), 0);
    const RoadId ab = add_road(net, a, b, 1, {}, 0, false);
    // Breaks the rule that each endpoint of a road has a degree; the removal gets through a and
    // stops at b.
    net.degrees.erase(b);
    EXPECT_DEATH(remove_road(net, ab), "a road endpoint must have a degree");
}

TEST(RoadPointsDeathTest, MissingNodeStops) {
    RoadNetwork net;
    // The node map is empty, so neither endpoint can be found.
    const Road r{{}, 0, RoadNodeId{1}, RoadNodeId{2}, 1, false, true};
    EXPECT_DEATH(road_points(net.nodes, r), "no entry found for key");
}

// The road is checked first, then its start, then its end. Each copy of the layout lacks just one
// node, so each message is reached on its own.
TEST(RegisterRoadDeathTest, MissingRoadOrNodesStop) {
    CityLayout layout;
    EXPECT_DEATH(register_road(layout, RoadId{3}), "new road must exist");
    RoadNetwork& net = layout.road_network;
    const RoadNodeId a = road_node_at(net, P(0, 0), 0);
    const RoadNodeId b = road_node_at(net, P(10, 0), 0);
    const RoadId r = add_road(net, a, b, 1, {}, 0, false);
    CityLayout no_start = layout;
    no_start.road_network.nodes.erase(a);
    EXPECT_DEATH(register_road(no_start, r), "road start must exist");
    CityLayout no_end = layout;
    no_end.road_network.nodes.erase(b);
    EXPECT_DEATH(register_road(no_end, r), "road end must exist");
}

}  // namespace
}  // namespace halvane::city_layout
