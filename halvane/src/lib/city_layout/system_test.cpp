/*
 * Tests the daily placement step and the road widths it relies on. A small town fixture queues
 * businesses, runs single days and exposes the economy and layout for checks on waiting, site
 * choice, compensation and rebuilding. The width tests work on hand-laid road plans and mostly
 * compare two counts: one updated from what was kept before, and one worked out afresh on a copy.
 * The copy has to be taken before the original is updated, so that both start from the same plan.
 */
#include "halvane/src/lib/city_layout/system.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "halvane/src/lib/city_layout/founding.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

using testing::lay_road;

Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

pellmark::BusinessKindDef kind(std::string id, pellmark::LandUse use, bool natural = false, bool satellite = false) {
    pellmark::BusinessKindDef k;
    k.id = id;
    k.name = id;
    k.site = pellmark::SiteRequirements{use, 6, 8};
    k.construction_cost_money = 100;
    k.construction_labor = 50.0f;
    // With these costs, the 40 % owed for a rebuild is 40 money, 20 labour and 4 wood. The second
    // good is missing from the town's goods set, so it must drop out of the debt.
    k.construction_cost_goods = {{"wood", 10.0f}, {"unknown", 3.0f}};
    if (natural) k.environment.land = true;
    k.environment.satellite = satellite;
    return k;
}

// Kinds: 0 house, 1 mine (needs a natural site), 2 farm (natural site, satellite).
struct Town {
    // The order here fixes the numbers the tests pass to add() and use as survey keys: a business
    // stores its kind as a position in this set.
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds = testing::kinds_of(
        {kind("house", pellmark::LandUse::Residential), kind("mine", pellmark::LandUse::Extractive, true),
         kind("farm", pellmark::LandUse::Agricultural, true, true)});
    pellmark::DefinitionSet<pellmark::GoodDef> goods;
    pellmark::Culture culture;
    Institutions institutions;
    SettlementEconomy economy;
    CityLayout layout;
    corvale::GeneratedWorld world = testing::layout_world(8, 8, 16);
    SiteSurvey survey;
    SettlementId id{1};

    Town() {
        pellmark::GoodDef wood;
        wood.id = "wood";
        (void)goods.insert(wood);
        layout = found_city_layout(P(8, 8), CityStyle{}, FoundingRoadRequest{P(-17, 8), P(33, 8), 2, 0});
        // The government needs money of its own, since it pays the compensation for cleared
        // parcels.
        credit_account(economy.accounts, government_owner(id), 1000, false);
    }
    PlacementContext context() { return PlacementContext{culture, institutions, *kinds, goods, economy, id, layout}; }
    BusinessId add(std::uint64_t k, bool queue = true) {
        const BusinessId b{economy.next_business_id++};
        Business business;
        business.id = b;
        business.kind = k;
        // Each business is its own owner with its own account, so a test can follow what one
        // business pays and receives.
        business.owner = business_owner(b);
        economy.businesses[b] = business;
        credit_account(economy.accounts, business_owner(b), 500, false);
        if (queue) economy.site_queue.push_back(b);
        return b;
    }
    // The messages of the failed placements.
    std::vector<std::string> place(std::uint64_t day = 5) {
        // Goes through the overload that builds a constraint for the call. The first-failure mark
        // is dropped here, so tests that need it call the placement step directly.
        std::vector<std::string> out;
        for (const PlacementFailure& f : place_settlement_buildings(day, context(), world, survey)) {
            out.push_back(f.error.full());
        }
        return out;
    }
};

// With an empty queue and nothing displaced, a day may touch the layout's style, loads and widths
// but must leave the economy as it was.
TEST(PlaceSettlementBuildings, NothingQueuedChangesOnlyStyleWidthsAndLoad) {
    Town t;
    t.culture.values.hierarchy = 1.0f;
    t.culture.values.monumentalism = 1.0f;
    CityLayout expected = t.layout;
    const SettlementEconomy economy = t.economy;
    ASSERT_EQ(t.place(), std::vector<std::string>{});
    expected.style = city_style_from_culture(t.culture.values, 0.0f);
    expected.road_load = {{expected.founding_road, 0}};
    // The width is copied from the result, so this test does not check its value; the width tests
    // below do.
    expected.road_network.roads.at(expected.founding_road).width = t.layout.road_network.roads.at(expected.founding_road).width;
    // The new style is a change of the plan.
    EXPECT_GT(t.layout.revision.value, expected.revision.value);
    // This can hold beside the check above because layout equality does not count the revision.
    EXPECT_EQ(t.layout, expected);
    EXPECT_EQ(t.economy, economy);
}

