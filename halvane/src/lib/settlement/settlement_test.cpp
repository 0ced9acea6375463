/*
 * Checks founding and policy derivation against results worked out by hand. The founding tests
 * build a settlement through settlement_new with a default culture and fixed money, then read the
 * road, accounts, death table and cadences from it. The policy tests skip founding: they set
 * culture values on a bare settlement and derive from those. The last test runs the id lookup on
 * short lists, in and out of order.
 */
#include "halvane/src/lib/settlement/settlement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace halvane {
namespace {

using pellmark::AdministrationKind;

// Ids are handed out by create_household; the money test below relies on them running from 0 to n
// - 1.
Population households(int n) {
    Population p;
    for (int i = 0; i < n; ++i) create_household(p);
    return p;
}

// 250 for each household, 1500 for the government, founding day 0. The world width keeps its
// default of 0, so roads are not cut unless a test sets it.
FoundingParameters founding(pellmark::Culture culture = {}) { return FoundingParameters{250, 1500, 0, culture}; }

TEST(SettlementNew, AllZeroCultureAtChunkZero) {
    const Settlement s = settlement_new(SettlementId{0}, 2, 0, 0, 16, Population{}, founding());
    // Founding road: regularity 0, density 0.25 -> L = 51, r = 25, width 2.
    EXPECT_EQ(s.layout.style.regularity, 0.0f);
    // This density is what lengthens the road: 12 * 0.25 adds 3 tiles to the base of 48.
    EXPECT_EQ(s.layout.style.density, 0.25f);
    // The centre tile is 16 / 2 = 8, so the ends are 8 - 25 = -17 and 8 + 25 = 33.
    EXPECT_EQ(s.founding_road_request,
              (city_layout::FoundingRoadRequest{world_position(-17, 8), world_position(33, 8), 2, 0}));
    EXPECT_EQ(s.layout.centre, Position(LocalInChunk{ChunkCoord{0, 0}, 16, 8, 8}));
    EXPECT_EQ(position_to_world_tile(s.layout.centre), (WorldTile{8, 8}));
    const auto& net = s.layout.road_network;
    using city_layout::RoadId;
    using city_layout::RoadNodeId;
    // A new layout holds just the founding road, so each of its two end nodes has degree 1.
    ASSERT_EQ(net.nodes.size(), 2u);
    EXPECT_EQ(net.nodes.at(RoadNodeId{0}).position, world_position(-17, 8));
    EXPECT_EQ(net.nodes.at(RoadNodeId{1}).position, world_position(33, 8));
    ASSERT_EQ(net.roads.size(), 1u);
    EXPECT_EQ(s.layout.founding_road, RoadId{0});
    EXPECT_EQ(net.roads.at(RoadId{0}).width, 2);
    for (const RoadNodeId n : {RoadNodeId{0}, RoadNodeId{1}}) {
        EXPECT_EQ(net.degrees.at(n), 1u);
        EXPECT_TRUE(net.plain_nodes.contains(n));
    }
    EXPECT_TRUE(s.layout.axis_aligned_footprints);
    EXPECT_FALSE(s.layout.grid_flag);
    EXPECT_FALSE(s.layout.founding_frontage_used);
    // The road spans cells -1 and 0 of row 0.
    EXPECT_EQ(s.layout.road_cells.size(), 2u);
    EXPECT_TRUE(s.layout.road_cells.contains({-1, 0}));
    EXPECT_TRUE(s.layout.road_cells.contains({0, 0}));

    const Institutions& i = s.institutions;
    // With every value at 0 only the inverted terms and constants are left: 0.3 * (1 - 0) here,
    // 0.2 * (1 - 0) for redistribution and the flat 0.05 for tax.
    EXPECT_FLOAT_EQ(i.market_freedom, 0.3f);
    EXPECT_FLOAT_EQ(i.redistribution, 0.2f);
    EXPECT_FLOAT_EQ(i.tax_rate, 0.05f);
    // The default administration is not feudal and zeros pass neither threshold rule, so the
    // communal fallback applies.
    EXPECT_EQ(i.tax_base, TaxBase::Production);
    EXPECT_EQ(i.land_access, LandAccess::Communal);
    EXPECT_EQ(i.property, PropertyRegime::Communal);
    EXPECT_EQ(i.labor, LaborRegime::Communal);
    const ColonisationPolicy& c = s.colonisation;
    // 14 years of 365 days, the longest wait for an expansionism of 0 or more.
    EXPECT_EQ(c.venture_interval_days, 5110u);
    EXPECT_EQ(c.colony_spacing_km, 8.0f);
    EXPECT_EQ(c.colonizing_range_km, 40.0f);
    // A base of 10 plus the full 10 that a closed culture gets, as openness is 0.
    EXPECT_EQ(c.claimed_ground_km, 20.0f);
    // The base alone, so the default administration brings no bonus.
    EXPECT_EQ(c.governed_range_km, 30.0f);
    EXPECT_FLOAT_EQ(c.party_share, 0.08f);

    EXPECT_EQ(s.id, SettlementId{0});
    EXPECT_EQ(s.civilisation, 2);
    EXPECT_EQ(s.food_reserve_days, 180);
    EXPECT_EQ(s.economy.next_business_id, 0);
    EXPECT_EQ(s.next_survey_day, 0u);
}

// Half of a chunk size of 1 rounds down to 0, so the centre is the chunk's own tile and the road
// starts at -3 - 25 = -28.
TEST(SettlementNew, CentreOfASmallChunk) {
    const Settlement s = settlement_new(SettlementId{1}, 0, -3, 2, 1, Population{}, founding());
    EXPECT_EQ(s.layout.centre, Position(LocalInChunk{ChunkCoord{-3, 2}, 1, 0, 0}));
    EXPECT_EQ(position_to_world_tile(s.layout.centre), (WorldTile{-3, 2}));
    EXPECT_EQ(s.founding_road_request.start, world_position(-28, 2));
}

// With the world's width known the founding road stops at its edge; the
// same style gives a 50-tile road, 25 tiles either side of the centre.
TEST(SettlementNew, FoundingRoadStopsAtTheWorldsEdge) {
    // The expected west and east are inclusive tile positions.
    struct Case {
        std::uint32_t cells;
        std::uint32_t chunk_size;
        std::int32_t chunk_x;
        std::int32_t west;
        std::int32_t east;
    };
    const Case cases[] = {
        {64, 1, -30, -32, -5},  // tiles -32..31
        {64, 1, 20, -5, 31},
        {64, 1, 0, -25, 25},
        {63, 1, 30, 5, 31},     // tiles -31..31
        {0, 1, -30, -55, -5},   // width unknown: full length
        {64, 16, 31, 479, 511},
        {64, 16, 0, -17, 33},
    };
    // Chunk 31 of size 16 shows the cut on large chunks: the centre is 31 * 16 + 8 = 504, the full
    // road would reach 529, and 64 cells end at tile 511. The west end at 479 is inside and stays.
    for (const Case& c : cases) {
        FoundingParameters f = founding();
        f.world_width_cells = c.cells;
        const Settlement s = settlement_new(SettlementId{1}, 0, c.chunk_x, 2, c.chunk_size, Population{}, f);
        // Every case uses chunk row 2, and the width limits only x, so y is just the centre of
        // that row.
        const std::int32_t y = 2 * static_cast<std::int32_t>(c.chunk_size) + static_cast<std::int32_t>(c.chunk_size / 2);
        EXPECT_EQ(s.founding_road_request.start, world_position(c.west, y)) << c.cells << " " << c.chunk_x;
        EXPECT_EQ(s.founding_road_request.end, world_position(c.east, y)) << c.cells << " " << c.chunk_x;
        const auto& net = s.layout.road_network;
        const auto& road = net.roads.at(s.layout.founding_road);
        // The cut must reach the road actually laid out, not only the stored request, so the nodes
        // are compared too.
        EXPECT_EQ(net.nodes.at(road.start).position, world_position(c.west, y));
        EXPECT_EQ(net.nodes.at(road.end).position, world_position(c.east, y));
    }
}

TEST(SettlementNew, StartingMoneyHouseholdsThenGovernment) {
    // Without households the government's account is the only one opened.
    const Settlement none = settlement_new(SettlementId{4}, 0, 0, 0, 16, Population{}, founding());
    ASSERT_EQ(none.economy.accounts.balances.size(), 1u);
    EXPECT_EQ(none.economy.accounts.balances.at(government_owner(SettlementId{4})), 1500);

    const Settlement three = settlement_new(SettlementId{4}, 0, 0, 0, 16, households(3), founding());
    // Copied into a vector so that the order of the accounts is compared along with the amounts:
    // households by id, then the government.
    std::vector<std::pair<Owner, std::int64_t>> got(three.economy.accounts.balances.begin(),
                                                    three.economy.accounts.balances.end());
    EXPECT_EQ(got, (std::vector<std::pair<Owner, std::int64_t>>{{household_owner(HouseholdId{0}), 250},
                                                                {household_owner(HouseholdId{1}), 250},
                                                                {household_owner(HouseholdId{2}), 250},
                                                                {government_owner(SettlementId{4}), 1500}}));
    // Starting money raises balances without being booked as income.
    EXPECT_TRUE(three.economy.accounts.income.empty());
    // The households are still there after being paid, so the population was handed over whole.
    EXPECT_EQ(three.population.households.size(), 3u);
}

TEST(SettlementNew, DeathTable) {
    const Settlement s = settlement_new(SettlementId{0}, 0, 0, 0, 16, Population{}, founding());
    const auto& t = s.demography.daily_death_probability;
    // Two opposite corners and one inner cell are enough to show swapped rows and columns. The
    // values are compared exactly, so the table's formula must keep its order of operations.
    EXPECT_EQ(t[0][0], 1.0 - std::pow(0.94, 1.0 / 365.0));
    // The harshest cell: a yearly survival of 0.98 * 0.01 = 0.0098, or about 0.0126 chance of
    // death a day.
    EXPECT_EQ(t[12][3], 1.0 - std::pow(0.98 * (1.0 - 0.99), 1.0 / 365.0));
    EXPECT_EQ(t[5][1], 1.0 - std::pow(0.988 * (1.0 - 0.006), 1.0 / 365.0));
}

TEST(SettlementNew, Cadences) {
    const Settlement s = settlement_new(SettlementId{0}, 0, 0, 0, 16, Population{}, founding());
    // A period of 30 is due on its multiples, day 0 included, and not on the days beside them.
    for (std::uint64_t day : {0u, 30u, 60u}) EXPECT_TRUE(is_due(s.taxation_cadence, day)) << day;
    for (std::uint64_t day : {1u, 29u, 31u}) EXPECT_FALSE(is_due(s.taxation_cadence, day)) << day;
    for (const SystemCadence* c : {&s.production_cadence, &s.consumption_cadence, &s.layout_cadence, &s.bank_cadence,
                                   &s.market_cadence, &s.demography.cadence, &s.employment.cadence,
                                   &s.construction.cadence}) {
        // No period at all means due on an ordinary day such as 17.
        EXPECT_FALSE(c->period);
        EXPECT_TRUE(is_due(*c, 17));
    }
    // A period of 0 differs from having none: it is due on day 0 but not on day 1.
    EXPECT_TRUE(is_due(SystemCadence{0}, 0));
    EXPECT_FALSE(is_due(SystemCadence{0}, 1));
}

TEST(SettlementNewDeathTest, ChunkSizeLimits) {
    EXPECT_DEATH(settlement_new(SettlementId{0}, 0, 0, 0, 0, Population{}, founding()),
                 "settlement chunk size must be non-zero");
    // 2147483648 is 2^31, the first size that no longer fits a signed 32-bit integer.
    EXPECT_DEATH(settlement_new(SettlementId{0}, 0, 0, 0, 2147483648u, Population{}, founding()), "chunk size exceeds i32");
}

// The three culture values and the administration that decide the regimes, followed by the four
// regimes expected; the name is printed when a case fails.
struct PolicyCase {
    const char* name;
    float pp, co, ce;
    AdministrationKind admin;
    TaxBase base;
    LandAccess land;
    PropertyRegime property;
    LaborRegime labor;
};

TEST(DerivePolicies, InstitutionRules) {
    // The feudal case also meets both threshold rules, which proves the order of the tests. The
    // cases at 0.55 and 0.45 use the same float literals as the code, so they sit exactly on the
    // limit and must fail the strict comparisons.
    const PolicyCase cases[] = {
        {"feudal beats everything", 0.9f, 0.1f, 0.9f, AdministrationKind::Feudal, TaxBase::Head, LandAccess::LordGranted,
         PropertyRegime::StateOwned, LaborRegime::Corvee},
        {"private", 0.56f, 0.44f, 0.0f, AdministrationKind::Local, TaxBase::Income, LandAccess::Private,
         PropertyRegime::Private, LaborRegime::FreeWage},
        {"pp at 0.55 is not private", 0.55f, 0.44f, 0.0f, AdministrationKind::Local, TaxBase::Production,
         LandAccess::Communal, PropertyRegime::Communal, LaborRegime::Communal},
        {"co at 0.45 is not private", 0.56f, 0.45f, 0.0f, AdministrationKind::Local, TaxBase::Production,
         LandAccess::Communal, PropertyRegime::Communal, LaborRegime::Communal},
        {"centralized state", 0.0f, 0.9f, 0.56f, AdministrationKind::Provincial, TaxBase::Income,
         LandAccess::StateAllocated, PropertyRegime::StateOwned, LaborRegime::FreeWage},
        {"NaN fails the comparisons", std::nanf(""), 0.0f, std::nanf(""), AdministrationKind::Local,
         TaxBase::Production, LandAccess::Communal, PropertyRegime::Communal, LaborRegime::Communal},
    };
    for (const auto& c : cases) {
        // A bare settlement will do, because the derivation reads nothing but the culture.
        Settlement s;
        s.culture.values.private_property = c.pp;
        s.culture.values.collectivism = c.co;
        s.culture.government.centralization = c.ce;
        s.culture.government.administration = c.admin;
        derive_settlement_policies(s);
        EXPECT_EQ(s.institutions.tax_base, c.base) << c.name;
        EXPECT_EQ(s.institutions.land_access, c.land) << c.name;
        EXPECT_EQ(s.institutions.property, c.property) << c.name;
        EXPECT_EQ(s.institutions.labor, c.labor) << c.name;
    }
}

TEST(DerivePolicies, RangesAndBonuses) {
    Settlement s;
    s.culture.government.administration = AdministrationKind::Feudal;
    s.culture.government.centralization = 0.5f;
    s.culture.values.expansionism = 1.0f;
    // The sum is 1.5 + 0.1 + 0.05 = 1.65, well above the cap of 0.9.
    s.culture.values.hierarchy = 10.0f;  // pushes tax past its cap
    derive_settlement_policies(s);
    // The 35 is the base of 30 plus the feudal bonus of 5, 75 km in all.
    EXPECT_EQ(s.colonisation.governed_range_km, 80.0f * 0.5f + 35.0f);
    EXPECT_EQ(s.colonisation.venture_interval_days, 2920u);
    EXPECT_FLOAT_EQ(s.institutions.tax_rate, 0.9f);
    EXPECT_EQ(s.institutions.redistribution, 0.0f);  // 0.2 * (1 - 10) + 0.1 clamps to 0

    // (14 - 60) * 365 is -16790 days, which an unsigned count cannot hold.
    s.culture.values.expansionism = 10.0f;  // negative interval saturates to 0
    s.culture.government.administration = AdministrationKind::Centralized;
    derive_settlement_policies(s);
    EXPECT_EQ(s.colonisation.venture_interval_days, 0u);
    // The 70 is the base of 30 plus the centralized bonus of 40. The second derivation replaces
    // the feudal range instead of adding to it.
    EXPECT_EQ(s.colonisation.governed_range_km, 80.0f * 0.5f + 70.0f);

    s.culture.values.collectivism = std::nanf("");  // NaN clamps to the lower bound
    derive_settlement_policies(s);
    EXPECT_EQ(s.institutions.market_freedom, 0.0f);
}

}  // namespace
}  // namespace halvane

