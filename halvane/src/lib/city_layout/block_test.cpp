/*
 * Checks how blocks are built along a frontage and how parcels are cut from them, mostly by
 * comparing exact corners worked out by hand. The first cut fixes a block's mode, street depth and
 * lane offset, and later cuts depend on what earlier ones used up, so the order of cuts in a test
 * matters. The dry run is held against the real cut made right after it. The last tests move
 * parcel access points and block anchors onto laid roads and court lanes.
 */
#include "halvane/src/lib/city_layout/block.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }
// Keeps the order given, and the vectors are compared element by element, so an expected outline
// must start at the front-left corner as the blocks do.
std::vector<Position> ring(std::initializer_list<std::pair<int, int>> pts) {
    std::vector<Position> out;
    for (auto [x, y] : pts) out.push_back(P(x, y));
    return out;
}

ParcelRequest req(std::uint16_t f, std::uint16_t d) { return ParcelRequest{f, d, pellmark::LandUse::Residential}; }

// Frontage 20 along +x from the origin, setback 2, depth 30.
Block block_20x30() {
    return new_block(BlockId{3}, DistrictId{1}, RoadId{0}, {0, 0}, {20, 0}, 1, 2, 20, 30, 5);
}

// Without room this records a failure and returns an empty parcel, so the test runs on. Density 0
// gives a footprint fraction of 0.55, and 77 is the id a court gets if this cut opens one.
Parcel cut(Block& b, std::uint32_t id, ParcelRequest r) {
    auto p = subdivide_block(b, ParcelId{id}, r, 9, true, footprint_fraction(0.0f), 77);
    EXPECT_TRUE(p.has_value());
    return p.value_or(Parcel{});
}

TEST(NewBlock, ASegmentShorterThanTheFrontageStillHoldsEveryParcel) {
    // A 12-tile segment for a 20-tile frontage: the block runs the full 20 tiles.
    Block b = new_block(BlockId{3}, DistrictId{1}, RoadId{0}, {0, 0}, {12, 0}, 1, 2, 20, 30, 5);
    EXPECT_EQ(b.polygon, ring({{0, 2}, {20, 2}, {20, 32}, {0, 32}}));
    // A longer segment keeps its own length.
    const Block longer = new_block(BlockId{3}, DistrictId{1}, RoadId{0}, {0, 0}, {30, 0}, 1, 2, 20, 30, 5);
    EXPECT_EQ(longer.polygon, ring({{0, 2}, {30, 2}, {30, 32}, {0, 32}}));
    // The first two parcels stand at x 0..6 and 12..18 with the court lane between them. Only 2 of
    // the 16 usable frontage tiles are then left, so the third goes to a court row.
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Parcel p = cut(b, i, req(6, 10));
        for (const Position& c : p.outline) EXPECT_LE(position_to_world_tile(c).x, 20);
    }
}