// Parcels sit on the far road of a chain, and each road between them and the founding road must
// carry them too. Roads off that chain stay at the plain width.
TEST(UpdateRoadWidths, LoadAccumulatesTowardsTheFoundingRoad) {
    struct Case {
        CityStyle style;
        std::uint16_t busy;
        std::uint16_t quiet;
    };
    // The quiet widths match road_width and the busy ones road_clearance: 2 and 3 for the zero
    // style, and 3 + 2 = 5 and 3 + 6 + 2 = 11 with regularity, monumentality and road_hierarchy at
    // 1.
    for (const Case c : {Case{CityStyle{}, 3, 2}, Case{CityStyle{1.0f, 0.0f, 0.0f, 1.0f, 1.0f}, 11, 5}}) {
        CityLayout l = found_city_layout(P(0, 0), c.style, FoundingRoadRequest{P(-20, 0), P(20, 0), 2, 0});
        const RoadId r1 = lay_road(l, {20, 0}, {20, 60});
        const RoadId r2 = lay_road(l, {20, 60}, {80, 60});
        const RoadId quiet = lay_road(l, {-20, 0}, {-20, -50});
        const RoadId lane = lay_road(l, {80, 60}, {80, 90});
        // A road of the second series stays out of the count: it must get no load entry and keep
        // the odd width of 7 set here.
        l.road_network.roads.at(lane).second_series = true;
        l.road_network.roads.at(lane).width = 7;
        for (std::uint32_t i = 0; i < 5; ++i) {
            Parcel p;
            p.access_kind = AccessKind::Street;
            p.access_id = r2.value;
            l.parcels[ParcelId{i}] = p;
        }
        // A court parcel loads the road its court hangs off; an unknown court loads nothing.
        Block b;
        b.court = Court{};
        // The parcel finds its road through this id: access id 4 leads to the court and from there
        // to r2. That adds one to the five street parcels, hence the load of 6 below.
        b.court->court_id = 4;
        b.court->parent_road = r2;
        l.blocks[BlockId{0}] = b;
        Parcel cp;
        cp.access_kind = AccessKind::CourtLane;
        cp.access_id = 4;
        l.parcels[ParcelId{10}] = cp;
        // No block has a court with this id, so the second court parcel must not raise any load to
        // 7.
        cp.access_id = 99;
        l.parcels[ParcelId{11}] = cp;
        update_road_widths(l);
        for (const RoadId busy : {l.founding_road, r1, r2}) {
            EXPECT_EQ(l.road_load.at(busy), 6u);
            EXPECT_EQ(l.road_network.roads.at(busy).width, c.busy);
        }
        EXPECT_EQ(l.road_load.at(quiet), 0u);
        EXPECT_EQ(l.road_network.roads.at(quiet).width, c.quiet);
        EXPECT_FALSE(l.road_load.contains(lane));
        EXPECT_EQ(l.road_network.roads.at(lane).width, 7);
    }
}

TEST(RoadWidths, EachRoadCarriesTheParcelsOfEveryRoadBelowItInTheTree) {
    // Roads fan out from the founding road's start; a closing road makes a
    // loop whose far side the walk reaches first by the closing road.
    struct Case {
        bool closed;
        std::vector<std::uint32_t> loads;  // founding, a, b, c, d, e, then the closing road
    };
    // Open, road a carries its own 1, b's 2 and the 7 of c and d, which makes 10, and the founding
    // road passes on the same 10. Closed, b's far end is reached by the closing road and its near
    // end by a, so b keeps its 2 without passing them up: a falls to 8 and the closing road
    // carries 0.
    for (const Case& c : {Case{false, {10, 10, 2, 7, 4, 5}}, Case{true, {8, 8, 2, 7, 4, 5, 0}}}) {
        SCOPED_TRACE(c.closed ? "closed" : "open");
        CityLayout l = found_city_layout(P(0, 0), CityStyle{}, FoundingRoadRequest{P(-20, 0), P(20, 0), 2, 0});
        std::vector<RoadId> roads{l.founding_road};
        roads.push_back(lay_road(l, {20, 0}, {20, 40}));
        roads.push_back(lay_road(l, {20, 40}, {0, 40}));
        roads.push_back(lay_road(l, {20, 40}, {40, 40}));
        roads.push_back(lay_road(l, {40, 40}, {40, 80}));
        roads.push_back(lay_road(l, {-20, 0}, {-20, -30}));
        if (c.closed) roads.push_back(lay_road(l, {0, 40}, {-20, 0}));
        // Parcels lying directly on each road, in the order of the roads above. The differing
        // counts let a wrong sum be traced to the road that was missed or counted twice.
        const std::uint32_t own[] = {0, 1, 2, 3, 4, 5, 0};
        std::uint32_t next = 0;
        for (std::size_t r = 0; r < roads.size(); ++r) {
            for (std::uint32_t i = 0; i < own[r]; ++i) {
                Parcel p;
                p.access_kind = AccessKind::Street;
                p.access_id = roads[r].value;
                l.parcels[ParcelId{next++}] = p;
            }
        }
        update_road_widths(l);
        std::vector<std::uint32_t> loads;
        for (const RoadId r : roads) loads.push_back(l.road_load.at(r));
        EXPECT_EQ(loads, c.loads);
    }
}

