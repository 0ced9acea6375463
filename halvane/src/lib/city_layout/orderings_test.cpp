/*
 * Checks the candidate orders on small hand-made lists whose ids or positions run against the
 * expected result, so that a missing tie-break or an unstable sort shows up. A last test compares
 * longer lists with an independent sort.
 */
#include "halvane/src/lib/city_layout/orderings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane::city_layout {
namespace {

TEST(Orderings, UsableCandidatesFirstInHeadingOrder) {
    std::vector<ReconnectionCandidate> c;
    const ProbeOutcome outcomes[] = {ProbeOutcome::None, ProbeOutcome::Node, ProbeOutcome::None, ProbeOutcome::RoadPoint};
    for (int i = 0; i < 4; ++i) c.push_back(ReconnectionCandidate{static_cast<double>(i), outcomes[i], 0, 0, {}});
    sort_usable_first(c);
    std::vector<double> headings;
    for (const auto& x : c) headings.push_back(x.heading);
    // Headings 1 and 3 have targets and move ahead of 0 and 2; within each pair the order stays as
    // it was put in.
    EXPECT_EQ(headings, (std::vector<double>{1, 3, 0, 2}));
}

TEST(Orderings, TotalOrderRanksSignedZerosInfinitiesAndNaNs) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each neighbour must be strictly less, so the list also proves that -0.0 and 0.0 get
    // different keys.
    const std::vector<double> ascending{-nan, -inf, -1.0, -0.0, 0.0, 1e-300, 1.0, inf, nan};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(total_order_key(ascending[i]), total_order_key(ascending[i + 1])) << i;
    }
}

TEST(Orderings, NodesAndRoadsTieOnIdFrontagesKeepProductionOrder) {
    std::vector<NodeCandidate> nodes{{2.0, RoadNodeId{9}, {}}, {1.0, RoadNodeId{5}, {}}, {1.0, RoadNodeId{3}, {}},
                                     {0.0, RoadNodeId{7}, {}}, {-0.0, RoadNodeId{8}, {}}};
    sort_nearest_node_first(nodes);
    std::vector<std::uint32_t> ids;
    for (const auto& n : nodes) ids.push_back(n.node.value);
    // Node 8 at -0.0 comes before node 7 at 0.0 in spite of its higher id, while 3 and 5 share
    // distance 1.0 and fall back to the id.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{8, 7, 3, 5, 9}));

    // Road 1 has the lowest id but a NaN distance, so it must end up last, behind even the
    // infinite one.
    std::vector<RoadCandidate> roads{{std::numeric_limits<double>::quiet_NaN(), RoadId{1}, {}},
                                     {std::numeric_limits<double>::infinity(), RoadId{2}, {}},
                                     {3.0, RoadId{4}, {}}, {3.0, RoadId{3}, {}}};
    sort_nearest_road_first(roads);
    ids.clear();
    for (const auto& r : roads) ids.push_back(r.road.value);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 4, 2, 1}));

    std::vector<FrontageCandidate> f{{1.0, {5, 0}}, {0.5, {1, 0}}, {1.0, {2, 0}}, {1.0, {0, 0}}};
    sort_nearest_frontage_first(f);
    std::vector<std::int32_t> xs;
    for (const auto& x : f) xs.push_back(x.point.x);
    // The three points at distance 1.0 keep the order 5, 2, 0; a tie-break by coordinate would
    // have turned them round.
    EXPECT_EQ(xs, (std::vector<std::int32_t>{1, 5, 2, 0}));
}

TEST(Orderings, LongListsMatchAStableSortByKey) {
    for (const std::size_t n : {0u, 1u, 20u, 21u, 57u}) {
        std::vector<NodeCandidate> nodes;
        for (std::size_t i = 0; i < n; ++i) {
            // Distances repeat every 5 entries and ids every 31, so ties in distance are common
            // but no two entries agree in both. That lets the unstable std::sort give a single
            // expected order.
            nodes.push_back({static_cast<double>((i * 7) % 5), RoadNodeId{static_cast<std::uint32_t>((i * 13) % 31)}, {}});
        }
        std::vector<NodeCandidate> expected = nodes;
        std::sort(expected.begin(), expected.end(), [](const NodeCandidate& a, const NodeCandidate& b) {
            return a.distance != b.distance ? a.distance < b.distance : a.node < b.node;
        });
        sort_nearest_node_first(nodes);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(nodes[i].node, expected[i].node) << n << " " << i;
    }
}

}  // namespace
}  // namespace halvane::city_layout