// Parcels of mixed depths cut along roads at several slants, on both sides,
// until the block is full: neighbours share a side whose corners are rounded
// to tiles, yet their outlines only touch and none leaves the block.
TEST(SubdivideBlock, ParcelsInATurnedBlockOnlyTouchAndStayInside) {
    const std::vector<WorldTile> ends{{25, -77}, {77, 25}, {-40, 13}, {31, -29}, {9, 50}, {-61, -35}};
    const std::vector<ParcelRequest> requests{req(6, 13), req(5, 9), req(7, 11), req(4, 14), req(6, 8), req(5, 12)};
    std::size_t parcels = 0;
    for (const WorldTile end : ends) {
        for (const std::int8_t side : {1, -1}) {
            const double len = std::hypot(static_cast<double>(end.x), static_cast<double>(end.y));
            // The cast drops the fraction: for the end (25, -77) the length is about 80.96 and the
            // frontage 80.
            Block b = new_block(BlockId{3}, DistrictId{1}, RoadId{0}, {0, 0}, end, side, 3,
                                static_cast<std::uint16_t>(len), 36, 5);
            CityLayout l;
            std::uint32_t id = 0;
            // A size that no longer fits is skipped, not taken as the end, since a smaller one
            // later in the cycle may still find room. The id moves on only after a cut, so ids
            // stay without gaps.
            for (std::size_t k = 0; k < 200; ++k) {
                auto p = subdivide_block(b, ParcelId{id}, requests[k % requests.size()], 9, true,
                                         footprint_fraction(0.0f), 77);
                if (!p) continue;
                l.parcels.emplace(ParcelId{id++}, *p);
            }
            // With few parcels the overlap check below would prove little.
            ASSERT_GT(l.parcels.size(), 8u);
            parcels += l.parcels.size();
            for (const auto& [pid, p] : l.parcels) {
                EXPECT_TRUE(testing::within_polygon(p.outline, b.polygon)) << end.x << "," << end.y << " " << pid.value;
            }
            const auto pairs = testing::overlapping_parcels(l);
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(pairs.empty()) << end.x << "," << end.y << " side " << int{side} << ": " << pairs.size()
                                       << " pairs, first " << pairs.front().first.value << " " << pairs.front().second.value;
        }
    }
    EXPECT_GT(parcels, 200u);
}

TEST(NewBlock, BuildsTheRectangleAlongTheFrontage) {
    const Block b = block_20x30();
    EXPECT_EQ(b.polygon, ring({{0, 2}, {20, 2}, {20, 32}, {0, 32}}));
    EXPECT_EQ(b.edges[0].kind, BlockEdgeKind::Fronting);
    EXPECT_EQ(b.edges[0].road, RoadId{0});
    // The edges follow the ring, so the last one starts at the back-left corner and runs to the
    // front.
    EXPECT_EQ(b.edges[3].from, P(0, 32));
    EXPECT_EQ(b.edges[3].kind, BlockEdgeKind::Boundary);
    // The anchor is the middle of the frontage segment itself, at y 0, not of the block's front
    // edge at y 2.
    EXPECT_EQ(b.anchor, (TileF{10.0, 0.0}));
    EXPECT_EQ(b.mode, BlockMode::Undecided);
    EXPECT_EQ(b.straightness, 1.0f);

    // The other side of a diagonal road; corners rounded half away from zero.
    const Block d = new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {3, 4}, -1, 5, 5, 10, 0);
    // The direction is (0.6, 0.8). Side 1 would give the normal (-0.8, 0.6), and side -1 turns it
    // around.
    EXPECT_EQ(d.normal, (TileF{0.8, -0.6}));
    // The setback moves the front by 5 * (0.8, -0.6) = (4, -3), so (0, 0) and (3, 4) become (4,
    // -3) and (7, 1). The depth of 10 adds (8, -6) for the back corners.
    EXPECT_EQ(d.polygon, ring({{4, -3}, {7, 1}, {15, -5}, {12, -9}}));
}

TEST(NewBlockDeathTest, ZeroLengthFrontageStops) {
    EXPECT_DEATH(new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {4, 4}, {4, 4}, 1, 2, 10, 10, 0),
                 "block frontage cannot have zero length");
}

