#include "halvane/src/lib/city_layout/growth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "halvane/src/lib/city_layout/founding.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;
constexpr double kPi = std::numbers::pi;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

const ParcelRequest kRequest{6, 8, pellmark::LandUse::Residential};

// A town founded on a 50-tile road along y = 8 with one district.
struct Town {
    CityLayout layout;
    std::vector<BlockShape> shapes{{20, 16}};
    explicit Town(DistrictKind kind = DistrictKind::MixedUse, WorldTile at = {8, 8}, float w0 = 0.0f) {
        CityStyle style;
        style.regularity = w0;
        layout = found_city_layout(P(8, 8), style, FoundingRoadRequest{P(-17, 8), P(33, 8), 2, 0});
        District d;
        d.id = DistrictId{0};
        d.kind = kind;
        d.position = P(at.x, at.y);
        d.mean_x = at.x;
        d.mean_y = at.y;
        layout.districts[d.id] = d;
    }
    platform::Result<BlockPlacement> grow(std::uint32_t block, std::optional<Position> hint = std::nullopt) {
        return grow_district(layout, GrowthRequest{BlockId{block}, DistrictId{0}, shapes, kRequest, 3, hint, nullptr});
    }
};

TEST(GrowDistrict, FirstCoreBlockTakesTheFoundingRoadOnce) {
    Town t;
    auto first = t.grow(0);
    ASSERT_TRUE(first);
    // Step 2 finds the founding road itself first: it is near and unowned.
    EXPECT_EQ(first->road, t.layout.founding_road);
    const DistrictGrowth& g = t.layout.district_growth.at(DistrictId{0});
    EXPECT_EQ(g.placements, 1u);
    EXPECT_TRUE(g.mirror_pending);
    EXPECT_EQ(g.mirror_side, -first->side);
    // The next call mirrors it across the road, without counting a placement.
    auto mirror = t.grow(1);
    ASSERT_TRUE(mirror);
    EXPECT_EQ(mirror->start, first->start);
    EXPECT_EQ(mirror->end, first->end);
    EXPECT_EQ(mirror->side, -first->side);
    EXPECT_EQ(t.layout.district_growth.at(DistrictId{0}).placements, 1u);
    EXPECT_FALSE(t.layout.district_growth.at(DistrictId{0}).mirror_pending);
}

TEST(GrowDistrict, MirrorIsSkippedForAWiderRequestAndStillPending) {
    Town t;
    ASSERT_TRUE(t.grow(0));
    DistrictGrowth& g = t.layout.district_growth.at(DistrictId{0});
    g.frontage = 5;  // narrower than the request's 6
    ASSERT_TRUE(t.grow(1));
    // Another placement was recorded, so the record is fresh and pending again.
    EXPECT_EQ(t.layout.district_growth.at(DistrictId{0}).placements, 2u);
}

TEST(GrowDistrict, SideOrderDependsOnTheBlockIdOnly) {
    for (std::uint32_t id = 0; id < 6; ++id) {
        Town t;
        // Every block id's first side is free along the founding road.
        auto p = t.grow(id);
        ASSERT_TRUE(p);
        const std::int8_t first = lowbias32(id ^ 0x5252c6a5u) % 2 == 0 ? 1 : -1;
        EXPECT_EQ(p->side, first) << id;
    }
}

