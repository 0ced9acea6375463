/*
 * Checks how a dead end gets a new road: which headings are tried, whether the road snaps to a
 * node or ends free, and what is recorded afterwards in tips, owners and loops. Town builds a
 * one-district layout and the request, lay_road adds the surroundings, and reconnect_dead_end or
 * heading_candidate runs on the result. The later tests cover the queries for nearby road points,
 * connectors and nodes by comparing them with plainer versions. Headings are radians with y
 * growing southwards, so a positive quarter turn points south.
 */
#include "halvane/src/lib/city_layout/reconnection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/layout_world.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;
constexpr double kPi = std::numbers::pi;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

const ParcelRequest kRequest{6, 8, pellmark::LandUse::Residential};

// The probe queries as a plain walk of every road and block near the point,
// by positions: what the box shortcuts must agree with.
std::optional<RoadPoint> plain_road_point(const CityLayout& layout, WorldTile p, double r, double min_end) {
    const Position pp = world_position(p.x, p.y);
    std::optional<RoadPoint> best;
    double best_distance = std::numeric_limits<double>::infinity();
    std::vector<Position> scratch;
    for (const RoadId id : roads_near_point(layout.road_cells, p, r)) {
        const std::span<const Position> pts = road_course(layout.road_network, id, scratch);
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            const SegmentProjection s = project_point_on_segment(pp, pts[k], pts[k + 1]);
            if (s.distance > r) continue;
            const TileF q = tile_f(s.point);
            const TileF s0 = tile_f(pts[k]);
            const TileF s1 = tile_f(pts[k + 1]);
            // The point must lie at least min_end tiles from both ends of its segment; exactly
            // min_end passes.
            if (min_end > std::hypot(q.x - s0.x, q.y - s0.y) || min_end > std::hypot(q.x - s1.x, q.y - s1.y)) continue;
            // The strict comparison keeps the first of equals, so ties go to the road listed
            // earlier and, within a road, to the lower segment.
            if (!best || s.distance < best_distance) {
                best = RoadPoint{s.point, id, k};
                best_distance = s.distance;
            }
        }
    }
    return best;
}

// Tests the two straight lines from the segment's ends to p against each block listed near them;
// one crossing is enough to refuse.
bool plain_connectors_clear(const CityLayout& layout, RoadId road, std::uint64_t segment, WorldTile p) {
    std::vector<Position> scratch;
    const std::span<const Position> pts = road_course(layout.road_network, road, scratch);
    if (!(segment + 1 < pts.size())) return false;
    for (const Position& end : {pts[segment], pts[segment + 1]}) {
        const WorldTile a = position_to_world_tile(end);
        for (const BlockId id : blocks_near_segment(layout.block_cells, a, p)) {
            // A crossing must go deeper than one tile, so a line that merely touches the block
            // fronting this road does not refuse.
            if (segment_crosses_polygon(a, p, layout.blocks.at(id).polygon)) return false;
        }
    }
    return true;
}

// A layout with one district at the origin and no roads; w0 is its regularity weight, which some
// tests raise to change reach, snapping and bends.
struct Town {
    CityLayout layout;
    Town(float w0 = 0.0f) {
        layout.style.regularity = w0;
        District d;
        d.id = DistrictId{0};
        d.position = P(0, 0);
        layout.districts[d.id] = d;
    }
    DeadEndRequest request(WorldTile d, const std::vector<double>& headings, std::uint16_t frontage = 20,
                           std::optional<RoadNodeId> origin = std::nullopt, std::optional<RoadId> origin_road = std::nullopt,
                           bool straight = true) {
        // The headings are copied into held so that a request kept in a variable does not rely on
        // the argument list, which is gone by then. The next call on the same Town replaces them,
        // so use one request before building another.
        held = headings;
        return DeadEndRequest{BlockId{7}, DistrictId{0}, d, origin, held, origin_road, RoadId{0}, frontage, 10,
                              kRequest, straight, 5, nullptr};
    }
    std::vector<double> held;
};

TEST(ReconnectDeadEnd, NoHeadingsOrOnlyConflictingOnesChangeNothing) {
    Town t;
    const RoadId r = lay_road(t.layout, {-60, 0}, {0, 0});
    const CityLayout before = t.layout;
    EXPECT_FALSE(reconnect_dead_end(t.layout, t.request({0, 0}, {})));
    // The road ending at (0, 0) points west: headings within 25 degrees of it conflict.
    EXPECT_FALSE(reconnect_dead_end(t.layout, t.request({0, 0}, {kPi, kPi - 0.4, kPi + 0.4}, 20, {}, r)));
    // 0.4 radians is about 22.9 degrees, so the two outer headings fall just inside the 25 that
    // conflict.
    EXPECT_EQ(t.layout, before);
}