TEST(SubdivideBlock, WorkedCourtExample) {
    Block b = block_20x30();
    const Parcel first = cut(b, 1, req(6, 10));
    // Two strips of 10 and a 4-tile lane need 24 of the 30 tiles of depth, and 6 is no more than
    // half of the 16 tiles beside the lane, so courts are possible.
    EXPECT_EQ(b.mode, BlockMode::WithCourts);
    EXPECT_EQ(b.street_depth, 10);
    // The lane is centred in the frontage: (20 - 4) / 2 = 8.
    EXPECT_EQ(b.lane_offset, 8);
    EXPECT_EQ(first.outline, ring({{0, 2}, {6, 2}, {6, 12}, {0, 12}}));
    EXPECT_EQ(first.access_point, P(3, 2));
    EXPECT_EQ(first.access_kind, AccessKind::Street);
    EXPECT_EQ(first.access_id, 0u);

    const Parcel second = cut(b, 2, req(6, 10));
    // Only 2 tiles are left before the lane at 8, too few for a width of 6, so the parcel starts
    // behind the lane at 8 + 4 = 12.
    EXPECT_EQ(second.outline[0], P(12, 2));
    // The lane's own 4 tiles are not counted: 8 on its left, the 2 skipped ones included, and 6 on
    // its right.
    EXPECT_EQ(b.frontage_used, 14);

    const Parcel third = cut(b, 3, req(4, 10));
    ASSERT_EQ(b.court_rows.size(), 1u);
    // Offsets count from the block's front at y 2. The lane starts behind the 10-tile street strip
    // and is 4 wide, so the parcels start at 14, which is y 16.
    EXPECT_EQ(b.court_rows[0], (CourtRow{10, 14, 10, 4, CourtSide::Left}));
    EXPECT_EQ(third.outline, ring({{0, 16}, {4, 16}, {4, 26}, {0, 26}}));
    EXPECT_EQ(third.access_kind, AccessKind::CourtLane);
    EXPECT_EQ(third.access_id, 77u);
    ASSERT_TRUE(b.court.has_value());
    EXPECT_EQ(b.court->court_id, 77u);
    EXPECT_EQ(b.court->parent_road, RoadId{0});
    // The spine runs from the road over the front edge and the middle of the row's lane, y 2 + 10
    // + 2 = 14, to the back of the block.
    EXPECT_EQ(b.court->spine, ring({{10, 0}, {10, 2}, {10, 14}, {10, 32}}));
    ASSERT_EQ(b.court->lanes.size(), 1u);
    EXPECT_EQ(b.court->lanes[0], ring({{10, 14}, {0, 14}}));
    EXPECT_EQ(b.parcels, (std::vector<ParcelId>{ParcelId{1}, ParcelId{2}, ParcelId{3}}));

    // The row fills, then the next row opens on the right, 2 tiles deeper.
    cut(b, 4, req(4, 10));
    // Each side of the lane is 8 tiles long, so two parcels of width 4 fill the row exactly and
    // the fifth needs a new one.
    EXPECT_EQ(b.court_rows.size(), 1u);
    const Parcel fifth = cut(b, 5, req(4, 10));
    ASSERT_EQ(b.court_rows.size(), 2u);
    EXPECT_EQ(b.court_rows[1], (CourtRow{12, 16, 10, 4, CourtSide::Right}));
    // Right-hand parcels start at the lane's far edge, x 12, and at y 2 + 16 = 18.
    EXPECT_EQ(fifth.outline[0], P(12, 18));
    EXPECT_EQ(b.court->spine, ring({{10, 0}, {10, 2}, {10, 14}, {10, 16}, {10, 32}}));
    EXPECT_EQ(b.court->lanes[1], ring({{10, 16}, {20, 16}}));
    // The court was made once; later court ids are not used.
    EXPECT_EQ(b.court->court_id, 77u);
}

struct ModeCase {
    std::uint16_t frontage, depth, f, d;
    BlockMode mode;
};

TEST(SubdivideBlock, FirstRequestDecidesTheMode) {
    // The first case meets the three conditions for courts, and each of the others breaks one of
    // them.
    const ModeCase cases[] = {
        {20, 30, 6, 10, BlockMode::WithCourts},
        {20, 30, 6, 14, BlockMode::StreetOnly},  // 2 * 14 + 4 > 30
        {3, 30, 1, 2, BlockMode::StreetOnly},    // under 4 tiles: no lane
        {20, 30, 9, 10, BlockMode::StreetOnly},  // wider than half of 16
    };
    for (const ModeCase& c : cases) {
        Block b = new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {c.frontage, 0}, 1, 2, c.frontage, c.depth, 0);
        cut(b, 0, req(c.f, c.d));
        EXPECT_EQ(b.mode, c.mode) << c.frontage << "x" << c.depth << " " << c.f << "x" << c.d;
    }
}

