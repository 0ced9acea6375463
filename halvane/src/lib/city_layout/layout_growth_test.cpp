/*
 * Tests block growth, clearing and loop filling on small hand-built towns, and checks that growth
 * gives the same plans on one thread as on eight. Most cases start from a founded town, add a
 * district by hand, call one growth function and then check both the fields it should change and
 * the plan's general invariants. The last test drives growth through parcel allocation until space
 * runs out and compares a text dump of the plan after every call. Several cases name roads by
 * number, so the order in which they are laid matters.
 */
#include "halvane/src/lib/city_layout/layout_growth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "halvane/src/lib/city_layout/allocation.hpp"
#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/founding.hpp"
#include "halvane/src/lib/testing/layout_dump.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/layout_world.hpp"
#include "platform/pool.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

// The founding road runs 50 tiles along y 8 with the centre (8, 8) at its midpoint. It takes id 0,
// so roads laid afterwards are numbered from 1, which the tests below rely on.
CityLayout town(CityStyle style = {}) {
    return found_city_layout(P(8, 8), style, FoundingRoadRequest{P(-17, 8), P(33, 8), 2, 0});
}

// Seeds the mean at the anchor with a count of 0, the same state reseat leaves behind. A second
// district of the same kind would take over the entry in district_by_kind.
DistrictId add_district(CityLayout& l, DistrictKind kind, WorldTile at) {
    District d;
    d.id = DistrictId{take_id(l.next_district_id)};
    d.kind = kind;
    d.position = P(at.x, at.y);
    d.mean_x = at.x;
    d.mean_y = at.y;
    l.districts[d.id] = d;
    l.district_by_kind[kind] = d.id;
    return d.id;
}

TEST(BlockShapes, JitterBoundsAndRequestFloor) {
    struct Case {
        float s0;
        float jitter;
    };
    // The expected jitters follow from 0.15 + 0.4 * (1 - regularity): 0.15 at regularity 1 and
    // 0.55 at 0.
    for (const Case c : {Case{1.0f, 0.15f}, Case{0.0f, 0.55f}}) {
        CityStyle s;
        s.regularity = c.s0;
        const double lb = nominal_block_length(s);
        const double db = nominal_block_depth(s);
        for (std::uint32_t id = 0; id < 200; ++id) {
            // A 1 by 1 request never raises a side, so what is measured is the jitter alone.
            const auto shapes = block_shapes(s, BlockId{id}, ParcelRequest{1, 1, pellmark::LandUse::Civic});
            ASSERT_GE(shapes.size(), 1u);
            ASSERT_LE(shapes.size(), 8u);
            // The second shape is (L, D).
            const BlockShape ld = shapes.size() == 8 ? shapes[1] : shapes[0];
            // One tile of slack on each side allows for rounding. With lb 48 and jitter 0.55 the
            // window is 20 to 76.
            EXPECT_GE(ld.frontage, std::floor(lb * (1.0 - c.jitter)) - 1) << id;
            EXPECT_LE(ld.frontage, std::ceil(lb * (1.0 + c.jitter)) + 1) << id;
            if (shapes.size() == 8) {
                // Depth gets half the jitter: with db 18 and 0.55 the window is 12 to 24.
                EXPECT_GE(ld.depth, std::floor(db * (1.0 - c.jitter / 2)) - 1) << id;
                EXPECT_LE(ld.depth, std::ceil(db * (1.0 + c.jitter / 2)) + 1) << id;
                // The first shape has the same length as the second but 1.6 times its depth.
                EXPECT_GT(shapes[0].depth, shapes[1].depth);
            }
        }
    }
    // A request larger than every shape leaves one shape: the request itself.
    const auto big = block_shapes(CityStyle{}, BlockId{3}, ParcelRequest{500, 400, pellmark::LandUse::Civic});
    EXPECT_EQ(big, (std::vector<BlockShape>{{500, 400}}));
}