TEST(ReconnectDeadEnd, FreeRoadEastwardsRecordsOwnerTipsAndPlacement) {
    Town t;
    lay_road(t.layout, {-60, 0}, {0, 0});
    const auto placement = reconnect_dead_end(t.layout, t.request({0, 0}, {0.0}));
    ASSERT_TRUE(placement);
    // R = round(1.7 x 20) = 34: the free end lies 34 tiles east; the block's frontage is 20 tiles of it.
    EXPECT_EQ(placement->tip, (WorldTile{34, 0}));
    EXPECT_EQ(placement->end, (WorldTile{20, 0}));
    EXPECT_EQ(placement->start, (WorldTile{0, 0}));
    const RoadId road = placement->road;
    EXPECT_EQ(t.layout.road_owner_district.at(road), DistrictId{0});
    EXPECT_EQ(t.layout.road_network.roads.at(road).width, road_width(t.layout.style));
    const auto& tips = t.layout.frontier_tips.at(DistrictId{0});
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ((WorldTile{tips[0].x, tips[0].y}), (WorldTile{34, 0}));  // the end tip first
    // The tip faces a quarter turn from the road's own heading of 0, which is south here.
    EXPECT_DOUBLE_EQ(tips[0].heading, kPi / 2.0);
    EXPECT_EQ((WorldTile{tips[1].x, tips[1].y}), (WorldTile{0, 0}));
    EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
}

TEST(ReconnectDeadEnd, NoRoadLeavesADeadEndOnRefusedGround) {
    // 8 x 8 cells of 16 tiles: layout tile (0, 0) is world tile (64, 64), in cell (4, 4).
    for (const bool river : {false, true}) {
        corvale::GeneratedWorld w = testing::layout_world(8, 8, 16);
        if (river) testing::paint_river(w, 4, 4);
        const WorldConstraint ground = make_world_constraint(testing::share(std::move(w)));
        Town t;
        lay_road(t.layout, {-60, 0}, {0, 0});
        const CityLayout before = t.layout;
        // East, south and north are all clear of the road coming from the west, and all three
        // start in the cell that may be river. The dry run lays a road from the same request, so
        // the refusal comes from the ground.
        DeadEndRequest q = t.request({0, 0}, {0.0, kPi / 2.0, -kPi / 2.0});
        q.constraint = &ground;
        const auto placement = reconnect_dead_end(t.layout, q);
        if (river) {
            EXPECT_FALSE(placement);
            EXPECT_EQ(t.layout, before);
        } else {
            ASSERT_TRUE(placement);
            EXPECT_EQ(placement->start, (WorldTile{0, 0}));
            EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
        }
    }
}

TEST(ReconnectDeadEnd, GridSnappingRefusesADiagonalNode) {
    // A lone road whose west node sits 30 tiles east and 5 south of the dead end.
    for (const float w0 : {0.0f, 0.8f}) {
        Town t(w0);
        lay_road(t.layout, {30, 5}, {30, 60});
        // The reach grows with regularity: 1.7 x 20 = 34 tiles at 0, and 2.34 x 20 = 46.8, rounded
        // to 47, at 0.8. The node is 30.4 tiles away, more than half of either reach, so it is not
        // too near in either run; it lies about 9.5 degrees off the heading.
        const std::uint16_t reach = platform::round_to<std::uint16_t>((1.7 + 0.8 * static_cast<double>(w0)) * 20);
        const auto c = heading_candidate(t.layout, {0, 0}, std::nullopt, reach, 0.0);
        ASSERT_TRUE(c);
        if (w0 < 0.72f) {
            EXPECT_EQ(c->outcome, ProbeOutcome::Node);
            EXPECT_EQ(c->target, (WorldTile{30, 5}));
        } else {
            EXPECT_NE(c->outcome, ProbeOutcome::Node);
        }
    }
}

TEST(ReconnectDeadEnd, SnapTargetsComeBeforeFreeEndsWhateverTheHeadingOrder) {
    Town t;
    lay_road(t.layout, {0, 30}, {0, 90});  // a node 30 tiles south
    // First heading east finds nothing, the second (south) finds the node.
    const auto placement = reconnect_dead_end(t.layout, t.request({0, 0}, {0.0, kPi / 2.0}, 20, {}, {}, true));
    ASSERT_TRUE(placement);
    // The east heading is first in the list and could take a free end at (34, 0), so this tip
    // shows that the node found on the second heading is preferred to it.
    EXPECT_EQ(placement->tip, (WorldTile{0, 30}));
    EXPECT_DOUBLE_EQ(placement->heading, kPi / 2.0);
}