TEST(SubdivideBlock, StreetOnlyFillsFromTheLeftThenRefuses) {
    Block b = new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {12, 0}, 1, 2, 12, 30, 0);
    // Two strips of 14 and a lane need 32 of the 30 tiles of depth, so this cut makes the block
    // street-only. Two parcels then use 10 of its 12 tiles of frontage.
    cut(b, 0, req(5, 14));
    const Parcel second = cut(b, 1, req(5, 14));
    EXPECT_EQ(second.outline[0], P(5, 2));
    EXPECT_FALSE(block_has_room(b, 5, 14));
    const Block before = b;
    EXPECT_FALSE(subdivide_block(b, ParcelId{2}, req(5, 14), 0, true, 0.55, 0).has_value());
    // A refused cut must leave no trace, or callers that try several sizes would spoil the block.
    EXPECT_EQ(b, before);
}

TEST(SubdivideBlock, DeeperThanTheStreetStripGoesToACourt) {
    Block b = block_20x30();
    cut(b, 1, req(6, 10));
    // The first cut fixed the street strip at 10, so a depth of 12 cannot stand there although
    // frontage is free. A row starting at 14 ends at 26, within the 30.
    const Parcel deep = cut(b, 2, req(4, 12));
    EXPECT_EQ(deep.access_kind, AccessKind::CourtLane);
    EXPECT_EQ(b.frontage_used, 6);
}

TEST(SubdivideBlock, AxisAlignedFootprintIsTheFractionCentred) {
    Block b = block_20x30();
    const Parcel p = *subdivide_block(b, ParcelId{0}, req(10, 10), 0, true, 0.5, 0);
    // Parcel (0,2)-(10,12), centre (5, 7), half extents 2.5.
    EXPECT_EQ(p.footprint, ring({{3, 5}, {7, 5}, {7, 9}, {3, 9}}));
    EXPECT_EQ(p.entrance, P(5, 5));

    // One tile wide at an integer corner: min above max along that axis.
    Block n = new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {20, 0}, 1, 2, 20, 30, 0);
    // The parcel spans x 0..1 and its footprint 0.225..0.775, so the low side rounds up to 1 and
    // the high side down to 0.
    const Parcel thin = *subdivide_block(n, ParcelId{0}, req(1, 10), 0, true, 0.55, 0);
    EXPECT_EQ(position_to_world_tile(thin.footprint[0]).x, 1);
    EXPECT_EQ(position_to_world_tile(thin.footprint[1]).x, 0);
}

TEST(SubdivideBlock, OrientedFootprintOnADiagonal) {
    // Direction (0.6, 0.8): u = (2, 3) after rounding 4u; the footprint
    // steps along u and its normal and stays inside the parcel.
    Block b = new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {30, 40}, 1, 2, 50, 40, 0);
    const Parcel p = *subdivide_block(b, ParcelId{0}, req(12, 12), 0, false, 0.9, 0);
    ASSERT_EQ(p.footprint.size(), 4u);
    const WorldTile q0 = position_to_world_tile(p.footprint[0]);
    const WorldTile q1 = position_to_world_tile(p.footprint[1]);
    const WorldTile q3 = position_to_world_tile(p.footprint[3]);
    const std::int32_t ex = q1.x - q0.x, ey = q1.y - q0.y;
    // A zero cross product, written without division, shows that the edge is parallel to (2, 3);
    // the zero dot product below shows the right angle.
    EXPECT_EQ(ex * 3, ey * 2);  // along (2, 3)
    EXPECT_EQ((q3.x - q0.x) * 2 + (q3.y - q0.y) * 3, 0);  // across it
    EXPECT_TRUE(polygons_overlap(p.footprint, p.outline));
}