// The widths kept from day to day move only along the roads whose parcels
// changed; a copy of the plan starts with nothing kept and counts afresh.
TEST(RoadWidths, TheCountKeptFromTheDayBeforeMatchesAFreshCount) {
    // Grows a town for 40 days, with one house a day and a second one each seventh day, 45 in all.
    // The plan changes through real placements here, not by hand.
    Town t;
    bool split = false;
    for (std::uint64_t day = 1; day <= 40; ++day) {
        t.add(0);
        if (day % 7 == 0) t.add(0);
        // A split takes an id from this counter, so a changed value after the day's placement
        // shows that a road was cut.
        const std::uint32_t splits = t.layout.road_network.next_split_road_id;
        (void)t.place(day);
        split = split || t.layout.road_network.next_split_road_id != splits;
        // The copy is made after the day's changes and before the second update, so both counts
        // describe the same plan.
        CityLayout fresh = t.layout;
        update_road_widths(fresh);
        update_road_widths(t.layout);
        ASSERT_EQ(t.layout.road_load, fresh.road_load) << "day " << day;
        for (const auto& [id, road] : fresh.road_network.roads) {
            ASSERT_EQ(t.layout.road_network.roads.at(id).width, road.width) << "day " << day << " road " << id.value;
        }
    }
    // These last checks guard the test itself: should the growth rules change so that courts or
    // splits no longer occur, the comparison above would pass without covering them.
    EXPECT_GT(t.layout.parcels.size(), 20u);
    EXPECT_TRUE(std::any_of(t.layout.parcels.begin(), t.layout.parcels.end(),
                            [](const auto& p) { return p.second.access_kind == AccessKind::CourtLane; }))
        << "no court parcel: their count goes untested";
    EXPECT_TRUE(split) << "no road was split: the fresh count after a split goes untested";
}

// The road graph kept from the day before follows each kind of change to
// the network, and a second change after it: its loads and widths equal
// those counted afresh on a copy, which keeps no graph.
TEST(RoadWidths, TheKeptGraphFollowsEveryKindOfChange) {
    auto street_parcels = [](CityLayout& l, RoadId road, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            Parcel p;
            p.access_kind = AccessKind::Street;
            p.access_id = road.value;
            l.parcels[ParcelId{l.next_parcel_id++}] = p;
        }
        // Parcels are written straight into the map, which tells the layout nothing. Without the
        // new revision, the next update would keep the old loads.
        ++l.revision.value;
    };
    // Unregisters the road while it is still in the network, then removes it. A failed assertion
    // in here leaves only this lambda, not the whole test.
    auto drop = [](CityLayout& l, RoadId road) {
        unregister_road(l, road);
        ASSERT_TRUE(remove_road(l.road_network, road));
    };
    struct Case {
        const char* name;
        std::function<void(CityLayout&)> change;
    };
    // The changes name roads by fixed ids: 1 runs from the founding road's end, 2 continues from
    // it, and 3 is the dead end on the other side. The setup in the loop below must keep that
    // order.
    const std::vector<Case> cases{
        {"a road from a dead end", [&](CityLayout& l) { street_parcels(l, lay_road(l, {80, 60}, {80, 120}), 4); }},
        {"a road closing a loop", [&](CityLayout& l) { lay_road(l, {-20, -50}, {80, 60}); }},
        {"a road cut", [&](CityLayout& l) { (void)split_road(l, SegmentAttachment{RoadId{1}, 0}, 50, 60, 3); }},
        {"the founding road cut",
         [&](CityLayout& l) { (void)split_road(l, SegmentAttachment{l.founding_road, 0}, 5, 0, 3); }},
        {"a dead end removed", [&](CityLayout& l) { drop(l, RoadId{3}); }},
        {"a road added and removed", [&](CityLayout& l) { drop(l, lay_road(l, {80, 60}, {140, 60})); }},
        {"a court lane added and removed",
         [&](CityLayout& l) {
             // Two lanes leave the same node and only the first is removed, so the kept graph has
             // to lose one link at that node without losing the other.
             RoadNetwork& net = l.road_network;
             const RoadNodeId a = road_node_at(net, P(80, 60), 3);
             const RoadNodeId b = second_series_node_at(net, P(80, 70), 3);
             const RoadId lane = add_road(net, a, b, 2, {}, 3, true);
             register_road(l, lane);
             const RoadId other = add_road(net, a, second_series_node_at(net, P(90, 70), 3), 2, {}, 3, true);
             register_road(l, other);
             drop(l, lane);
         }},
        {"a copy of the plan", [&](CityLayout& l) {
             // Assigning the copy back leaves a plan with nothing kept, and the road added right
             // after it must still be counted correctly.
             const CityLayout copy = l;
             l = copy;
             street_parcels(l, lay_road(l, {80, 60}, {80, 120}), 2);
         }},
    };
    for (const Case& c : cases) {
        CityLayout l = found_city_layout(P(0, 0), CityStyle{1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
                                         FoundingRoadRequest{P(-20, 0), P(20, 0), 2, 0});
        lay_road(l, {20, 0}, {20, 60});
        const RoadId r2 = lay_road(l, {20, 60}, {80, 60});
        const RoadId r3 = lay_road(l, {-20, 0}, {-20, -50});
        // The changes above rely on these ids, so a different numbering fails here and not as a
        // puzzling difference in loads.
        ASSERT_EQ(r2, RoadId{2});
        ASSERT_EQ(r3, RoadId{3});
        street_parcels(l, r2, 5);
        street_parcels(l, r3, 3);
        // Builds the graph that the change then has to follow. Without this first update, both
        // sides would count afresh and the comparison would prove nothing.
        update_road_widths(l);
        // The first round makes the change under test. The second hangs a road with nine parcels
        // from an inner node, which shows whether the graph left by the first round is a sound
        // base for further updates.
        for (int round = 0; round < 2; ++round) {
            if (round == 0) c.change(l);
            if (round == 1) street_parcels(l, lay_road(l, {20, 60}, {20, 130}), 9);
            CityLayout fresh = l;
            update_road_widths(fresh);
            update_road_widths(l);
            ASSERT_EQ(l.road_load, fresh.road_load) << c.name << ", round " << round;
            // The loop below looks up only the roads of the copy, so equal sizes are needed to
            // rule out extra roads in the kept plan.
            ASSERT_EQ(l.road_network.roads.size(), fresh.road_network.roads.size());
            for (const auto& [id, road] : fresh.road_network.roads) {
                ASSERT_EQ(l.road_network.roads.at(id).width, road.width)
                    << c.name << ", round " << round << ", road " << id.value;
            }
        }
        // Widths differ from road to road here, so a graph that lost a road
        // or a link would show.
        std::set<std::uint16_t> widths;
        for (const auto& [id, road] : l.road_network.roads) widths.insert(road.width);
        EXPECT_GT(widths.size(), 2u) << c.name;
    }
}