namespace halvane {
namespace {

// Ids that are list positions, and lists built otherwise.
TEST(SettlementPosition, AtItsIdOrFoundByTheScan) {
    struct Case {
        std::vector<std::uint16_t> ids;
        std::uint16_t wanted;
        std::optional<std::size_t> at;
    };
    // In {5, 9} searched for 1, slot 1 exists but holds 9, so the shortcut must refuse it and the
    // scan finds nothing. In {7, 1, 7} the id 7 is past the end, so the scan returns the first
    // match.
    const std::vector<Case> cases{
        {{0, 1, 2, 3}, 2, 2},
        {{0, 1, 2, 3}, 4, std::nullopt},
        {{3, 2, 1, 0}, 0, 3},
        {{5, 9}, 9, 1},
        {{5, 9}, 1, std::nullopt},
        {{}, 0, std::nullopt},
        {{7, 1, 7}, 7, 0},
    };
    for (const Case& c : cases) {
        std::vector<Settlement> list;
        for (const std::uint16_t id : c.ids) {
            Settlement s;
            s.id = SettlementId{id};
            list.push_back(std::move(s));
        }
        EXPECT_EQ(settlement_position(list, SettlementId{c.wanted}), c.at) << c.ids.size() << " " << c.wanted;
    }
}

}  // namespace
}  // namespace halvane