TEST(ReconnectDeadEnd, NearNodeFallsBackToAFreeEnd) {
    Town t;
    lay_road(t.layout, {0, 10}, {0, 12});  // a node 10 tiles south: under 0.5 R = 17
    const auto c = heading_candidate(t.layout, {0, 0}, std::nullopt, 34, kPi / 2.0);
    ASSERT_TRUE(c);
    // None means the heading snaps to nothing; the candidate itself is still there, so a free end
    // can use it.
    EXPECT_EQ(c->outcome, ProbeOutcome::None);
}

TEST(ReconnectDeadEnd, BendStaysWithinSixTilesAndRepeatsForTheBlockId) {
    Town t;  // w0 = 0: k = round(min(100 x 0.1, 6)) = 6
    const std::uint16_t frontage = 59;  // R = round(1.7 x 59) = 100
    DeadEndRequest r = t.request({0, 0}, {0.0}, frontage, {}, {}, false);
    // Copied before the first road is laid, so both calls see the same layout and the same block
    // id 7; equal roads then show that the bend repeats.
    CityLayout copy = t.layout;
    const auto a = reconnect_dead_end(t.layout, r);
    const auto b = reconnect_dead_end(copy, r);
    ASSERT_TRUE(a && b);
    const Road& ra = t.layout.road_network.roads.at(a->road);
    ASSERT_EQ(ra.polyline.size(), 1u);
    const WorldTile bend = position_to_world_tile(ra.polyline[0]);
    EXPECT_EQ(bend.x, 50);
    EXPECT_LE(std::abs(bend.y), 6);
    EXPECT_EQ(ra, copy.road_network.roads.at(b->road));
    // Straight requests and w0 >= 0.9 lay no bend.
    Town s(0.95f);
    EXPECT_TRUE(s.layout.road_network.roads.empty());
    // straight is false here as well, so the bend is missing because of the weight 0.95.
    const auto c = reconnect_dead_end(s.layout, s.request({0, 0}, {0.0}, frontage, {}, {}, false));
    ASSERT_TRUE(c);
    EXPECT_TRUE(s.layout.road_network.roads.at(c->road).polyline.empty());
}

TEST(ReconnectDeadEnd, JoiningANodeAlreadyJoinedToTheOriginIsRefused) {
    Town t;
    // The detour leaves the origin about 69 degrees away from south, so this road does not rule
    // out the heading itself.
    const RoadId r = lay_road(t.layout, {0, 0}, {0, 30}, {P(-40, 15)});  // a detour to the node south
    const RoadNodeId origin = t.layout.road_network.node_index.at(P(0, 0));
    // The probe alone still reports the node; the refusal of a second road between the same two
    // nodes comes later, in reconnect_dead_end.
    const auto c = heading_candidate(t.layout, {0, 0}, origin, 34, kPi / 2.0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->outcome, ProbeOutcome::Node);
    const auto placement = reconnect_dead_end(t.layout, t.request({0, 0}, {kPi / 2.0}, 20, origin, r));
    // The snapped option is refused; the free end lands on the same tile and may still pass.
    if (placement) {
        EXPECT_NE(t.layout.road_network.roads.at(placement->road).end, RoadNodeId{1}) << "snapped";
    }
}

TEST(ReconnectDeadEnd, LoopsAreRecordedByArea) {
    // Loop unit at weights 0: (0 + 48) x (0 + 18) = 864 square tiles.
    struct Case {
        // Four units are 3456 and forty are 34560. An area up to the first counts as enclosed, one
        // between the two as a large loop, and one above the second, such as 205 x 205 = 42025, is
        // recorded as neither.
        std::uint16_t frontage;  // R = round(1.7 f); the square's side is R + 1
        bool enclosed;
        bool large;
    };
    // f 17: side 30, 900 <= 4 units; f 40: side 69, 4761 > 3456; f 120: side 205, above 40 units.
    for (const Case c : {Case{17, true, false}, Case{40, false, true}, Case{120, false, false}}) {
        Town t;
        // The extra tile puts the node one step past the free end: for f 17, 1.7 x 17 = 28.9
        // rounds to 29, so s is 30 and the road would stop at (0, 1).
        const std::int32_t s = static_cast<std::int32_t>(std::lround(1.7 * c.frontage)) + 1;
        // Three sides are laid in a chain, so that the road under test is the fourth.
        lay_road(t.layout, {0, 0}, {s, 0});
        lay_road(t.layout, {s, 0}, {s, s});
        lay_road(t.layout, {s, s}, {0, s});
        // The dead end at (0, s) reaches north to (0, 1) and snaps to the node at (0, 0), closing the square.
        DeadEndRequest r = t.request({0, s}, {-kPi / 2.0}, c.frontage, t.layout.road_network.node_index.at(P(0, s)),
                                     RoadId{2}, true);
        const auto placement = reconnect_dead_end(t.layout, r);
        ASSERT_TRUE(placement) << s;
        EXPECT_EQ(placement->tip, (WorldTile{0, 0})) << s;
        EXPECT_EQ(t.layout.enclosed_loops.size(), c.enclosed ? 1u : 0u) << s;
        ASSERT_EQ(t.layout.large_loops.size(), c.large ? 1u : 0u) << s;
        EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
        if (c.large) {
            const LargeLoop& loop = t.layout.large_loops[0];
            EXPECT_EQ(loop.segments.size(), 4u);
            EXPECT_EQ(loop.frontage, kRequest.frontage);
            EXPECT_EQ(loop.depth, kRequest.depth);
            EXPECT_EQ(loop.district, DistrictId{0});
        }
    }
}