// Six blocks in a row without a hint: each becomes the active one and the last in the list, while
// the anchor stays where it was.
TEST(GrowLayoutForParcel, CoreGrowthIsActiveAndWidensTheUrbanRadius) {
    CityLayout l = town();
    const DistrictId d = add_district(l, DistrictKind::MixedUse, {8, 8});
    const ParcelRequest r{8, 10, pellmark::LandUse::Residential};
    for (int i = 0; i < 6; ++i) {
        auto b = grow_layout_for_parcel(l, d, r, 10, std::nullopt, nullptr);
        ASSERT_TRUE(b);
        EXPECT_EQ(l.active_blocks.at(d), *b);
        EXPECT_EQ(l.districts.at(d).blocks.back(), *b);
        const auto [cx, cy] = polygon_centroid(l.blocks.at(*b).polygon);
        // Not an equality, because the radius is a running maximum and a later block may lie
        // closer in than an earlier one.
        EXPECT_GE(l.urban_radius, std::hypot(cx - 8, cy - 8));
        EXPECT_EQ(l.districts.at(d).position, P(8, 8));
    }
    // Every grown block counts once towards the mean, as nothing reseats the district in between.
    EXPECT_EQ(l.districts.at(d).mean_count, 6u);
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

// The first call leaves one block in the mean; the hinted call resets the count before adding its
// own, so the count ends at 1 and not 2.
TEST(GrowLayoutForParcel, HintReseatsACoreDistrictWithoutCountingARelocation) {
    CityLayout l = town();
    const DistrictId d = add_district(l, DistrictKind::Civic, {8, 8});
    const ParcelRequest r{8, 10, pellmark::LandUse::Civic};
    ASSERT_TRUE(grow_layout_for_parcel(l, d, r, 10, std::nullopt, nullptr));
    const Position hint{LocalInChunk{ChunkCoord{2, 0}, 16, 8, 8}};
    ASSERT_TRUE(grow_layout_for_parcel(l, d, r, 11, hint, nullptr));
    const District& got = l.districts.at(d);
    // Compares the whole position, which holds because the hint itself is stored and not rebuilt
    // from its tile.
    EXPECT_EQ(got.position, hint);
    // Relocations are counted only for agricultural and extractive districts.
    EXPECT_EQ(got.relocations, 0u);
    EXPECT_EQ(got.mean_count, 1u);
}

TEST(GrowLayoutForParcel, OutlyingDistrictMovesRoundTheTownWithoutWideningIt) {
    CityLayout l = town();
    const DistrictId core = add_district(l, DistrictKind::MixedUse, {8, 8});
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(grow_layout_for_parcel(l, core, {8, 10, pellmark::LandUse::Residential}, 1, {}, nullptr));
    // Taken after the core has grown, so that the farm's calls have a real radius to leave
    // unchanged.
    const double radius = l.urban_radius;
    const DistrictId farm = add_district(l, DistrictKind::Agricultural, {8, 200});
    for (std::uint32_t i = 1; i <= 3; ++i) {
        auto b = grow_layout_for_parcel(l, farm, {10, 12, pellmark::LandUse::Agricultural}, 2, {}, nullptr);
        ASSERT_TRUE(b);
        // Each call moves the farm again, even though the block laid by the call before may still
        // have room.
        EXPECT_EQ(l.districts.at(farm).relocations, i);
        EXPECT_EQ(l.urban_radius, radius);
        EXPECT_TRUE(l.cleared_footprints.empty());  // young blocks are never engulfed
    }
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

// Sets up both conditions for clearing, age and distance, and then lets an ordinary growth call
// carry it out.
TEST(GrowLayoutForParcel, EngulfedFarmBlocksAreClearedWhenTheDistrictMoves) {
    CityLayout l = town();
    const DistrictId farm = add_district(l, DistrictKind::Agricultural, {8, 60});
    auto first = grow_layout_for_parcel(l, farm, {10, 12, pellmark::LandUse::Agricultural}, 0, {}, nullptr);
    ASSERT_TRUE(first);
    const auto pid = allocate_parcel(l, {10, 12, pellmark::LandUse::Agricultural}, 0, std::nullopt, nullptr);
    ASSERT_TRUE(pid);
    // The block is read back from the parcel instead of being taken from the first call, so the
    // test follows wherever allocation put it.
    const BlockId old = l.parcels.at(*pid).block;
    // The town has grown over the farm.
    const auto [cx, cy] = polygon_centroid(l.blocks.at(old).polygon);
    // Three quarters of this radius is 1.5 times the block's distance plus 0.75, which is beyond
    // the block, so it counts as overtaken.
    l.urban_radius = 2.0 * std::hypot(cx - 8, cy - 8) + 1.0;
    const double radius = l.urban_radius;
    // Day 7300 is the first on which a block of day 0 is old enough; on day 7299 it would stay.
    ASSERT_TRUE(grow_layout_for_parcel(l, farm, {10, 12, pellmark::LandUse::Agricultural}, 7300, {}, nullptr));
    EXPECT_FALSE(l.blocks.contains(old));
    EXPECT_EQ(l.cleared_footprints.size(), 1u);
    ASSERT_FALSE(l.displaced_parcels.empty());
    EXPECT_EQ(l.displaced_parcels.back().parcel, *pid);
    // A positive area shows that the outline was measured before the parcel was erased.
    EXPECT_GT(l.displaced_parcels.back().area, 0.0);
    EXPECT_FALSE(l.parcels.contains(*pid));
    // The replacement block lies farther out, yet an outlying district leaves the radius alone.
    EXPECT_EQ(l.urban_radius, radius);
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

// Builds the plan by hand to hold states that normal growth would not give: a missing parcel, a
// block indexed twice and a block listed twice in its district.
TEST(ClearEngulfedBlocks, MissingParcelsDuplicateIdsAndTheThirtyTwoRoadLimit) {
    CityLayout l = town();
    const DistrictId d = add_district(l, DistrictKind::Agricultural, {0, 100});
    // A chain of 40 dead-end roads hanging off the founding road's east end.
    std::int32_t x = 33;
    // Roads 1 to 40, ten tiles each, run from x 33 to x 433, each starting at the node where the
    // last one ended.
    for (int i = 0; i < 40; ++i, x += 10) lay_road(l, {x, 8}, {x + 10, 8});
    // A road with both ends shared is never pruned: a triangle off the west end.
    lay_road(l, {-17, 8}, {-30, 30});
    // The second road joins the same two nodes, so (-30, 30) is the end of two roads and (-17, 8)
    // of three; neither has the degree of 1 that pruning looks for.
    lay_road(l, {-30, 30}, {-17, 8}, {P(-40, 0)});
    const RoadId kept_start{41};
    Block b = new_block(BlockId{0}, d, l.founding_road, {0, 8}, {20, 8}, 1, 4, 20, 12, 0);
    // Parcel 5 is never added to the map, while parcel 6 is, so both ways of finding the area are
    // used.
    b.parcels = {ParcelId{5}, ParcelId{6}};
    Parcel p;
    p.outline = {P(0, 12), P(10, 12), P(10, 20), P(0, 20)};
    p.block = BlockId{0};
    l.parcels[ParcelId{6}] = p;
    index_block_cells(l.block_cells, b.id, b.polygon);
    // Indexed a second time on purpose: clearing must leave no trace of the id even where a cell
    // lists it more than once.
    index_block_cells(l.block_cells, b.id, b.polygon);
    l.blocks[b.id] = b;
    l.districts.at(d).blocks = {BlockId{0}, BlockId{0}};
    l.active_blocks[d] = BlockId{0};

    // Block 9 does not exist and must be passed over without a footprint of its own.
    clear_engulfed_blocks(l, {BlockId{0}, BlockId{9}}, 50);
    EXPECT_TRUE(l.blocks.empty());
    EXPECT_TRUE(l.block_cells.empty());
    EXPECT_TRUE(l.districts.at(d).blocks.empty());
    EXPECT_FALSE(l.active_blocks.contains(d));
    ASSERT_EQ(l.displaced_parcels.size(), 2u);
    EXPECT_EQ(l.displaced_parcels[0], (DisplacedParcel{0.0, ParcelId{5}, 0}));
    // The outline is 10 by 8 tiles, hence 80. Both parcels point to footprint 0, the one their
    // block left.
    EXPECT_EQ(l.displaced_parcels[1], (DisplacedParcel{80.0, ParcelId{6}, 0}));
    EXPECT_EQ(l.cleared_footprints.at(0).day, 50u);
    EXPECT_TRUE(l.parcels.empty());
    // Only the far end of the chain is a dead end at first; each pass removes the lowest-id dead end.
    const RoadNetwork& n = l.road_network;
    // Road 40 goes first, which makes 39 the dead end, and so on down; the 32nd pass takes road 9
    // and leaves 1 to 8.
    for (std::uint32_t id = 1; id <= 8; ++id) EXPECT_TRUE(n.roads.contains(RoadId{id})) << id;
    for (std::uint32_t id = 9; id <= 40; ++id) EXPECT_FALSE(n.roads.contains(RoadId{id})) << id;
    // The founding road is exempt by id, whatever the degree of its ends.
    EXPECT_TRUE(n.roads.contains(l.founding_road));
    EXPECT_TRUE(n.roads.contains(kept_start));
    EXPECT_TRUE(n.roads.contains(RoadId{42}));
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

TEST(InfillPendingRegions, EdgesSidesAndParcels) {
    CityLayout l = town();
    const DistrictId d = add_district(l, DistrictKind::Commercial, {0, 0});
    // A 200 x 100 box of roads.
    lay_road(l, {0, 100}, {200, 100});
    lay_road(l, {200, 100}, {200, 200});
    lay_road(l, {200, 200}, {0, 200});
    lay_road(l, {0, 200}, {0, 100});
    // Gives the box as a loop whose edges name roads 1 to 4 in the order they were laid. The ring
    // runs one way round, so the centroid falls on the same side of each edge.
    auto loop = [&](std::uint16_t frontage, std::uint16_t depth) {
        LargeLoop r;
        r.segments = {{P(0, 100), RoadId{1}, P(200, 100)}, {P(200, 100), RoadId{2}, P(200, 200)},
                      {P(200, 200), RoadId{3}, P(0, 200)}, {P(0, 200), RoadId{4}, P(0, 100)}};
        r.ring = {P(0, 100), P(200, 100), P(200, 200), P(0, 200)};
        r.day = 9;
        r.district = d;
        r.frontage = frontage;
        r.depth = depth;
        return r;
    };
    LargeLoop no_edges = loop(6, 8);
    no_edges.segments.clear();
    // A zero frontage and an empty edge list each rule a loop out. The queue must be emptied all
    // the same, or these loops would come back on every later call.
    l.large_loops = {loop(0, 8), no_edges};
    infill_pending_regions(l, nullptr);
    EXPECT_TRUE(l.large_loops.empty());
    EXPECT_TRUE(l.blocks.empty());

    l.large_loops = {loop(6, 8)};
    infill_pending_regions(l, nullptr);
    EXPECT_TRUE(l.large_loops.empty());
    // Blocks span their whole edge: the long edges take one each, the short ones would overlap them.
    ASSERT_EQ(l.blocks.size(), 2u);
    for (const auto& [id, b] : l.blocks) {
        EXPECT_FALSE(b.parcels.empty()) << id.value;
        EXPECT_EQ(b.created_day, 9u);
        // Every block lies inside the box, on the centroid's side of its road.
        for (const Position& p : b.polygon) {
            const WorldTile t = position_to_world_tile(p);
            EXPECT_GE(t.x, 0);
            EXPECT_LE(t.x, 200);
            // Strict in y, because the blocks front the roads along y 100 and y 200 and must stand
            // clear of those lines; in x they may reach the ends of the box.
            EXPECT_GT(t.y, 100);
            EXPECT_LT(t.y, 200);
        }
    }
    // Checks the mapping from district kind to land use, where Commercial moves from slot 2 to 1.
    for (const auto& [id, p] : l.parcels) EXPECT_EQ(p.land_use, pellmark::LandUse::Commercial);
    EXPECT_EQ(l.districts.at(d).blocks.size(), 2u);
    // Blocks that fill a loop do not become the district's active block.
    EXPECT_FALSE(l.active_blocks.contains(d));
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

TEST(InfillPendingRegions, EdgeLengthAndDepthLimits) {
    struct Case {
        std::int32_t edge;       // length of the only edge
        std::uint16_t frontage;  // parcel frontage
        std::uint16_t depth;     // parcel depth
        bool block;
    };
    // The centroid lies 50 tiles from the edge's line; Db at weights 0 is 18.
    for (const Case c : {Case{30, 30, 8, true}, Case{29, 30, 8, false}, Case{60, 6, 18, true}, Case{60, 6, 19, false}}) {
        CityLayout l = town();
        const DistrictId d = add_district(l, DistrictKind::Civic, {0, 0});
        lay_road(l, {0, 100}, {c.edge, 100});
        LargeLoop r;
        r.segments = {{P(0, 100), RoadId{1}, P(c.edge, 100)}};
        r.district = d;
        r.frontage = c.frontage;
        r.depth = c.depth;
        r.ring = {P(0, 100), P(c.edge, 100), P(c.edge, 200), P(0, 200)};
        l.large_loops = {r};
        infill_pending_regions(l, nullptr);
        EXPECT_EQ(l.blocks.size(), c.block ? 1u : 0u) << c.edge << " " << c.depth;
        if (c.block) {
            const Block& b = l.blocks.begin()->second;
            EXPECT_EQ(b.depth, 18);
            // The length is the shorter of the nominal 48 and the edge, so the edge of 30 gives 30
            // and the edge of 60 gives 48.
            EXPECT_EQ(b.frontage, std::min<std::uint16_t>(48, static_cast<std::uint16_t>(c.edge)));
        }
    }
}


// A town that runs out of room: each round asks twice for a large parcel
// (the second time on the plan the first left) and once for a small one,
// which changes the plan when it is placed. Every call's outcome and the
// whole plan after it, and how many failures swept 24 or more nodes, which go on the pool.
struct HemmedRun {
    std::vector<std::string> steps;
    int wide_failures = 0;
};

// Founds a town at the given centre and runs it for the given rounds, three calls each. It depends
// on nothing but its arguments, so two runs that differ only in thread count can be compared step
// by step.
HemmedRun grow_until_hemmed(const WorldConstraint* ground, WorldTile centre, int rounds) {
    CityLayout l = found_city_layout(P(centre.x, centre.y), CityStyle{},
                                     FoundingRoadRequest{P(centre.x - 25, centre.y), P(centre.x + 25, centre.y), 2, 0});
    HemmedRun run;
    const ParcelRequest large{26, 22, pellmark::LandUse::Residential};
    const ParcelRequest small{6, 8, pellmark::LandUse::Residential};
    std::uint64_t day = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const ParcelRequest& r : {large, large, small}) {
            // Counted before the call, since allocation may add nodes and the number wanted is the
            // one the plan had when the call began.
            const std::size_t nodes = all_plain_nodes(l.road_network).size();
            auto placed = allocate_parcel(l, r, ++day, std::nullopt, ground);
            if (!placed && nodes >= 24) ++run.wide_failures;
            // A failure records its full message in place of the parcel number, so the runs must
            // agree on why a call failed as well as on where parcels went.
            run.steps.push_back((placed ? fmt::format("parcel {}", placed->value) : placed.error().full()) + "\n" +
                                testing::dump_city_layout(l));
        }
    }
    return run;
}

// Runs every case twice, on one thread and on eight, and expects equal text after each call. A
// result that depended on which worker finished first would show up as a difference.
TEST(HemmedGrowth, TheSweepOnThePoolGivesTheSameOutcomesAndPlans) {
    struct Case {
        const char* name;
        std::function<void(corvale::GeneratedWorld&)> paint;  // on 24 x 24 cells of 16 tiles
        bool ground;
        WorldTile centre;
        int rounds;
        bool hemmed;  // fails with 24 nodes or more
    };
    // Leaves land in cells lo to hi, both included, and paints sea elsewhere: 2 to 21 is a square
    // of 20 cells, or 320 tiles a side.
    const auto sea_beyond = [](std::uint32_t lo, std::uint32_t hi) {
        return [lo, hi](corvale::GeneratedWorld& w) {
            for (std::uint32_t y = 0; y < w.height; ++y) {
                for (std::uint32_t x = 0; x < w.width; ++x) {
                    if (x < lo || x > hi || y < lo || y > hi) testing::paint_sea(w, x, y);
                }
            }
        };
    };
    // Without ground the pool's checks are the sweep's own: no failure, but
    // the same plans all the same.
    const Case cases[] = {
        {"sea all round", sea_beyond(2, 21), true, {8, 8}, 80, true},
        {"the world's edge", [](corvale::GeneratedWorld&) {}, true, {-150, -150}, 60, true},
        {"a lake and a river", [&](corvale::GeneratedWorld& w) {
             // The sea goes on first and the lakes and the river are painted into the land that
             // remains.
             sea_beyond(2, 21)(w);
             testing::paint_lake(w, 16, 9);
             testing::paint_lake(w, 9, 16);
             testing::paint_river(w, 8, 7);
         }, true, {8, 8}, 40, true},
        {"no ground", [](corvale::GeneratedWorld&) {}, false, {8, 8}, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvale::GeneratedWorld w = testing::layout_world(24, 24, 16);
        c.paint(w);
        const auto world = testing::share(std::move(w));
        auto run_on = [&](int threads) {
            // Each run makes its own constraint from the shared world, so nothing the first run
            // may leave in it can reach the second.
            const WorldConstraint constraint = make_world_constraint(world);
            return platform::with_threads(threads, [&] {
                return grow_until_hemmed(c.ground ? &constraint : nullptr, c.centre, c.rounds);
            });
        };
        const HemmedRun one = run_on(1);
        const HemmedRun eight = run_on(8);
        if (c.hemmed) {
            // Guards the test itself: if no failure reached 24 nodes, the runs could agree without
            // the pool's part of the sweep ever being tried.
            EXPECT_GT(eight.wide_failures, 0);
        }
        EXPECT_EQ(one.wide_failures, eight.wide_failures);
        // Must hold before the loop, which indexes both lists by the length of the first.
        ASSERT_EQ(one.steps.size(), eight.steps.size());
        // Stops at the first call that differs, since every later plan is built on that one and
        // would only repeat the difference.
        for (std::size_t i = 0; i < one.steps.size(); ++i) ASSERT_EQ(one.steps[i], eight.steps[i]) << "call " << i;
    }
}

}  // namespace
}  // namespace halvane::city_layout