TEST(GrowDistrict, SlidePointsAlongATwentyTileSegment) {
    // Sizes (6, d): half 3, n = floor(14 / 3) = 4: starts at 0, 3, 6, 9, 12, then the frontage ending at b.
    // Blocks already stand on both sides everywhere except one slot; the slot found shows which starts are tried.
    for (const std::int32_t free_start : {0, 3, 6, 9, 12, 14}) {
        CityLayout l;
        District d;
        d.id = DistrictId{0};
        d.position = P(10, 0);
        d.mean_x = 10;
        l.districts[d.id] = d;
        const RoadId r = lay_road(l, {0, 0}, {20, 0});
        std::uint32_t next = 100;
        // Occupy everything but [free_start, free_start + 6) on side +1, and all of side -1.
        auto occupy = [&](WorldTile a, WorldTile b, std::int8_t side) {
            if (a == b) return;
            Block blk = new_block(BlockId{next++}, DistrictId{1}, r, a, b, side, block_setback(l.style),
                                  static_cast<std::uint16_t>(std::abs(b.x - a.x)), 12, 0);
            index_block_cells(l.block_cells, blk.id, blk.polygon);
            l.blocks[blk.id] = blk;
        };
        occupy({-30, 0}, {free_start, 0}, 1);
        occupy({free_start + 6, 0}, {50, 0}, 1);
        occupy({-30, 0}, {50, 0}, -1);
        std::vector<BlockShape> shapes{{6, 12}};
        auto p = grow_district(l, GrowthRequest{BlockId{0}, DistrictId{0}, shapes, kRequest, 0, std::nullopt, nullptr});
        ASSERT_TRUE(p) << free_start;
        EXPECT_EQ(p->road, r);
        EXPECT_EQ(p->start, (WorldTile{free_start, 0})) << free_start;
        EXPECT_EQ(p->end, (WorldTile{free_start + 6, 0})) << free_start;
        EXPECT_EQ(p->tip, (WorldTile{20, 0}));
    }
}

TEST(GrowDistrict, RoadsOfAnotherDistrictAreNotBuiltAlong) {
    Town t;
    t.layout.road_owner_district[t.layout.founding_road] = DistrictId{5};
    t.layout.founding_frontage_used = true;
    auto p = t.grow(0);
    ASSERT_TRUE(p);
    EXPECT_NE(p->road, t.layout.founding_road);  // a new road from the nearest node
    EXPECT_EQ(t.layout.road_owner_district.at(p->road), DistrictId{0});
    EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
}

TEST(GrowDistrict, IndustrialNeverUsesTheFoundingFrontage) {
    Town t(DistrictKind::Industrial, {-60, 30});
    auto p = t.grow(0);
    ASSERT_TRUE(p);
    EXPECT_FALSE(t.layout.founding_frontage_used);
    Town c(DistrictKind::Civic, {-60, 30});
    ASSERT_TRUE(c.grow(0));
    EXPECT_TRUE(c.layout.founding_frontage_used);
}

TEST(GrowDistrict, StreetExtensionBendsByTheRightAngleRuleInRegularTowns) {
    // Regular (w0 = 0.8): a right-angle turn exactly when placements is a multiple of 3.
    Town t(DistrictKind::Residential, {8, 8}, 0.8f);
    for (std::uint32_t id = 0; id < 12; ++id) {
        auto p = t.grow(id);
        ASSERT_TRUE(p) << id;
        const double h = p->heading;
        // Every road laid here follows the coarse set around the founding road's heading.
        const double q = std::remainder(h, kPi / 2.0);
        EXPECT_NEAR(q, 0.0, 1e-9) << id;
    }
    EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
}

TEST(GrowDistrict, OutlyingDistrictGrowsFromTheNetworkAndEmptySizesFail) {
    for (const DistrictKind kind : {DistrictKind::Agricultural, DistrictKind::MixedUse}) {
        Town t(kind, {8, 300});
        t.layout.founding_frontage_used = true;
        t.layout.road_owner_district[t.layout.founding_road] = DistrictId{9};
        auto p = t.grow(0, P(8, 300));
        if (kind == DistrictKind::Agricultural) {
            ASSERT_TRUE(p);
            const Road& r = t.layout.road_network.roads.at(p->road);
            EXPECT_EQ(r.width, road_width(t.layout.style));
            EXPECT_EQ(t.layout.road_owner_district.at(p->road), DistrictId{0});
            EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
        } else {
            // A core district may still grow from the nearest node; with no sizes it cannot.
            t.shapes.clear();
            auto none = t.grow(1);
            ASSERT_FALSE(none);
            EXPECT_EQ(none.error().full(),
                      "connected city layout could not find space for a new MixedUse block in district DistrictId(0) on day 3");
        }
    }
}