TEST(AddRoadEndTips, KeepsAtMostSixtyFourTipsDroppingTheFarthest) {
    Town t;
    // 33 roads with two ends give 66 tips, two over the limit. The last road sits at x = 320,
    // farther from the district at the origin than the end of the road before it, (310, 36), at
    // about 312 tiles, so its two tips are the ones to go.
    for (std::int32_t i = 0; i < 33; ++i) {
        const RoadId r = lay_road(t.layout, {i * 10, 0}, {i * 10, 5 + i});
        add_road_end_tips(t.layout, DistrictId{0}, r);
    }
    const auto& tips = t.layout.frontier_tips.at(DistrictId{0});
    ASSERT_EQ(tips.size(), 64u);
    for (const FrontierTip& tip : tips) EXPECT_NE(tip.x, 320) << "the farthest road's tips leave";
    // A road whose ends already carry tips adds none.
    add_road_end_tips(t.layout, DistrictId{0}, RoadId{0});
    EXPECT_EQ(t.layout.frontier_tips.at(DistrictId{0}).size(), 64u);
}

TEST(SegmentsCrossProperly, TheBoxTestAgreesWithTheOrientations) {
    // Every pair of segments between tiles of a 5 x 5 window.
    auto opposite = [](std::int64_t p, std::int64_t q) { return (p > 0 && q < 0) || (p < 0 && q > 0); };
    // 25 tiles give 390625 combinations, among them segments of no length, shared ends and
    // segments on one line. An orientation of zero is opposite to nothing, so mere touching is
    // expected to be no crossing.
    std::vector<WorldTile> tiles;
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) tiles.push_back({x, y});
    }
    std::size_t crossings = 0;
    for (const WorldTile a : tiles) {
        for (const WorldTile b : tiles) {
            for (const WorldTile u : tiles) {
                for (const WorldTile v : tiles) {
                    const bool expected = opposite(orientation(a, b, u), orientation(a, b, v)) &&
                                          opposite(orientation(u, v, a), orientation(u, v, b));
                    ASSERT_EQ(segments_cross_properly(a, b, u, v), expected);
                    crossings += expected ? 1 : 0;
                }
            }
        }
    }
    // Without this the loop would also pass if neither side ever found a crossing.
    EXPECT_GT(crossings, 0u);
}