TEST(SubdivideBlock, LowStraightnessBendsLongLanesByOneTile) {
    Block b = new_block(BlockId{11}, DistrictId{0}, RoadId{0}, {0, 0}, {40, 0}, 1, 2, 40, 60, 0);
    // new_block leaves straightness at 1, so it has to be lowered before the cut that opens the
    // court.
    b.straightness = 0.3f;
    cut(b, 0, req(10, 10));
    cut(b, 1, req(10, 10));
    // The first two parcels take x 0..10 and 22..32, which leaves 8 tiles of frontage, too few for
    // a width of 10.
    cut(b, 2, req(10, 10));  // opens the first court row
    ASSERT_TRUE(b.court.has_value());
    for (const auto& lane : b.court->lanes) {
        ASSERT_TRUE(lane.size() == 2 || lane.size() == 3);
        if (lane.size() == 3) {
            const WorldTile a = position_to_world_tile(lane[0]);
            const WorldTile m = position_to_world_tile(lane[1]);
            const WorldTile c = position_to_world_tile(lane[2]);
            EXPECT_LE(std::abs(m.y - (a.y + c.y) / 2), 1);
        }
    }
    // A spine of straight pieces where straightness is 1.
    Block s = new_block(BlockId{11}, DistrictId{0}, RoadId{0}, {0, 0}, {40, 0}, 1, 2, 40, 60, 0);
    for (std::uint32_t i = 0; i < 3; ++i) cut(s, i, req(10, 10));
    // The lane starts at (40 - 4) / 2 = 18, so its middle is at x 20.
    for (const Position& p : s.court->spine) EXPECT_EQ(position_to_world_tile(p).x, 20);
}

TEST(SubdivideBlockDeathTest, PlacementWithoutRoomStops) {
    Block full = new_block(BlockId{0}, DistrictId{0}, RoadId{0}, {0, 0}, {10, 0}, 1, 2, 10, 30, 0);
    // The depth of 14 makes the block street-only, and the width of 10 uses up its whole frontage.
    cut(full, 0, req(10, 14));
    EXPECT_DEATH(cut_parcel(full, ParcelId{1}, req(10, 14), 0, true, 0.55, 0),
                 "a fitting street-front parcel needs a frontage slot");

    Block courts = block_20x30();
    cut(courts, 0, req(6, 10));
    // A depth of 25 exceeds the 10-tile street strip, and a row starting at 14 would end at 39 in
    // a block 30 deep.
    EXPECT_DEATH(cut_parcel(courts, ParcelId{1}, req(8, 25), 0, true, 0.55, 0), "a fitting court needs another branch");

    // A row whose used tiles ran past its length.
    Block broken = block_20x30();
    cut(broken, 0, req(6, 10));
    cut(broken, 1, req(6, 10));
    cut(broken, 2, req(4, 10));
    // The row is 8 tiles long. The request below is 11 deep, too deep for the street strip, so it
    // is the court row that is found broken.
    broken.court_rows[0].used = 9;
    EXPECT_DEATH(cut_parcel(broken, ParcelId{3}, req(0, 11), 0, true, 0.55, 0),
                 "a fitting court row needs a frontage slot");
}