TEST(GrowDistrict, FailingCallAddsNoRoad) {
    // All sea: no parcel of any trial block is allowed, so nothing fits anywhere.
    corvale::GeneratedWorld w = testing::layout_world(4, 4, 16);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) testing::paint_sea(w, x, y);
    }
    const WorldConstraint sea = make_world_constraint(testing::share(std::move(w)));
    for (const DistrictKind kind : {DistrictKind::Commercial, DistrictKind::Extractive}) {
        Town t(kind, {8, 8});
        const CityLayout before = t.layout;
        auto p = grow_district(t.layout, GrowthRequest{BlockId{0}, DistrictId{0}, t.shapes, kRequest, 3, std::nullopt, &sea});
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().full(), fmt::format("connected city layout could not find space for a new {} block in "
                                                "district DistrictId(0) on day 3",
                                                to_string(kind)));
        EXPECT_EQ(t.layout, before);
    }
}

TEST(GrowDistrict, OutlyingRoadsLeaveOnlyFromNodesOnAllowedGround) {
    // Cells of 16 tiles, 32 rows of them: layout tile (x, y) is world tile
    // (x + 8 x width in cells, y + 256). The founding road's end nodes
    // (-17, 8) and (33, 8) lie in cells (14, 16) and (18, 16) of a world 32
    // cells wide; in one 4 cells wide the first lies in cell (0, 16) and the
    // second off the world's east edge. The farmland at (8, 150) and the
    // land around it are dry.
    struct Case {
        const char* name;
        std::uint32_t width;  // cells
        bool river_at_start;
        bool river_at_end;
        std::optional<WorldTile> from;  // the new road's first node; none: nothing can be laid
    };
    const std::optional<WorldTile> start = WorldTile{-17, 8};
    const std::optional<WorldTile> end = WorldTile{33, 8};
    const Case cases[] = {
        {"both ends dry", 32, false, false, start},
        {"start in a river", 32, true, false, end},
        {"end in a river", 32, false, true, start},
        {"both ends in rivers", 32, true, true, std::nullopt},
        {"end off the world", 4, false, false, start},
        {"end off the world, start in a river", 4, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        corvale::GeneratedWorld w = testing::layout_world(c.width, 32, 16);
        const std::uint32_t offset = c.width / 2 * 16;  // tiles
        if (c.river_at_start) testing::paint_river(w, (offset - 17) / 16, 16);
        if (c.river_at_end) testing::paint_river(w, (offset + 33) / 16, 16);
        const WorldConstraint ground = make_world_constraint(testing::share(std::move(w)));
        Town t(DistrictKind::Agricultural, {8, 150});
        t.layout.founding_frontage_used = true;
        t.layout.road_owner_district[t.layout.founding_road] = DistrictId{9};
        const CityLayout before = t.layout;
        auto p = grow_district(t.layout,
                               GrowthRequest{BlockId{0}, DistrictId{0}, t.shapes, kRequest, 3, P(8, 150), &ground});
        if (!c.from) {
            // Trial blocks fit out on the dry land, but no road can reach them.
            ASSERT_FALSE(p) << c.name;
            EXPECT_EQ(p.error().full(), "connected city layout could not find space for a new Agricultural block in "
                                        "district DistrictId(0) on day 3");
            EXPECT_EQ(t.layout, before) << c.name;
            continue;
        }
        ASSERT_TRUE(p) << c.name;
        const Road& r = t.layout.road_network.roads.at(p->road);
        const WorldTile from = position_to_world_tile(t.layout.road_network.nodes.at(r.start).position);
        EXPECT_EQ(from, *c.from) << c.name;
        EXPECT_TRUE(tile_allowed_by_world(ground, from.x, from.y)) << c.name;
        EXPECT_EQ(testing::layout_invariant_faults(t.layout), "") << c.name;
    }
}

TEST(GrowDistrict, OutlyingRoadRunsOutAlongADryCorridor) {
    // Rivers on the cell rows either side of the founding road's (rows 15
    // and 17 of 32, cells 13 to 21; layout tile (x, y) is world tile
    // (x + 256, y + 256)) leave it a corridor 16 tiles wide: no block fits
    // beside a road near the town, so the farmland east of it, at (150, 8),
    // is reached by the ring search's road. With the corridor cut at the
    // nearer node's cell (18, 16), that node stands in the river and the
    // road leaves from the other one, westwards.
    struct Case {
        const char* name;
        bool cut;
        WorldTile from;
    };
    for (const Case& c : {Case{"open corridor", false, {33, 8}}, Case{"corridor cut at the east node", true, {-17, 8}}}) {
        corvale::GeneratedWorld w = testing::layout_world(32, 32, 16);
        for (std::uint32_t x = 13; x <= 21; ++x) {
            testing::paint_river(w, x, 15);
            testing::paint_river(w, x, 17);
        }
        if (c.cut) testing::paint_river(w, 18, 16);
        const WorldConstraint ground = make_world_constraint(testing::share(std::move(w)));
        Town t(DistrictKind::Agricultural, {150, 8}, 0.8f);
        t.layout.founding_frontage_used = true;
        t.layout.road_owner_district[t.layout.founding_road] = DistrictId{9};
        auto p = grow_district(t.layout,
                               GrowthRequest{BlockId{0}, DistrictId{0}, t.shapes, kRequest, 3, P(150, 8), &ground});
        ASSERT_TRUE(p) << c.name;
        const Road& r = t.layout.road_network.roads.at(p->road);
        EXPECT_EQ(position_to_world_tile(t.layout.road_network.nodes.at(r.start).position), c.from) << c.name;
        // The ring search's road runs through the frontage's start to its end.
        ASSERT_EQ(r.polyline.size(), 1u) << c.name;
        EXPECT_EQ(position_to_world_tile(r.polyline[0]), p->start) << c.name;
        EXPECT_EQ(p->tip, p->end) << c.name;
        EXPECT_EQ(testing::layout_invariant_faults(t.layout), "") << c.name;
    }
}

TEST(OrderHeadings, NearestStepEndFirstInHalfStepBands) {
    const std::vector<double> headings{0.0, kPi / 2.0, kPi, -kPi / 2.0};
    // From (0, 0), a step of 10 towards a centre at (-30, 0): west first, then north/south in input order, east last.
    const auto ordered = order_headings_towards({-30.0, 0.0}, {0, 0}, 10, headings);
    EXPECT_EQ(ordered, (std::vector<double>{kPi, kPi / 2.0, -kPi / 2.0, 0.0}));
}

TEST(FoundingHeadings, RegularTownsSnapToRightAnglesOthersJitterWithinTwentyTwoDegrees) {
    const auto regular = founding_headings(0.8f, 0.3, false, BlockId{4});
    ASSERT_EQ(regular.size(), 4u);
    EXPECT_DOUBLE_EQ(regular[0], 0.0);
    EXPECT_DOUBLE_EQ(regular[1], kPi / 2.0);
    const auto grid = founding_headings(0.0f, 1.2, true, BlockId{4});
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_DOUBLE_EQ(grid[0], kPi / 2.0);
    for (std::uint32_t id = 0; id < 50; ++id) {
        const auto fine = founding_headings(0.0f, 1.0, false, BlockId{id});
        ASSERT_EQ(fine.size(), 18u);
        EXPECT_LE(std::abs(fine[0] - 1.0), 22.0 * kPi / 180.0 + 1e-12);
        EXPECT_NEAR(fine[17] - fine[0], kPi, 1e-12);
    }
}

}  // namespace
}  // namespace halvane::city_layout