TEST(ProbeQueries, AgreeWithAPlainWalk) {
    // Roads that bend, cross and end near each other, blocks among them; every
    // probe point of a window and a few reaches.
    CityLayout layout;
    std::vector<RoadId> roads{
        lay_road(layout, {0, 0}, {90, 0}),
        lay_road(layout, {10, -40}, {70, 50}, {P(30, -5), P(45, 20)}),
        lay_road(layout, {-30, 60}, {100, 60}, {P(20, 75)}),
        lay_road(layout, {80, -30}, {80, 40}),
        lay_road(layout, {-20, -20}, {-20, 90}, {P(-35, 30), P(-10, 50)}),
    };
    BlockId next{0};
    for (const auto& [road, a, b, side] : {std::tuple{roads[0], WorldTile{5, 0}, WorldTile{35, 0}, 1},
                                           std::tuple{roads[0], WorldTile{40, 0}, WorldTile{60, 0}, -1},
                                           std::tuple{roads[2], WorldTile{-30, 60}, WorldTile{0, 60}, -1},
                                           std::tuple{roads[3], WorldTile{80, -30}, WorldTile{80, 0}, 1}}) {
        const Block block = new_block(next, DistrictId{0}, road, a, b, static_cast<std::int8_t>(side), 3, 24, 18, 0);
        // The cells and the block map must be filled together: plain_connectors_clear looks up
        // each id from the cells with at, which throws for a missing block.
        index_block_cells(layout.block_cells, block.id, block.polygon);
        layout.blocks[block.id] = block;
        next = BlockId{next.value + 1};
    }
    BlockLookup lookup(layout.blocks);
    std::size_t hits = 0;
    std::size_t refused = 0;
    for (const double r : {3.0, 9.5, 24.0, 70.0}) {
        for (std::int32_t y = -50; y <= 100; y += 3) {
            for (std::int32_t x = -50; x <= 110; x += 3) {
                const WorldTile p{x, y};
                const auto expected = plain_road_point(layout, p, r, 0.15 * r);
                const auto got = road_point_near(layout, p, r, 0.15 * r);
                ASSERT_EQ(got.has_value(), expected.has_value()) << x << ", " << y << " r " << r;
                if (!expected) continue;
                ++hits;
                EXPECT_EQ(got->point, expected->point);
                EXPECT_EQ(got->road, expected->road);
                EXPECT_EQ(got->segment, expected->segment);
                const bool clear = plain_connectors_clear(layout, expected->road, expected->segment, p);
                refused += clear ? 0 : 1;
                EXPECT_EQ(connectors_clear(layout, expected->road, expected->segment, p), clear);
                // The lookup is an optional aid and must not change the answer.
                EXPECT_EQ(connectors_clear(layout, expected->road, expected->segment, p, &lookup), clear);
            }
        }
    }
    EXPECT_GT(hits, 0u);
    EXPECT_GT(refused, 0u);

    // Nodes at equal distances from many probe points, for the ties.
    lay_road(layout, {30, 30}, {50, 30});
    // Together the two roads put four nodes exactly 10 tiles from (40, 30), which is a probe point
    // below; there both searches must pick the same one.
    lay_road(layout, {40, 20}, {40, 40});
    ASSERT_TRUE(plain_index_current(layout.road_network));
    std::size_t nodes = 0;
    for (const double r : {4.0, 10.0, 30.0}) {
        for (std::int32_t y = -50; y <= 100; y += 5) {
            for (std::int32_t x = -50; x <= 110; x += 5) {
                const auto expected = nearest_road_node(layout.road_network, P(x, y), r);
                const auto got = nearest_indexed_node(layout.road_network, {x, y}, r);
                ASSERT_EQ(got, expected) << x << ", " << y << " r " << r;
                nodes += expected ? 1 : 0;
            }
        }
    }
    EXPECT_GT(nodes, 0u);
}

TEST(RoadPointNear, RadiusEndsAndTies) {
    CityLayout layout;
    const RoadId low = lay_road(layout, {0, 0}, {20, 0});
    const RoadId high = lay_road(layout, {0, 10}, {20, 10});
    // Equally near both: the lower road id wins.
    const auto hit = road_point_near(layout, {8, 5}, 6.0, 1.0);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->road, low);
    EXPECT_EQ(hit->point, P(8, 0));
    EXPECT_EQ(hit->segment, 0u);
    // From (8, 7) the road at y = 0 is 7 tiles away, over the radius of 6, while the one at y = 10
    // is 3.
    EXPECT_EQ(road_point_near(layout, {8, 7}, 6.0, 1.0)->road, high);
    EXPECT_FALSE(road_point_near(layout, {8, 5}, 4.0, 1.0).has_value());
    // The nearest points sit 8 and 12 tiles from their segment's ends, so a minimum of 11 rules
    // out both roads.
    EXPECT_FALSE(road_point_near(layout, {8, 5}, 6.0, 11.0).has_value());
}

TEST(ConnectorsClear, RefusesAConnectorThroughABlock) {
    CityLayout layout;
    const RoadId r = lay_road(layout, {0, 0}, {40, 0});
    const Block b = new_block(BlockId{0}, DistrictId{0}, r, {10, 0}, {30, 0}, 1, 2, 20, 20, 0);
    index_block_cells(layout.block_cells, b.id, b.polygon);
    layout.blocks[b.id] = b;
    EXPECT_FALSE(connectors_clear(layout, r, 0, {20, 30}));  // (0,0) and (40,0) to behind the block
    EXPECT_TRUE(connectors_clear(layout, r, 0, {20, -30}));
    EXPECT_FALSE(connectors_clear(layout, r, 1, {20, -30}));  // no such segment
}

}  // namespace
}  // namespace halvane::city_layout
