/*
 * Checks the snapshot code in two layers: the raster and bounds functions on tiny hand-worked
 * grids, then whole snapshots built from an engine. Most whole-snapshot tests start from one small
 * engine state, add diplomacy, war, colony or trade records, run the builder and compare the
 * finished text lines and markers literally. The engine must be complete before the build, because
 * the snapshot is read afterwards without going back to it. Settlement ids double as positions in
 * the settlement list, so the order in which the fixture adds settlements fixes the ids used
 * throughout. The last two tests cover independence from the thread count and towns grown by
 * running the simulation.
 */
#include "halvane/src/bin/snapshot/snapshot.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/snapshot/lineage_color.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/war_fixture.hpp"
#include "platform/pool.hpp"

namespace halvane::viewer {
namespace {

using testing::Theatre;

// Two settlements of "Aster" (one of them dead), one of "Brin", and one
// whose civilisation id names nobody, on a 64 x 48 land world.
HalvaneEngine fixture_engine() {
    Theatre t;
    t.add_civilisation({});
    t.add_civilisation({});
    t.civilisations[0].name = "Aster";
    t.civilisations[1].name = "Brin";
    // The order matters: this becomes settlement 0, and the next three become 1, 2 and 3. The
    // tests address them by these numbers, both as ids and as indexes into the snapshot.
    t.add_settlement(0, 0, 0, 10);
    t.add_settlement(0, 6, 0, 10);
    t.add_settlement(1, -20, 3, 10);
    t.add_settlement(1, 10, 10, 4);
    // Only civilisations 0 and 1 exist, so 9 exercises the fallback names for a settlement whose
    // owner cannot be looked up.
    t.settlements[3].civilisation = 9;
    t.settlements[1].population.citizens.clear();  // dead: stays in the list
    HalvaneEngine e;
    // The predicate makes each cell land. With 64 x 48 cells the raster stays at one texel per
    // cell, which the texel arithmetic in the territory test relies on.
    e.world = testing::small_world(64, 48, [](std::uint32_t, std::uint32_t) { return true; });
    e.goods = std::make_shared<const GoodSet>(testing::war_goods());
    e.business_kinds = std::make_shared<const BusinessKindSet>(testing::war_kinds());
    e.civilisations = t.civilisations;
    e.settlements = std::move(t.settlements);
    // The timed records added later are placed around day 100: a campaign from 90 to 110 is
    // halfway, and a shipment from 98 to 103 is still under way.
    e.day = 100;
    return e;
}

ViewSnapshot build(const HalvaneEngine& e) {
    // Three bytes per overview pixel. The value 7 is filler that no test reads back.
    auto overview = std::make_shared<const Bytes>(Bytes(64 * 48 * 3, 7));
    return build_view_snapshot(e, 3, 42, e.world, 64, 48, overview);
}

TEST(TerritorySize, OneTexelPerCellUpTo384) {
    // Each pair is world cells, then the expected raster. 1000 x 10 scales by 0.384, so the short
    // side is 3.84 and rounds to 4; 100000 x 1 would round to 0 and is raised to 1, as is the
    // empty world.
    const std::pair<Size2, Size2> cases[] = {
        {{16000, 16000}, {384, 384}}, {{100, 50}, {100, 50}}, {{1000, 10}, {384, 4}},
        {{384, 1}, {384, 1}},         {{0, 0}, {1, 1}},       {{100000, 1}, {384, 1}},
    };
    for (auto [cells, size] : cases) EXPECT_EQ(territory_size(cells), size) << cells.width << "x" << cells.height;
}

TEST(TerritoryOwner, RadiusIsInclusiveAndTheEarliestClaimWinsTies) {
    const Size2 cells{11, 11};  // chunks -5..5
    const Size2 raster{11, 11};
    // Turns a chunk into a row-major texel index; the shift by 5 moves chunks -5..5 onto columns
    // and rows 0..10. It holds only while the raster has one texel per cell.
    auto at = [&](std::int32_t cx, std::int32_t cy) { return static_cast<std::uint32_t>((cy + 5) * 11 + (cx + 5)); };
    // The two claims mirror each other around chunk 0, so (0, 0) is exactly 2 from both, while (1,
    // 0) is 1 from the second and 3 from the first, outside its radius.
    const std::vector<TerritoryClaim> claims{{-2, 0, 2.0f, 4}, {2, 0, 2.0f, 7}};
    EXPECT_EQ(territory_owner_at(at(-4, 0), raster, cells, claims), CivilisationId{4});  // exactly at the radius
    // One chunk further out, at distance 3, the first claim no longer reaches.
    EXPECT_EQ(territory_owner_at(at(-5, 0), raster, cells, claims), std::nullopt);
    EXPECT_EQ(territory_owner_at(at(0, 0), raster, cells, claims), CivilisationId{4});  // tie: earlier claim
    EXPECT_EQ(territory_owner_at(at(1, 0), raster, cells, claims), CivilisationId{7});
    EXPECT_EQ(territory_owner_at(at(0, 0), raster, cells, {}), std::nullopt);
}

TEST(TerritoryOwner, ScaledRasterMapsTexelsToChunks) {
    // 16000 cells on 384 texels: texel 0 stands for chunk -8000.
    const Size2 cells{16000, 16000};
    const Size2 raster = territory_size(cells);
    const std::vector<TerritoryClaim> near_corner{{-8000, -8000, 1.0f, 3}};
    EXPECT_EQ(territory_owner_at(0, raster, cells, near_corner), CivilisationId{3});
    // A texel spans 16000 / 384, about 41.7 chunks, so the next texel stands for a chunk some 41
    // away from the claim, far beyond its radius of 1.
    EXPECT_EQ(territory_owner_at(1, raster, cells, near_corner), std::nullopt);
}

TEST(TerritoryPixels, BordersAndEdgesAreStrong) {
    const Size2 raster{4, 3};
    std::vector<std::optional<CivilisationId>> owners(12, CivilisationId{2});
    // Texel 10 is column 2 of the bottom row. On a 4 x 3 raster only texels 5 and 6 are off the
    // edge, and this hole touches 6 but not 5, giving one interior and one border case.
    owners[10] = std::nullopt;
    const Bytes px = territory_pixels(raster, owners, {});
    const Rgba8 c = lineage_color(2, {});
    auto alpha = [&](std::size_t i) { return px[i * 4 + 3]; };
    EXPECT_EQ(alpha(5), 45);   // interior, all four neighbours its own
    EXPECT_EQ(alpha(6), 210);  // below it lies the unowned texel
    EXPECT_EQ(alpha(0), 210);  // the raster's edge
    // An unowned texel is fully zero, colour as well as alpha.
    EXPECT_EQ(px[10 * 4 + 0], 0);
    EXPECT_EQ(alpha(10), 0);
    EXPECT_EQ(px[5 * 4 + 0], c.r);
    EXPECT_EQ(px[5 * 4 + 1], c.g);
    EXPECT_EQ(px[5 * 4 + 2], c.b);
}

TEST(WorldBounds, IntegerHalvesOnOddSizes) {
    // Odd and even axes differ: 5 cells run from chunk -2 to 2 and give -20..30, while 4 cells run
    // from -2 to 1 and give -20..20. The maximum is the end of the last chunk, not its start.
    const WorldBounds b = world_bounds(Size2{5, 4}, 10);
    EXPECT_EQ(b.min_x, -20.0);  // chunk -2 starts at tile -20
    EXPECT_EQ(b.max_x, 30.0);   // chunk 2 ends at tile 30
    EXPECT_EQ(b.min_y, -20.0);
    EXPECT_EQ(b.max_y, 20.0);
}

TEST(BuildViewSnapshot, SettlementsNamesCapitalsAndRelations) {
    const HalvaneEngine e = fixture_engine();
    const ViewSnapshot s = build(e);
    ASSERT_EQ(s.settlements.size(), 4u);
    EXPECT_EQ(s.settlements[0].name, "Aster");
    EXPECT_EQ(s.settlements[2].name, "Brin");
    // With no civilisation to take a name from, the settlement falls back to its own number.
    EXPECT_EQ(s.settlements[3].name, "settlement 3");
    EXPECT_EQ(s.settlements[1].summary.population, 0u);
    // The dead settlement keeps its view but is no capital.
    EXPECT_EQ(s.capitals, (std::map<CivilisationId, SettlementId>{{0, SettlementId(0)}, {1, SettlementId(2)}, {9, SettlementId(3)}}));

    const auto& rel = s.settlements[0].relations;
    // A settlement has no relation to itself, and the dead one still counts, so entries 0, 1 and 2
    // here are settlements 1, 2 and 3. For another settlement the same positions mean different
    // partners.
    ASSERT_EQ(rel.size(), 3u);
    EXPECT_EQ(rel[0].name, "Settlement #1");
    EXPECT_EQ(rel[0].civilisation_name, "Aster");
    // The fixture stores no relations or treaties, so this and the treaty line below are the
    // defaults between two settlements of one civilisation.
    EXPECT_FLOAT_EQ(rel[0].natural, 0.6f);
    EXPECT_EQ(rel[0].historical, 0.0f);
    EXPECT_EQ(rel[0].treaty_line, "Peace · trade yes · borders yes · defense pact no · NAP no");
    EXPECT_EQ(rel[2].civilisation_name, "Unknown civilization");
    EXPECT_LE(rel[0].distance_pressure, 0.0f);
    EXPECT_GE(rel[0].distance_pressure, -0.35f);

    EXPECT_EQ(s.world_id, 3u);
    EXPECT_EQ(s.seed, 42u);
    EXPECT_EQ(s.day, 100u);
    EXPECT_EQ(s.world_cells, (Size2{64, 48}));
    // The fixture world has 16 tiles along each side of a chunk.
    EXPECT_EQ(s.world_tiles, (Size2{64 * 16, 48 * 16}));
    EXPECT_EQ(s.territory_size, (Size2{64, 48}));
    EXPECT_EQ(s.territory_pixels->size(), 64u * 48u * 4u);
    EXPECT_EQ(s.overview_size, (Size2{64, 48}));
    EXPECT_EQ(s.world.get(), e.world.get());  // shared, not copied
}

TEST(BuildViewSnapshot, TerritoryClaimsAroundLivingSettlements) {
    HalvaneEngine e = fixture_engine();
    const ViewSnapshot s = build(e);
    const auto& px = *s.territory_pixels;
    auto texel = [&](std::int32_t cx, std::int32_t cy) {
        // Row-major byte offset: half the world, 32 columns and 24 rows, shifts chunks to texels,
        // and each texel takes four bytes. Chunk (-32, -24) is therefore texel 0.
        return static_cast<std::size_t>((cy + 24) * 64 + (cx + 32)) * 4;
    };
    const Rgba8 aster = lineage_color(0, {});
    EXPECT_EQ(px[texel(0, 0)], aster.r);
    // The interior alpha also shows that the four neighbouring chunks have the same owner.
    EXPECT_EQ(px[texel(0, 0) + 3], 45);
    // Claims of 300 chunks and more reach the corner, which lies on the edge.
    EXPECT_EQ(px[texel(-32, -24) + 3], 210);
}

TEST(BuildViewSnapshot, NoSettlementsGiveAnEmptyPicture) {
    HalvaneEngine e = fixture_engine();
    e.settlements.clear();
    const ViewSnapshot s = build(e);
    EXPECT_TRUE(s.settlements.empty());
    EXPECT_TRUE(s.route_links.empty());
    EXPECT_TRUE(s.capitals.empty());
    for (auto b : *s.territory_pixels) ASSERT_EQ(b, 0);
}

TEST(BuildViewSnapshot, ReportListLines) {
    HalvaneEngine e = fixture_engine();
    auto& d = e.diplomacy;
    // Attitudes are directed, so each side has its own entry, whereas the treaty below is stored
    // once for the pair.
    d.relations[{0, 1}] = CivRelation{0.5f, -0.25f, 0.0f};
    d.relations[{1, 0}] = CivRelation{0.9f, 0.3f, 0.2f};
    d.treaties[{0, 1}] = TreatyFlags{1, 0, 0, 0, 0};
    // Only one direction is set; the missing one must print as 0.00 rather than drop the line.
    e.warfare.war_exhaustion[{0, 1}] = 0.25f;
    Campaign c;
    c.id = 4;
    c.origin = SettlementId(0);
    c.target = SettlementId(2);
    c.force = 12;
    c.departure_day = 90;
    c.arrival_day = 110;
    c.supply = 0.8f;
    c.equipment = 0.5f;
    // One contingent of strength 2: the campaign line counts contingents, so it says 1.
    c.allies = {AlliedContingent{SettlementId(1), 2}};
    e.warfare.campaigns.push_back(c);
    Expedition x;
    x.id = 2;
    x.origin = SettlementId(2);
    // One household with two settlers in its first list and one in its second; both lists count,
    // giving 3.
    x.households = {SettlerHousehold{{Settler{}, Settler{}}, {Settler{}}}};
    x.target_chunk_x = -5;
    x.target_chunk_y = 7;
    x.motive = ExpeditionMotive::Claim;
    x.charter = ColonyCharter::Crown;
    x.departure_day = 100;
    x.arrival_day = 100;
    x.morale = 0.75f;
    e.colonisation.expeditions.push_back(x);
    ColonyLink link;
    link.colony = SettlementId(3);
    link.metropole = SettlementId(2);
    link.civilisation = 1;
    link.charter = ColonyCharter::Kin;
    link.loyalty = 0.6f;
    link.unrest = 0.1f;
    link.levies_sent_home = 3;
    link.missed_levies = 1;
    e.colonisation.colonies.push_back(link);
    d.pending_actions.push_back(PendingAction{DiplomaticAction{DiplomaticActionTag::SendAid, 0.25f}, SettlementId(0), SettlementId(2)});
    // Settlement 77 does not exist, so the proposal must still be listed, with a placeholder for
    // its target.
    d.proposals[{SettlementId(2), SettlementId(77)}] = DiplomaticAction{DiplomaticActionTag::ProposeTradeAccess};
    e.warfare.occupations.push_back(Occupation{SettlementId(3), 1, 0, 0.125f});
    TributeAgreement tribute;
    tribute.payer = SettlementId(2);
    tribute.receiver = SettlementId(0);
    tribute.amount = -40;
    tribute.goods = 0;
    tribute.goods_quantity = 2.5f;
    tribute.next_due_day = 130;
    tribute.missed = 2;
    e.warfare.tributes.push_back(tribute);
    // Forty-five events against a list of 40: the newest come first, from day 44 down to day 5,
    // and days 0 to 4 fall away.
    for (std::uint64_t day = 0; day < 45; ++day) {
        DiplomaticEvent ev;
        ev.day = day;
        ev.actor_settlement = SettlementId(0);
        ev.target_settlement = SettlementId(2);
        ev.kind.tag = DiplomaticEventTag::Praised;
        d.recent_events.push_back(ev);
    }

    const ViewSnapshot s = build(e);
    // The total is the sum of the three parts, capped at 1: 0.50 - 0.25 gives 0.25, while 0.90 +
    // 0.30 + 0.20 would be 1.40 and shows as 1.00.
    EXPECT_EQ(s.civilization_attitudes,
              (std::vector<std::string>{
                  "Aster -> Brin  natural +0.50  historical -0.25  strategic +0.00  total +0.25",
                  "Brin -> Aster  natural +0.90  historical +0.30  strategic +0.20  total +1.00"}));
    EXPECT_EQ(s.treaties_and_access,
              (std::vector<std::string>{"Aster <-> Brin  War · trade no · borders no · defense pact no · NAP no"}));
    EXPECT_EQ(s.active_wars, (std::vector<std::string>{"Aster vs Brin  war exhaustion 0.25 / 0.00"}));
    EXPECT_EQ(s.campaigns_in_transit,
              (std::vector<std::string>{"#4  Settlement #0 -> Settlement #2  force 12  arrival day 110  supply 80%  equipment 50%  allies 1"}));
    EXPECT_EQ(s.settler_parties,
              (std::vector<std::string>{"#2  from Settlement #2  3 settlers  -> chunk (-5, 7)  claim · crown colony  arrival day 100  morale 75%"}));
    // Brin appears although settlement 3 itself belongs to civilisation 9, so the name does not
    // come from the colony's own owner.
    EXPECT_EQ(s.colonies,
              (std::vector<std::string>{"Settlement #3 under Settlement #2 (Brin)  kin settlement  loyalty 60%  unrest 10%  levied 3  missed 1"}));
    EXPECT_EQ(s.pending_actions,
              (std::vector<std::string>{"Settlement #0 -> Settlement #2  SendAid { magnitude: 0.25 }"}));
    EXPECT_EQ(s.pending_proposals,
              (std::vector<std::string>{"Settlement #2 -> Unknown settlement  ProposeTradeAccess"}));
    // 0.125 is exactly 12.5 percent and prints as 12, not 13.
    EXPECT_EQ(s.occupations,
              (std::vector<std::string>{"Settlement #3 occupied by Brin  assimilation 12%  former owner Aster"}));
    EXPECT_EQ(s.tributes,
              (std::vector<std::string>{"Settlement #2 -> Settlement #0  -40 money + 2.5 goods  next due day 130  missed 2"}));
    ASSERT_EQ(s.recent_events.size(), 40u);
    EXPECT_EQ(s.recent_events.front(), "day 44  Settlement #0 -> Settlement #2  Praised");
    EXPECT_EQ(s.recent_events.back(), "day 5  Settlement #0 -> Settlement #2  Praised");
    EXPECT_EQ(s.war_pairs, (std::vector<std::pair<CivilisationId, CivilisationId>>{{0, 1}}));

    ASSERT_EQ(s.armies.size(), 1u);
    EXPECT_FLOAT_EQ(s.armies[0].progress, 0.5f);  // day 100 of 90..110
    EXPECT_EQ(s.armies[0].force, 12);
    ASSERT_EQ(s.settler_party_markers.size(), 1u);
    EXPECT_EQ(s.settler_party_markers[0].label, "claim · crown colony · 75% morale");
    EXPECT_EQ(s.settler_party_markers[0].settlers, 3u);
    EXPECT_FLOAT_EQ(s.settler_party_markers[0].progress, 0.0f);  // duration counts as 1 day
    EXPECT_EQ(s.settlements[3].colony_line, "kin settlement of Settlement #2 · loyalty 60% · unrest 10% · 3 sent home · 1 levies missed");
    EXPECT_FALSE(s.settlements[0].colony_line.has_value());
    // At war: the relation carries the pair's treaty.
    EXPECT_EQ(s.settlements[0].relations[1].treaty_line, "War · trade no · borders no · defense pact no · NAP no");
    // Relation 1 of settlement 0 is settlement 2, so this is the stored attitude of Aster towards
    // Brin, 0.5, and not the 0.9 of the opposite direction.
    EXPECT_FLOAT_EQ(s.settlements[0].relations[1].natural, 0.5f);
}

TEST(BuildViewSnapshot, TradeLinesAndRoutes) {
    HalvaneEngine e = fixture_engine();
    for (std::uint64_t day = 1; day <= 10; ++day) {
        TradeRecord r;
        // The freight amount equals the day, so a line printed for the wrong delivery shows up at
        // once.
        r.freight = {{0, static_cast<float>(day)}};
        r.delivered_day = day;
        r.provisions = 1.0f;
        r.transport_cost = 2;
        r.seller = SettlementId(2);
        r.buyer = SettlementId(0);
        e.trade.deliveries.push_back(r);
    }
    TradeRoute route;
    route.from = SettlementId(0);
    route.to = SettlementId(2);
    route.travel_days = 3;
    route.volume = 1.5f;
    route.open = true;
    e.trade.routes[route_key(0, 2)] = route;
    // War is set between the civilisations, not on the route, which stays open; the link must
    // still be listed and marked as at war.
    e.diplomacy.treaties[{0, 1}] = TreatyFlags{1, 0, 0, 0, 0};
    Shipment ship;
    ship.freight = {{0, 2.0f}, {1, 0.5f}};
    ship.provisions = 4.0f;
    ship.dispatched_day = 98;
    ship.arrival_day = 103;
    ship.seller = SettlementId(2);
    ship.buyer = SettlementId(0);
    e.trade.shipments[5] = ship;

    const ViewSnapshot s = build(e);
    const auto& imports = s.settlements[0].import_lines;
    // Ten deliveries are cut to the eight newest, latest first, so days 1 and 2 drop out. The
    // seller's export list has the same limit.
    ASSERT_EQ(imports.size(), 8u);
    EXPECT_EQ(imports.front(), "day 10: 10.0 food · 1.0 food · 2 travel cost");
    EXPECT_EQ(imports.back(), "day 3: 3.0 food · 1.0 food · 2 travel cost");
    EXPECT_TRUE(s.settlements[0].export_lines.empty());
    EXPECT_EQ(s.settlements[2].export_lines.size(), 8u);
    ASSERT_EQ(s.route_links.size(), 1u);
    EXPECT_TRUE(s.route_links[0].at_war);
    EXPECT_FLOAT_EQ(s.route_links[0].intensity, 1.5f);
    ASSERT_EQ(s.trade_links.size(), 1u);
    // Freight goods are joined by commas, and the provisions follow as a separate amount of food.
    EXPECT_EQ(s.trade_links[0].label, "2.0 food, 0.5 weapons · 4.0 food");
    EXPECT_EQ(s.trade_links[0].depart_day, 98u);
}

TEST(BuildViewSnapshot, SameBitsOnOneTwoAndEightThreads) {
    const HalvaneEngine e = fixture_engine();
    // The pixels are copied here because the snapshot is a temporary that ends with this
    // statement. The single-thread result is the reference; painting on more threads must not
    // change a byte.
    const Bytes one = *platform::with_threads(1, [&] { return build(e); }).territory_pixels;
    for (int n : {2, 8}) {
        EXPECT_EQ(*platform::with_threads(n, [&] { return build(e); }).territory_pixels, one) << n;
    }
}

TEST(BuildViewSnapshot, FoundedTownsShowTheirPlans) {
    HalvaneEngine e = testing::founded_engine(6, 1);
    step_days(e, 20);
    // The overview is a single pixel of three bytes, since this test looks only at settlements.
    const ViewSnapshot s = build_view_snapshot(e, 1, 1, e.world, 1, 1, std::make_shared<const Bytes>(Bytes(3, 0)));
    ASSERT_EQ(s.settlements.size(), e.settlements.size());
    ASSERT_FALSE(s.settlements.empty());
    for (const auto& v : s.settlements) {
        EXPECT_FALSE(v.roads.empty());
        for (const auto& r : v.roads) EXPECT_GE(r.points.size(), 2u);
        // Each parcel has exactly one frontage line and a four-cornered outline.
        EXPECT_EQ(v.frontage_lines.size(), v.parcels.size());
        for (const auto& p : v.parcels) EXPECT_EQ(p.polygon.size(), 4u);
        EXPECT_EQ(v.relations.size(), s.settlements.size() - 1);
    }
    // The first road of a town starts near its chunk's centre tile.
    const auto& first = s.settlements[0];
    const float cx = (static_cast<float>(first.chunk_x) + 0.5f) * static_cast<float>(s.chunk_size);
    // The tolerance is four chunks, so this catches a wrong origin or unit rather than a small
    // shift of the road.
    EXPECT_NEAR(first.roads[0].points[0].x, cx, 4.0f * static_cast<float>(s.chunk_size));
    EXPECT_EQ(s.day, 20u);
}

}  // namespace
}  // namespace halvane::viewer
