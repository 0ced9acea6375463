/*
 * Checks how land for a building is chosen, cut and paid for, on small towns founded anew for each
 * test. The allocation tests call allocate_parcel or padded_request and then read the layout's
 * districts, blocks, parcels and id counters. The occupancy tests start from Sale, which ties a
 * parcel to a cleared footprint and its owner, and compare balances and ownership after
 * occupy_parcel. Layout fields are set by hand where a case needs a full block, a given radius or
 * a given jitter.
 */
#include "halvane/src/lib/city_layout/allocation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "halvane/src/lib/city_layout/founding.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"

namespace halvane::city_layout {
namespace {

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

// Every call gives a separate layout centred on (8, 8) with a straight founding road 50 tiles
// long, from x = -17 to x = 33, so a test may change its own freely.
CityLayout town(CityStyle style = {}) {
    return found_city_layout(P(8, 8), style, FoundingRoadRequest{P(-17, 8), P(33, 8), 2, 0});
}

TEST(AllocateParcel, DistrictSlotsAndPlacement) {
    struct Case {
        float zoning;
        pellmark::LandUse use;
        DistrictKind kind;
    };
    // 0.49 and 0.5 lie on either side of the zoning threshold. Below it homes and shops share the
    // mixed-use district, while industry and extraction get districts of their own even at zoning
    // 0.
    for (const Case c : {Case{0.49f, pellmark::LandUse::Residential, DistrictKind::MixedUse},
                         Case{0.49f, pellmark::LandUse::Commercial, DistrictKind::MixedUse},
                         Case{0.5f, pellmark::LandUse::Residential, DistrictKind::Residential},
                         Case{0.0f, pellmark::LandUse::Industrial, DistrictKind::Industrial},
                         Case{0.0f, pellmark::LandUse::Extractive, DistrictKind::Extractive}}) {
        CityStyle s;
        s.zoning = c.zoning;
        s.density = 0.5f;
        CityLayout l = town(s);
        ASSERT_TRUE(allocate_parcel(l, ParcelRequest{6, 8, c.use}, 4, std::nullopt, nullptr));
        ASSERT_TRUE(l.district_by_kind.contains(c.kind)) << c.zoning;
        const District& d = l.districts.at(l.district_by_kind.at(c.kind));
        EXPECT_EQ(d.founded_day, 4u);
        // R = round(zoning x 42 + 28 + 5).
        const double r = std::round(c.zoning * 42.0f + 28.0f + 5.0f);
        // The multiplier 0 leaves the mixed-use district on the centre itself. Homes at zoning
        // 0.5: r = 54, distance 75.6 at 35 degrees, offset (62, 43), position (70, 51). Industry
        // at zoning 0: r = 33, distance 36.3 at 160 degrees, offset (-34, 12), position (-26, 20).
        double mult = 0.0;
        double deg = 0.0;
        if (c.kind == DistrictKind::Residential) mult = 1.4, deg = 35;
        if (c.kind == DistrictKind::Industrial) mult = 1.1, deg = 160;
        if (c.kind == DistrictKind::Extractive) mult = 3.0, deg = -90;
        const double a = deg * std::numbers::pi / 180.0;
        if (c.kind != DistrictKind::Extractive) {  // outlying districts move when they grow
            EXPECT_EQ(d.position, P(8 + static_cast<std::int32_t>(std::round(r * mult * std::cos(a))),
                                    8 + static_cast<std::int32_t>(std::round(r * mult * std::sin(a)))));
        }
        EXPECT_EQ(testing::layout_invariant_faults(l), "");
    }
}

TEST(AllocateParcel, PaddingAndJitter) {
    const ParcelRequest r{10, 12, pellmark::LandUse::Civic};
    // This style must add neither padding nor jitter, so the request comes back unchanged.
    CityLayout exact = town(CityStyle{1.0f, 0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(padded_request(exact, r), r);
    CityLayout loose = town(CityStyle{0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    for (std::uint32_t id = 0; id < 50; ++id) {
        // The jitter follows from the next parcel id alone, so stepping the id by hand samples it
        // without cutting any parcel. Both sides must grow by 2 to 6 tiles: 10 becomes 12 to 16
        // and 12 becomes 14 to 18.
        loose.next_parcel_id = id;
        const ParcelRequest p = padded_request(loose, r);
        EXPECT_GE(p.frontage, 12);
        EXPECT_LE(p.frontage, 16);
        EXPECT_GE(p.depth, 14);
        EXPECT_LE(p.depth, 18);
    }
    // A side already at the 16-bit maximum has to stay there; wrapping round would turn it into a
    // tiny parcel.
    EXPECT_EQ(padded_request(loose, ParcelRequest{65535, 65535, pellmark::LandUse::Civic}).frontage, 65535);
}

TEST(AllocateParcel, ActiveBlockFirstHintAlwaysGrows) {
    CityLayout l = town();
    const ParcelRequest r{4, 6, pellmark::LandUse::Residential};
    auto first = allocate_parcel(l, r, 1, std::nullopt, nullptr);
    ASSERT_TRUE(first);
    const BlockId block = l.parcels.at(*first).block;
    auto second = allocate_parcel(l, r, 1, std::nullopt, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(l.parcels.at(*second).block, block);
    const std::size_t blocks = l.blocks.size();
    // The active block still served the request just before, so the new block counted below is due
    // to the hint and not to a lack of room.
    auto hinted = allocate_parcel(l, r, 1, P(8, 60), nullptr);
    ASSERT_TRUE(hinted);
    EXPECT_NE(l.parcels.at(*hinted).block, block);
    EXPECT_EQ(l.blocks.size(), blocks + 1);
    // Every allocation takes one parcel id and one court id.
    EXPECT_EQ(l.next_court_id, 3u);
    EXPECT_EQ(testing::layout_invariant_faults(l), "");
}

TEST(AllocateParcel, NewestListedBlockWithRoomServesFirst) {
    CityLayout base = town();
    const ParcelRequest r{4, 6, pellmark::LandUse::Residential};
    auto first = allocate_parcel(base, r, 1, std::nullopt, nullptr);
    ASSERT_TRUE(first);
    const BlockId active = base.parcels.at(*first).block;
    const DistrictId district = base.parcels.at(*first).district;
    // A street-only block offers frontage minus frontage_used, so making the two equal leaves 0
    // tiles and refuses any parcel of non-zero frontage.
    auto fill = [](Block& b) {
        b.mode = BlockMode::StreetOnly;
        b.frontage_used = b.frontage;
    };
    fill(base.blocks.at(active));
    // Blocks 10 to 16 in the map, of this district or not; the full ones have no room.
    for (std::uint32_t id = 10; id <= 16; ++id) {
        // The blocks lie 30 tiles apart in y and reach 22 tiles from their front line (setback 2,
        // depth 20), so they do not overlap: block 10 starts at y = -340 and block 16 at y = -520.
        Block b = new_block(BlockId{id}, district, base.founding_road, {0, -40 - 30 * static_cast<std::int32_t>(id)},
                            {30, -40 - 30 * static_cast<std::int32_t>(id)}, 1, 2, 30, 20, 0);
        if (id == 12 || id == 14) fill(b);
        base.blocks[b.id] = b;
    }
    struct Case {
        std::vector<std::uint32_t> listed;  // after the active block
        std::optional<std::uint32_t> chosen;
    };
    // The active block is full in each case, so the choice falls to the ids listed after it, read
    // from the back. In the third case 12 and 14 are full and 10 is met before 15, which shows
    // that the place in the list counts and not the id.
    const Case cases[] = {
        {{10, 13, 14}, 13},      // the newest with room
        {{10, 11, 12, 14}, 11},  // past the full ones
        {{15, 10, 14, 12}, 10},  // listed out of id order
        {{11, 99, 12}, 11},      // an id without a block is passed over
        {{12, 14}, std::nullopt},
    };
    for (const Case& c : cases) {
        CityLayout l = base;
        std::vector<BlockId>& listed = l.districts.at(district).blocks;
        listed = {active};
        for (const std::uint32_t id : c.listed) listed.push_back(BlockId{id});
        const std::size_t blocks = l.blocks.size();
        auto p = allocate_parcel(l, r, 2, std::nullopt, nullptr);
        ASSERT_TRUE(p);
        if (c.chosen) {
            EXPECT_EQ(l.parcels.at(*p).block, BlockId{*c.chosen});
            EXPECT_EQ(l.blocks.size(), blocks);
        } else {
            EXPECT_EQ(l.blocks.size(), blocks + 1);  // a new block grew
        }
    }
}

TEST(AllocateParcel, ZeroSizedRequestsAreRefusedWithoutChange) {
    CityLayout l = town();
    // Comparing with a full copy also shows that a refusal uses up no parcel or court id and
    // leaves no new district behind.
    const CityLayout before = l;
    auto f = allocate_parcel(l, ParcelRequest{0, 6, pellmark::LandUse::Civic}, 1, std::nullopt, nullptr);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().full(), "parcel frontage must be non-zero");
    auto d = allocate_parcel(l, ParcelRequest{6, 0, pellmark::LandUse::Civic}, 1, std::nullopt, nullptr);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().full(), "parcel depth must be non-zero");
    EXPECT_EQ(l, before);
}

// A parcel on cleared land owned by the government, the buyer a household.
struct Sale {
    CityLayout layout = town();
    SettlementEconomy economy;
    ParcelId parcel;
    Owner buyer = household_owner(HouseholdId{3});
    Owner government = government_owner(SettlementId{1});
    Sale() {
        auto p = allocate_parcel(layout, ParcelRequest{6, 8, pellmark::LandUse::Residential}, 1, std::nullopt, nullptr);
        parcel = *p;
        layout.cleared_footprints[0] = ClearedFootprint{layout.parcels.at(parcel).outline, 0, 0};
        economy.footprint_owners[0] = government;
        layout.urban_radius = 0.0;  // half a unit a square tile
        // Opens the government's account, so that the tests can expect exactly 100 plus the
        // payment.
        credit_account(economy.accounts, government, 100, false);
    }
    // What a buyer with enough money pays: the area of the outline as cut, not of the requested 6
    // x 8, times the land factor, rounded to a whole unit.
    std::int64_t price() const {
        const Parcel& p = layout.parcels.at(parcel);
        return static_cast<std::int64_t>(std::round(polygon_area(p.outline) * land_factor(layout, p)));
    }
};

TEST(OccupyParcel, LandFactorRunsFromHalfAtTheCentreToOneHundredthAtTheRadius) {
    Sale s;
    const Parcel& p = s.layout.parcels.at(s.parcel);
    // A radius of 0 has no distance scale to divide by and must give the full centre price.
    s.layout.urban_radius = 0.0;
    EXPECT_EQ(land_factor(s.layout, p), 0.5);
    const auto [cx, cy] = polygon_centroid(p.outline);
    // The centre moves instead of the parcel. The cast drops the centroid's fraction, so the
    // centre can be almost a tile off on each axis, hence the tolerance of 0.01.
    s.layout.centre = world_position(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
    s.layout.urban_radius = 100.0;
    const double at_centre = land_factor(s.layout, p);
    EXPECT_NEAR(at_centre, 0.5, 0.01);
    s.layout.centre = world_position(static_cast<std::int32_t>(cx) + 100, static_cast<std::int32_t>(cy));
    EXPECT_NEAR(land_factor(s.layout, p), 0.01, 1e-4);
    // Five times the radius away the factor stays at 0.01 rather than falling further or turning
    // negative.
    s.layout.centre = world_position(static_cast<std::int32_t>(cx) + 500, static_cast<std::int32_t>(cy));
    EXPECT_DOUBLE_EQ(land_factor(s.layout, p), 0.01);
}

TEST(OccupyParcel, PaymentsAndOwnersByLandAccess) {
    struct Case {
        LandAccess access;
        std::int64_t balance;  // the buyer's, -1 for no account
        bool pays;
        bool owns;
    };
    // Paying and owning are separate: under LordGranted the buyer pays but the government keeps
    // the land, and a private buyer with 20 or with no account pays nothing yet owns it.
    for (const Case c : {Case{LandAccess::Private, 1000, true, true}, Case{LandAccess::LordGranted, 1000, true, false},
                         Case{LandAccess::Communal, 1000, false, false},
                         Case{LandAccess::StateAllocated, 1000, false, false}, Case{LandAccess::Private, 20, false, true},
                         Case{LandAccess::Private, 25, true, true}, Case{LandAccess::Private, -1, false, true}}) {
        Sale s;
        if (c.balance >= 0) credit_account(s.economy.accounts, s.buyer, c.balance, false);
        const std::int64_t price = s.price();
        // Keeps the balance of 25 a case of part payment: only 5 can be spent above the floor of
        // 20, so the price has to be higher than that.
        ASSERT_GT(price, 5);
        occupy_parcel(c.access, SettlementId{1}, s.economy, s.layout, s.buyer, s.parcel);
        const std::int64_t expected = !c.pays ? 0 : std::min(price, c.balance - 20);
        EXPECT_EQ(s.economy.land_sales, expected) << static_cast<int>(c.access) << " " << c.balance;
        EXPECT_EQ(s.economy.accounts.balances.at(s.government), 100 + expected);
        if (c.balance >= 0) {
            // The floor does not top up poorer buyers, hence the smaller of the opening balance
            // and 20.
            EXPECT_GE(s.economy.accounts.balances.at(s.buyer), std::min<std::int64_t>(c.balance, 20));
        }
        EXPECT_EQ(s.economy.parcel_owners.at(s.parcel.value), c.owns ? s.buyer : s.government);
    }
}

TEST(OccupyParcel, TouchingFootprintOrUnknownSellerPaysNothing) {
    Sale s;
    credit_account(s.economy.accounts, s.buyer, 1000, false);
    const Parcel& p = s.layout.parcels.at(s.parcel);
    // A footprint sharing only the parcel's front edge line, beyond it.
    const WorldTile a = position_to_world_tile(p.outline[0]);
    const WorldTile b = position_to_world_tile(p.outline[1]);
    // Corner 3 lies behind corner 0, so comparing their y tells which way the parcel runs; the
    // footprint is then laid 10 tiles the other way.
    const std::int32_t dy = a.y < position_to_world_tile(p.outline[3]).y ? -10 : 10;
    s.layout.cleared_footprints[0].polygon = {p.outline[0], p.outline[1], P(b.x, b.y + dy), P(a.x, a.y + dy)};
    occupy_parcel(LandAccess::Private, SettlementId{1}, s.economy, s.layout, s.buyer, s.parcel);
    EXPECT_EQ(s.economy.land_sales, 0);
    Sale t;
    credit_account(t.economy.accounts, t.buyer, 1000, false);
    // The footprint still covers the parcel but has no recorded owner, so nobody can be paid, and
    // the buyer takes the land all the same.
    t.economy.footprint_owners.clear();
    occupy_parcel(LandAccess::Private, SettlementId{1}, t.economy, t.layout, t.buyer, t.parcel);
    EXPECT_EQ(t.economy.land_sales, 0);
    EXPECT_EQ(t.economy.parcel_owners.at(t.parcel.value), t.buyer);
}

}  // namespace
}  // namespace halvane::city_layout