TEST(CanPlaceParcel, DryRunNeverChangesTheBlock) {
    const Block b = block_20x30();
    EXPECT_TRUE(can_place_parcel(true, b, req(6, 10), nullptr, 0.5f));
    EXPECT_FALSE(can_place_parcel(true, b, req(6, 31), nullptr, 0.5f));
    EXPECT_EQ(b, block_20x30());

    // 4 x 4 cells of 16 tiles: layout tile 0 is world tile 32, so world
    // cell (2, 2) holds layout tiles 0..15 on both axes.
    corvale::GeneratedWorld land = testing::layout_world(4, 4, 16);
    const WorldConstraint ok = make_world_constraint(testing::share(land));
    EXPECT_TRUE(can_place_parcel(true, b, req(6, 10), &ok, 0.5f));
    // The first parcel covers x 0..6 and y 2..12, wholly inside this cell, so its footprint must
    // stand in the sea.
    testing::paint_sea(land, 2, 2);
    const WorldConstraint wet = make_world_constraint(testing::share(land));
    EXPECT_FALSE(can_place_parcel(true, b, req(6, 10), &wet, 0.5f));
    EXPECT_EQ(b, block_20x30());
}

TEST(CanPlaceParcel, DryRunTestsTheFootprintTheCutMakes) {
    // Sea in world cell (3, 2): layout tiles x 16..31, y 0..15. Street
    // parcels, court rows and both footprint styles, straight and slanted.
    corvale::GeneratedWorld land = testing::layout_world(4, 4, 16);
    testing::paint_sea(land, 3, 2);
    const WorldConstraint ground = make_world_constraint(testing::share(land));
    struct Case {
        WorldTile start, end;
        std::int8_t side;
        bool axis_aligned;
    };
    // The third case runs from x 30 back to 0 with side -1, which covers the same ground as the
    // first but fills it from the other end. The last runs along y with the block on its +x side.
    const Case cases[] = {{{0, 0}, {30, 0}, 1, true},  {{0, 0}, {30, 0}, 1, false}, {{30, 0}, {0, 0}, -1, true},
                          {{0, 0}, {22, 14}, 1, true}, {{0, 0}, {22, 14}, 1, false}, {{2, 30}, {2, 0}, 1, false}};
    const ParcelRequest sizes[] = {req(6, 10), req(5, 8), req(7, 12), req(4, 6), req(6, 9), req(3, 5), req(8, 7)};
    int allowed = 0, refused = 0;
    for (const Case& c : cases) {
        Block b = new_block(BlockId{3}, DistrictId{1}, RoadId{0}, c.start, c.end, c.side, 2, 30, 30, 5);
        for (std::uint32_t i = 0; i < 24; ++i) {
            const ParcelRequest r = sizes[i % std::size(sizes)];
            // The dry run has to come before the cut, which changes the block. Its density of 0.5
            // matches the fraction passed to the cut, or the two footprints would differ.
            const bool dry = can_place_parcel(c.axis_aligned, b, r, &ground, 0.5f);
            auto parcel = subdivide_block(b, ParcelId{i}, r, 0, c.axis_aligned, footprint_fraction(0.5f), 77);
            if (!parcel) {
                EXPECT_FALSE(dry);
                continue;
            }
            EXPECT_EQ(dry, polygon_allowed_by_world(ground, parcel->footprint)) << i;
            (dry ? allowed : refused) += 1;
        }
    }
    // Both results must turn up several times, or a dry run with a constant answer could pass.
    EXPECT_GT(allowed, 5);
    EXPECT_GT(refused, 5);
}

TEST(CutParcel, ANewBlocksFirstParcelDoesNotDependOnTheBlocksDepth) {
    // Growth skips a depth on a frontage whose first parcel stood on refused ground.
    for (const bool axis_aligned : {true, false}) {
        // The sizes reach both modes: 6 x 10 needs a depth of 24 for courts, so depth 14 is
        // street-only and 24 is not, while 20 x 9 is too wide for courts at any depth.
        for (const ParcelRequest r : {req(6, 10), req(1, 1), req(8, 14), req(20, 9)}) {
            std::optional<std::vector<Position>> first;
            for (const std::uint16_t depth : {std::uint16_t{14}, std::uint16_t{24}, std::uint16_t{31}, std::uint16_t{60}}) {
                Block b = new_block(BlockId{3}, DistrictId{1}, RoadId{0}, {0, 0}, {22, 14}, -1, 2, 20, depth, 5);
                auto parcel = subdivide_block(b, ParcelId{0}, r, 0, axis_aligned, footprint_fraction(0.5f), 77);
                if (!parcel) continue;
                // The first depth with room sets the footprint that the deeper blocks must repeat.
                if (!first) first = parcel->footprint;
                EXPECT_EQ(parcel->footprint, *first) << depth;
            }
            EXPECT_TRUE(first.has_value());
        }
    }
}