// The kept widths stand while the plan's revision does, and follow a change
// once it moves, also one that leaves every count and id counter of the
// plan as it was: parcels reached from another road.
TEST(RoadWidths, FollowTheRevisionNotTheCounts) {
    CityLayout l = found_city_layout(P(0, 0), CityStyle{1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
                                     FoundingRoadRequest{P(-20, 0), P(20, 0), 2, 0});
    const RoadId east = lay_road(l, {20, 0}, {20, 60});
    const RoadId west = lay_road(l, {-20, 0}, {-20, -50});
    // Six parcels on the east road first; later the same six are moved to the west road, so
    // neither the number of parcels nor the next parcel id differs between the two states.
    for (std::uint32_t i = 0; i < 6; ++i) {
        Parcel p;
        p.access_id = east.value;
        l.parcels[ParcelId{l.next_parcel_id++}] = p;
    }
    update_road_widths(l);
    ASSERT_EQ(l.road_load.at(east), 6u);
    const std::uint16_t busy = l.road_network.roads.at(east).width;
    // The parcels are moved without a new revision, so the update on the next line must leave the
    // old loads in place even though they no longer fit.
    for (auto& [id, p] : l.parcels) p.access_id = west.value;
    update_road_widths(l);
    EXPECT_EQ(l.road_load.at(east), 6u) << "nothing is worked out again while the revision stands";
    ++l.revision.value;
    update_road_widths(l);
    EXPECT_EQ(l.road_load.at(east), 0u);
    EXPECT_EQ(l.road_load.at(west), 6u);
    // The two roads have swapped roles: the west one takes over exactly the width the east one
    // had, and the east one becomes narrower.
    EXPECT_LT(l.road_network.roads.at(east).width, busy);
    EXPECT_EQ(l.road_network.roads.at(west).width, busy);
    CityLayout fresh = l;
    update_road_widths(fresh);
    EXPECT_EQ(fresh, l);
}

// While the plain roads stand, or new ones only hang new nodes below one
// node, the loads of the day before take only the new parcels and roads,
// passed up the walk: after each change they equal those of a copy counted
// afresh, and so do the widths, also when the busiest road changes the
// scale of every width. New roads that close a loop take the full walk.
TEST(RoadWidths, ParcelsAndHangingRoadsPassUpAsAFreshCountWould) {
    // Adds parcels and moves the revision, which makes the next update look at the plan again.
    auto street = [](CityLayout& l, RoadId road, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            Parcel p;
            p.access_kind = AccessKind::Street;
            p.access_id = road.value;
            l.parcels[ParcelId{l.next_parcel_id++}] = p;
        }
        ++l.revision.value;
    };
    // Founding road (-20,0)-(20,0); a: (20,0)-(20,60); b: (20,60)-(80,60) and
    // c: (80,60)-(80,120) below it; d: (-20,0)-(-20,-50); e closes a loop
    // from d's end to b's, so that one road of the loop is not walked along.
    struct Case {
        const char* name;
        std::function<void(CityLayout&, const std::vector<RoadId>&)> change;
    };
    // In these changes r[0] is the founding road and r[1] to r[5] are a to e from the drawing
    // above. The early cases add parcels, courts or lanes; the later ones add plain roads, first
    // hanging ones and then ones that close a loop or join up a loose part.
    const std::vector<Case> cases{
        {"parcels at the bottom of the tree", [&](CityLayout& l, const auto& r) { street(l, r[3], 2); }},
        {"parcels on the founding road", [&](CityLayout& l, const auto& r) { street(l, r[0], 3); }},
        {"parcels on both sides of the loop",
         [&](CityLayout& l, const auto& r) {
             street(l, r[5], 2);
             street(l, r[2], 1);
         }},
        {"enough parcels to make another road the busiest",
         [&](CityLayout& l, const auto& r) { street(l, r[4], 40); }},
        {"a court parcel, counted on its court's road",
         [&](CityLayout& l, const auto& r) {
             Block b;
             b.id = BlockId{take_id(l.next_block_id)};
             b.road = r[3];
             // The court's id 77 is what the parcel below names as its access, and its parent road
             // is c. The new parcel must therefore count on c and on the roads that c passes its
             // load to.
             b.court = Court{{P(80, 100), P(90, 100)}, {}, 77, r[3], 4};
             l.blocks[b.id] = b;
             Parcel p;
             p.access_kind = AccessKind::CourtLane;
             p.access_id = 77;
             p.block = b.id;
             l.parcels[ParcelId{l.next_parcel_id++}] = p;
             ++l.revision.value;
         }},
        {"a court lane and parcels beside it",
         [&](CityLayout& l, const auto& r) {
             RoadNetwork& net = l.road_network;
             const RoadNodeId a = road_node_at(net, P(80, 60), 3);
             const RoadId lane = add_road(net, a, second_series_node_at(net, P(80, 70), 3), 2, {}, 3, true);
             register_road(l, lane);
             // The lane itself takes no load, so the four parcels on b are the only change to the
             // counts, although the network has grown as well.
             street(l, r[2], 4);
         }},
        {"a new style", [&](CityLayout& l, const auto& r) {
             // The loads hardly move here but the widths depend on the style, so they have to be
             // worked out again for roads that gained no parcel too.
             l.style = CityStyle{0.2f, 0.5f, 0.7f, 1.0f, 0.4f};
             ++l.revision.value;
             street(l, r[1], 1);
         }},
        {"nothing", [&](CityLayout&, const auto&) {}},
        {"a dead end hung below a road's end, with parcels",
         [&](CityLayout& l, const auto&) { street(l, lay_road(l, {80, 120}, {140, 120}), 3); }},
        {"a fork of new roads below an inner node",
         [&](CityLayout& l, const auto&) {
             // The stem carries its own parcel and those of both branches, 1 + 2 + 1 = 4, and
             // passes all four on to the node it hangs from.
             const RoadId stem = lay_road(l, {20, 60}, {20, 100});
             street(l, lay_road(l, {20, 100}, {0, 130}), 2);
             street(l, lay_road(l, {20, 100}, {40, 130}), 1);
             street(l, stem, 1);
         }},
        {"a chain of new roads, the parcels on its far end",
         [&](CityLayout& l, const auto&) {
             // The first two roads have no parcels of their own, so each must show the 5 that come
             // up from the far end of the chain.
             lay_road(l, {-20, -50}, {-60, -50});
             lay_road(l, {-60, -50}, {-60, -90});
             street(l, lay_road(l, {-60, -90}, {-100, -90}), 5);
         }},
        {"a new road between two old nodes",
         [&](CityLayout& l, const auto&) { street(l, lay_road(l, {20, 0}, {80, 120}), 2); }},
        {"new roads that come back to another old node",
         [&](CityLayout& l, const auto&) {
             // The first road looks like a dead end until the second leads its far node back to
             // the old plan. The two must be judged together, not one by one.
             lay_road(l, {80, 120}, {30, 140});
             street(l, lay_road(l, {30, 140}, {20, 60}), 2);
         }},
        {"two new roads from one old node to one new node",
         [&](CityLayout& l, const auto&) {
             // A pair of roads between the same two nodes is the smallest loop; one leads to the
             // new node and the other must not pass its load through it a second time.
             lay_road(l, {80, 120}, {120, 140});
             street(l, lay_road(l, {120, 140}, {80, 120}), 1);
         }},
        {"new roads off the walk, then joined to it",
         [&](CityLayout& l, const auto& r) {
             lay_road(l, {200, 200}, {240, 200});
             street(l, r[3], 1);
             // This update sees a road that is not connected to the rest. Only then is the link
             // laid, so the kept count has to take in a part of the network it already knew but
             // could not reach.
             update_road_widths(l);
             lay_road(l, {80, 120}, {200, 200});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CityLayout l = found_city_layout(P(0, 0), CityStyle{1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
                                         FoundingRoadRequest{P(-20, 0), P(20, 0), 2, 0});
        // A braced list is evaluated from left to right, so the roads are laid, and get their ids,
        // in the order written.
        const std::vector<RoadId> roads{l.founding_road,         lay_road(l, {20, 0}, {20, 60}),
                                        lay_road(l, {20, 60}, {80, 60}), lay_road(l, {80, 60}, {80, 120}),
                                        lay_road(l, {-20, 0}, {-20, -50}), lay_road(l, {-20, -50}, {80, 60})};
        street(l, roads[2], 5);
        street(l, roads[3], 3);
        street(l, roads[4], 6);
        update_road_widths(l);
        // The three rounds are the change itself, one more parcel on c, and a repeat with no
        // change at all, which must leave loads and widths standing.
        for (int round = 0; round < 3; ++round) {
            if (round == 0) c.change(l, roads);
            if (round == 1) street(l, roads[3], 1);
            CityLayout fresh = l;
            update_road_widths(fresh);
            update_road_widths(l);
            ASSERT_EQ(l.road_load, fresh.road_load) << "round " << round;
            for (const auto& [id, road] : fresh.road_network.roads) {
                ASSERT_EQ(l.road_network.roads.at(id).width, road.width) << "round " << round << ", road " << id.value;
            }
        }
    }
}

TEST(PlaceSettlementBuildings, QueuedBusinessesGetParcelsOnceAndOwners) {
    Town t;
    // Under private land access the parcel goes to the business that takes it, which the owner
    // check below relies on.
    t.institutions.land_access = LandAccess::Private;
    const BusinessId a = t.add(0);
    // The second entry must be skipped. Placed again, the business would hit the fatal stop for
    // taking a second parcel.
    t.economy.site_queue.push_back(a);  // twice
    const BusinessId b = t.add(0);
    ASSERT_EQ(t.place(), std::vector<std::string>{});
    EXPECT_TRUE(t.economy.site_queue.empty());
    ASSERT_TRUE(t.economy.businesses.at(a).parcel);
    ASSERT_TRUE(t.economy.businesses.at(b).parcel);
    EXPECT_NE(*t.economy.businesses.at(a).parcel, *t.economy.businesses.at(b).parcel);
    EXPECT_EQ(t.layout.parcels.size(), 2u);
    EXPECT_EQ(t.economy.parcel_owners.at(*t.economy.businesses.at(a).parcel), business_owner(a));
    EXPECT_EQ(testing::layout_invariant_faults(t.layout), "");
}

TEST(PlaceSettlementBuildings, NaturalSitesSharedWhenAllAreTaken) {
    Town t;
    // Two cells for three mines: the first two take them in list order, and the third finds both
    // occupied and falls back to the first cell of the list.
    t.survey[1] = {{0, 0}, {1, 0}};
    const BusinessId a = t.add(1);
    const BusinessId b = t.add(1);
    const BusinessId c = t.add(1);
    ASSERT_EQ(t.place(), std::vector<std::string>{});
    EXPECT_EQ(t.economy.businesses.at(a).natural_site, (NaturalCell{0, 0}));
    EXPECT_EQ(t.economy.businesses.at(b).natural_site, (NaturalCell{1, 0}));
    EXPECT_EQ(t.economy.businesses.at(c).natural_site, (NaturalCell{0, 0}));
    // Sharing a natural site does not mean sharing a parcel: each mine still gets one in the town.
    for (const BusinessId id : {a, b, c}) EXPECT_TRUE(t.economy.businesses.at(id).parcel);
}

TEST(PlaceSettlementBuildings, SatelliteKindsGrowTowardsTheirSite) {
    Town t;
    // A satellite kind passes the centre of its natural site on as a hint for the parcel search,
    // so its district should start there and not beside the founding road.
    t.survey[2] = {{3, 2}};
    const BusinessId farm = t.add(2);
    ASSERT_EQ(t.place(), std::vector<std::string>{});
    const Parcel& p = t.layout.parcels.at(ParcelId{*t.economy.businesses.at(farm).parcel});
    const District& d = t.layout.districts.at(p.district);
    EXPECT_EQ(d.position, natural_site_centre({3, 2}, 16));
    EXPECT_EQ(position_to_world_tile(d.position), (WorldTile{56, 40}));
}

TEST(PlaceSettlementBuildings, AFailingBusinessWaitsAtTheBackWithoutHoldingUpTheOthers) {
    Town t;
    const BusinessId first = t.add(0);
    const BusinessId mine = t.add(1);  // no survey list: no site
    const BusinessId after = t.add(0);
    const BusinessId farm = t.add(2);  // no survey list either
    const BusinessId last = t.add(0);
    // Both failures are reported in queue order, and the houses between and behind them are still
    // placed on the same day.
    EXPECT_EQ(t.place(5), (std::vector<std::string>{"no valid unoccupied natural site remains for business `mine`",
                                                    "no valid unoccupied natural site remains for business `farm`"}));
    for (const BusinessId id : {first, after, last}) EXPECT_TRUE(t.economy.businesses.at(id).parcel);
    for (const BusinessId id : {mine, farm}) EXPECT_FALSE(t.economy.businesses.at(id).parcel);
    EXPECT_EQ(t.economy.site_queue, (std::deque<BusinessId>{mine, farm}));
    // One failure on day 5 means a wait of 30 days, so the next try is on day 35.
    EXPECT_EQ(t.economy.site_waits, (IdMap<BusinessId, SiteWait>{{mine, {1, 35}}, {farm, {1, 35}}}));
    // A business queued later is placed at once, ahead of the waiting ones;
    // they are not tried before their wait is over, sites or not.
    t.survey[1] = {{0, 0}};
    t.survey[2] = {{1, 1}};
    const BusinessId house = t.add(0);
    // One day before the wait ends, the two keep their places in the queue although sites are now
    // available, and being passed over is not reported as a failure.
    EXPECT_EQ(t.place(34), std::vector<std::string>{});
    EXPECT_TRUE(t.economy.businesses.at(house).parcel);
    EXPECT_EQ(t.economy.site_queue, (std::deque<BusinessId>{mine, farm}));
    for (const BusinessId id : {mine, farm}) EXPECT_FALSE(t.economy.businesses.at(id).parcel);
    // The wait ends on the day it names, since a business is held back only while the day is
    // smaller. Success removes both the queue entry and the wait.
    EXPECT_EQ(t.place(35), std::vector<std::string>{});
    EXPECT_TRUE(t.economy.site_queue.empty());
    EXPECT_TRUE(t.economy.site_waits.empty());
    for (const BusinessId id : {mine, farm}) EXPECT_TRUE(t.economy.businesses.at(id).parcel);
    // Parcel ids grow in the order of placement, so the smaller id shows that the mine was tried
    // first.
    EXPECT_LT(*t.economy.businesses.at(mine).parcel, *t.economy.businesses.at(farm).parcel);
}

TEST(PlaceSettlementBuildings, TheWaitDoublesUpTo720DaysAndEachTryLogsOnce) {
    const std::pair<std::uint32_t, std::uint64_t> waits[] = {{1, 30},  {2, 60},  {3, 120}, {4, 240},
                                                             {5, 480}, {6, 720}, {7, 720}, {40, 720}};
    for (const auto& [failures, days] : waits) EXPECT_EQ(site_wait_days(failures), days) << failures;
    // A business that can never be placed is tried on these days and no
    // other, and stays queued.
    // Only the first failure is marked as such.
    Town t;
    const BusinessId mine = t.add(1);
    std::vector<std::uint64_t> tried;
    std::vector<bool> first;
    for (std::uint64_t day = 0; day <= 3200; ++day) {
        // Calls the step directly because place() returns messages only and would lose the
        // first-failure mark.
        const PlacementErrors failed = place_settlement_buildings(day, t.context(), t.world, t.survey);
        ASSERT_LE(failed.size(), 1u);
        if (failed.empty()) continue;
        EXPECT_EQ(failed[0].business, mine);
        tried.push_back(day);
        first.push_back(failed[0].first);
    }
    // The gaps follow the table above: 30, 60, 120, 240 and 480 days, then 720 each time. The try
    // on day 3090 is the ninth failure, so the next would come on day 3090 + 720 = 3810, beyond
    // the end of the loop.
    EXPECT_EQ(tried, (std::vector<std::uint64_t>{0, 30, 90, 210, 450, 930, 1650, 2370, 3090}));
    EXPECT_EQ(first, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
    EXPECT_EQ(t.economy.site_queue, std::deque<BusinessId>{mine});
    EXPECT_EQ(t.economy.site_waits.at(mine), (SiteWait{9, 3810}));
}

TEST(PlaceSettlementBuildings, ABusinessThatCannotMoveWaitsInTheQueue) {
    Town t;
    const BusinessId a = t.add(0);
    const BusinessId b = t.add(0);
    ASSERT_EQ(t.place(), std::vector<std::string>{});
    for (const BusinessId id : {a, b}) {
        const std::uint32_t old = *t.economy.businesses.at(id).parcel;
        // Stands in for the growth of the layout clearing a parcel: it is listed as displaced and
        // taken out of the plan, while the business still points to it.
        t.layout.displaced_parcels.push_back(DisplacedParcel{100.0, ParcelId{old}, 7});
        t.layout.parcels.erase(ParcelId{old});
    }
    // No dry ground left anywhere: neither can move, and each says so.
    const corvale::GeneratedWorld land = t.world;
    for (std::uint32_t y = 0; y < t.world.height; ++y) {
        for (std::uint32_t x = 0; x < t.world.width; ++x) testing::paint_sea(t.world, x, y);
    }
    const std::vector<std::string> failed = t.place(9);
    // Two failures and not four: relocation puts both businesses in the queue with a wait until
    // day 39, so the queue pass of the same day does not try them again.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], failed[1]);
    EXPECT_NE(failed[0].find("could not find space"), std::string::npos) << failed[0];
    for (const BusinessId id : {a, b}) EXPECT_FALSE(t.economy.businesses.at(id).parcel);
    EXPECT_EQ(t.economy.site_queue, (std::deque<BusinessId>{a, b}));
    EXPECT_EQ(t.economy.site_waits, (IdMap<BusinessId, SiteWait>{{a, {1, 39}}, {b, {1, 39}}}));
    t.world = land;
    EXPECT_EQ(t.place(38), std::vector<std::string>{});
    // Day 38 is still within the wait, so both stay queued although there is land again.
    EXPECT_EQ(t.economy.site_queue.size(), 2u);
    EXPECT_EQ(t.place(39), std::vector<std::string>{});
    for (const BusinessId id : {a, b}) EXPECT_TRUE(t.economy.businesses.at(id).parcel);
    EXPECT_TRUE(t.economy.site_queue.empty());
    EXPECT_TRUE(t.economy.site_waits.empty());
}

TEST(PlaceSettlementBuildings, DisplacedParcelsAreCompensatedAndTheirBusinessesRebuilt) {
    struct Case {
        LaborRegime labour;
        bool government_owned;
        std::int64_t rebuild_money;
        std::int64_t compensation;
    };
    // A construction cost of 100 gives 40 in rebuild money under free wages and none under the
    // other regimes. An area of 300 gives a compensation of 3, except where the government owned
    // the parcel and would be paying itself.
    for (const Case c : {Case{LaborRegime::FreeWage, false, 40, 3}, Case{LaborRegime::Corvee, false, 0, 3},
                         Case{LaborRegime::Communal, true, 0, 0}}) {
        Town t;
        t.institutions.labor = c.labour;
        const BusinessId b = t.add(0);
        ASSERT_EQ(t.place(), std::vector<std::string>{});
        const std::uint32_t old = *t.economy.businesses.at(b).parcel;
        const Owner owner = c.government_owned ? government_owner(t.id) : business_owner(b);
        // Set by hand so that the case decides who is compensated, whatever owner the placement
        // recorded.
        t.economy.parcel_owners[old] = owner;
        t.layout.displaced_parcels.push_back(DisplacedParcel{300.0, ParcelId{old}, 7});
        t.layout.parcels.erase(ParcelId{old});
        // Read after the first placement, so the difference below holds nothing but the rebuild
        // charge and the compensation.
        const std::int64_t before = t.economy.accounts.balances.at(business_owner(b));
        ASSERT_EQ(t.place(9), std::vector<std::string>{});
        const Business& moved = t.economy.businesses.at(b);
        ASSERT_TRUE(moved.parcel);
        EXPECT_NE(*moved.parcel, old);
        ASSERT_TRUE(moved.construction);
        // Wood stands at position 0 in the goods set and 0.4 * 10 is 4. The unknown good leaves no
        // entry.
        EXPECT_EQ(moved.construction->materials_due, (std::vector<std::pair<std::uint64_t, float>>{{0, 4.0f}}));
        EXPECT_FLOAT_EQ(moved.construction->labor_required, 20.0f);
        // The business pays for the rebuild in each case as its own owner, even where the
        // government owned the land; under free wages that makes 3 - 40 = -37.
        EXPECT_EQ(t.economy.accounts.balances.at(business_owner(b)), before - c.rebuild_money + c.compensation);
        // The rebuild money leaves the economy and is counted as such.
        EXPECT_EQ(t.economy.money_flows.construction_costs, c.rebuild_money);
        EXPECT_EQ(t.economy.footprint_owners.at(7), government_owner(t.id));
        EXPECT_FALSE(t.economy.parcel_owners.contains(old));
        EXPECT_TRUE(t.layout.displaced_parcels.empty());
    }
}

}  // namespace
}  // namespace halvane::city_layout