TEST(NewBlockFrame, IsTheBlockWithoutItsOutline) {
    // One segment is shorter than the frontage of 20; the other is slanted and about 23.9 tiles
    // long.
    for (const auto& [start, end] : {std::pair{WorldTile{0, 0}, WorldTile{12, 0}}, {WorldTile{3, -4}, WorldTile{-17, 9}}}) {
        Block full = new_block(BlockId{3}, DistrictId{1}, RoadId{2}, start, end, -1, 2, 20, 30, 5);
        // With the polygon and edges emptied, the comparison covers the remaining fields, such as
        // the anchor, origin and normal.
        full.polygon.clear();
        full.edges.clear();
        EXPECT_EQ(new_block_frame(BlockId{3}, DistrictId{1}, RoadId{2}, start, end, -1, 2, 20, 30, 5), full);
    }
}

TEST(RefreshParcelAccess, MovesOntoTheRoadOrCourt) {
    CityLayout layout;
    const RoadId road = testing::lay_road(layout, {0, 0}, {20, 0});
    Block b = new_block(BlockId{0}, DistrictId{0}, road, {0, 0}, {20, 0}, 1, 2, 20, 30, 0);
    Parcel street = cut(b, 0, req(6, 10));
    refresh_parcel_access(layout.road_network, b, street);
    EXPECT_EQ(street.access_point, P(3, 0));  // centroid (3, 7) onto the road
    // The entrance is measured from the access point's new place on the road, so the access point
    // has to be moved first.
    EXPECT_EQ(street.entrance, nearest_point_on_ring(P(3, 0), street.footprint));

    cut(b, 1, req(6, 10));
    Parcel court = cut(b, 2, req(4, 10));
    refresh_parcel_access(layout.road_network, b, court);
    // The parcel's middle is (2, 21): the lane at y 14 is 7 tiles away and the spine at x 10 is 8.
    EXPECT_EQ(court.access_point, P(2, 14));  // onto the row's lane

    // No court, or another court: unchanged. A one-point spine still uses lanes.
    Parcel lost = court;
    lost.access_id = 999;
    const Parcel before = lost;
    refresh_parcel_access(layout.road_network, b, lost);
    EXPECT_EQ(lost, before);
    Block no_court = b;
    no_court.court.reset();
    Parcel again = court;
    refresh_parcel_access(layout.road_network, no_court, again);
    EXPECT_EQ(again, court);
    Block short_spine = b;
    short_spine.court->spine.resize(1);
    Parcel lane_only = court;
    // The point is moved far off first, so that the expected value can only come from a new
    // calculation and not from the earlier refresh.
    lane_only.access_point = P(-50, -50);
    refresh_parcel_access(layout.road_network, short_spine, lane_only);
    EXPECT_EQ(lane_only.access_point, P(2, 14));
}

TEST(SnapBlockAnchor, SnapsOntoTheFrontingRoad) {
    CityLayout layout;
    const RoadId road = testing::lay_road(layout, {0, -1}, {30, -1});
    Block b = new_block(BlockId{0}, DistrictId{0}, road, {0, 0}, {20, 0}, 1, 2, 20, 30, 0);
    snap_block_anchor(layout, b);
    // Only y changes, by the one tile between segment and road; x stays at the frontage's middle,
    // 10, not the road's, 15.
    EXPECT_EQ(b.anchor, (TileF{10.0, -1.0}));
}

}  // namespace
}  // namespace halvane::city_layout
