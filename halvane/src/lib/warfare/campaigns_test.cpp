/*
 * Runs the warfare steps one by one on small theatres and compares exact troops, days and stocks.
 * Most tests start from attacker_and_victim, change a detail, wrap the theatre in a context for a
 * chosen day and call a single step. Orders and campaigns are often written straight into the
 * warfare state, so a step can be tried in situations that planning itself would not produce. The
 * expected numbers depend on the reserves stated at the helper, such as 25 from 100 adults.
 */
#include "halvane/src/lib/warfare/campaigns.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/war_fixture.hpp"

namespace halvane {
namespace {

using testing::Theatre;

// The context refers to the theatre's settlements and diplomacy instead of copying them, so the
// theatre must outlive it and later changes to either show through. The warfare state is not part
// of it and is passed separately.
WarContext context(Theatre& t, std::uint64_t day) {
    return WarContext{day, t.settlements, t.diplomacy, testing::war_goods(), testing::war_kinds(), t.civilisations};
}

// Civilisation 0 (militarism and expansionism 1) at war with 1 (militarism 0).
// Settlement 0 of civilisation 0 has 100 adults (reserve 25); settlement 1
// of civilisation 1, 10 chunks away, has 20 (reserve 1, defence 0.5).
Theatre attacker_and_victim(std::uint32_t attacker_adults = 100) {
    Theatre t;
    t.add_civilisation({.militarism = 1.0f, .expansionism = 1.0f});
    t.add_civilisation({});
    t.add_settlement(0, 0, 0, attacker_adults);
    t.add_settlement(1, 10, 0, 20);
    t.set_war(0, 1);
    return t;
}

// Settlement 12 adds 12 x 7 = 84 to the day: 36, 96 and 156 give 120, 180 and 240, all multiples
// of 60, while day 60 gives 144. Settlement 0 plans on the multiples themselves, except day 0,
// which plan_campaigns turns away.
TEST(Campaigns, EverySettlementPlansOnItsOwnDay) {
    struct Case {
        std::uint16_t id;
        std::uint64_t day;
        bool plans;
    };
    const Case cases[] = {{12, 36, true}, {12, 96, true}, {12, 156, true}, {12, 60, false},
                          {0, 60, true},  {0, 120, true}, {0, 36, false},  {0, 0, false}};
    for (const Case& c : cases) {
        Theatre t = attacker_and_victim();
        t.settlements[0].id = SettlementId{c.id};
        // One id higher means 7 days' difference in the timetable, so the victim does not plan on
        // the same day and the order counted is the first settlement's.
        t.settlements[1].id = SettlementId{static_cast<std::uint16_t>(c.id + 1)};
        WarContext war = context(t, c.day);
        plan_campaigns(t.warfare, war);
        EXPECT_EQ(t.warfare.attack_orders.size(), c.plans ? 1u : 0u) << c.id << " on day " << c.day;
    }
}

// What planning comes to, on any day: an attack or the reason there is none.
TEST(Campaigns, AnAttackPlanSaysWhyThereIsNoAttack) {
    struct Case {
        const char* name;
        std::function<void(Theatre&)> change;
        PlanOutcome outcome;
        std::uint16_t force;
    };
    // The plain attack sends ceil(0.9 x 25) = 23, which even unequipped weighs 11.5 against 0.6 x
    // 0.5 = 0.3. With 30 guards at the 2 points each used in the sixty percent test below, the
    // defence is 60.5 and 36.3 would be needed. That outcome still reports the 23, because the
    // force is settled before the strength is compared.
    const Case cases[] = {
        {"attack", [](Theatre&) {}, PlanOutcome::Attack, 23},
        {"no defended enemy", [](Theatre& t) { t.settlements[1].population = {}; }, PlanOutcome::NoTarget, 0},
        {"at peace", [](Theatre& t) { t.set_war(0, 1, false); }, PlanOutcome::NoTarget, 0},
        {"marching", [](Theatre& t) { t.warfare.attack_orders.push_back(AttackOrder{SettlementId{0}, SettlementId{1}, 1}); },
         PlanOutcome::AlreadyMarching, 0},
        {"no free troops",
         [](Theatre& t) {
             // Bound for settlement 9, so it does not count as already marching on settlement 1,
             // but its 25 troops use up the whole reserve.
             Campaign c;
             c.origin = SettlementId{0};
             c.target = SettlementId{9};
             c.force = 25;
             t.warfare.campaigns.push_back(c);
         },
         PlanOutcome::NoForce, 0},
        {"too weak", [](Theatre& t) { t.add_guards(1, 30); }, PlanOutcome::TooWeak, 23},
    };
    for (const Case& c : cases) {
        Theatre t = attacker_and_victim();
        c.change(t);
        // Day 7 is not a planning day for settlement 0, which shows that attack_plan itself pays
        // no heed to the timetable.
        const WarContext war = context(t, 7);
        const AttackPlan plan = attack_plan(t.warfare, war, t.civilisations[0], t.settlements[0]);
        EXPECT_EQ(plan.outcome, c.outcome) << c.name;
        EXPECT_EQ(plan.order.force, c.force) << c.name;
        // Without a target the plan keeps its default order, so the target is only compared in the
        // other cases.
        if (c.outcome != PlanOutcome::NoTarget) {
            EXPECT_EQ(plan.order.target, SettlementId{1}) << c.name;
        }
    }
}

// Settlements 3 and 4 are both at squared distance 64, so the tie falls to list order. Settlement
// 2 at 25 has no defence and settlement 5 at 1 is not at war, so being nearer does not help either
// of them.
TEST(Campaigns, PlanningTakesTheNearestDefendedEnemyAtWar) {
    Theatre t = attacker_and_victim();       // 1 at (10, 0)
    t.add_civilisation({});                  // civilisation 2: not at war
    t.add_settlement(1, 5, 0, 0);            // 2: nearer but undefended
    t.add_settlement(1, 8, 0, 20);           // 3: the nearest defended
    t.add_settlement(1, -8, 0, 20);          // 4: as near, later
    t.add_settlement(2, 1, 0, 20);           // 5: nearest of all, at peace
    // Day 60 belongs to settlement 0 alone here; ids 1 to 5 are shifted by 7 to 35 days.
    WarContext war = context(t, 60);
    plan_campaigns(t.warfare, war);
    ASSERT_EQ(t.warfare.attack_orders.size(), 1u);
    EXPECT_EQ(t.warfare.attack_orders[0], (AttackOrder{SettlementId{0}, SettlementId{3}, 23}));

    // Planning again while the order stands adds nothing.
    plan_campaigns(t.warfare, war);
    EXPECT_EQ(t.warfare.attack_orders.size(), 1u);
}

TEST(Campaigns, ForceFollowsTheCivilisationAndTheSixtyPercentRule) {
    struct Case {
        float militarism, expansionism;  // the civilisation record's
        std::uint16_t defender_guards;
        std::uint16_t force;              // 0: no order
    };
    // The settlement's own culture gives reserve 25 from 100 adults.
    const Case cases[] = {
        {0.0f, 0.0f, 0, 7},    // ceil(0.25 x 25)
        {1.0f, 1.0f, 0, 23},   // ceil(0.9 x 25)
        {0.0f, 0.0f, 2, 7},    // planned 3.5 against 0.6 x (0.5 + 4)
        {0.0f, 0.0f, 3, 0},    // planned 3.5 against 0.6 x (0.5 + 6)
    };
    for (const Case& c : cases) {
        Theatre t = attacker_and_victim();
        t.civilisations[0].culture.values.militarism = c.militarism;
        t.civilisations[0].culture.values.expansionism = c.expansionism;
        if (c.defender_guards) t.add_guards(1, c.defender_guards);
        WarContext war = context(t, 60);
        plan_campaigns(t.warfare, war);
        if (c.force == 0) {
            EXPECT_TRUE(t.warfare.attack_orders.empty());
        } else {
            ASSERT_EQ(t.warfare.attack_orders.size(), 1u);
            EXPECT_EQ(t.warfare.attack_orders[0].force, c.force);
        }
    }
}

// The 30 troops already marching leave 10 of 40, so muster_campaigns cuts the order for 25 down to
// 10.
TEST(Campaigns, CommittedTroopsLeaveLessInReserve) {
    Theatre t = attacker_and_victim(160);  // reserve 40
    Campaign under_way;
    under_way.origin = SettlementId{0};
    under_way.target = SettlementId{1};
    under_way.force = 30;
    under_way.arrival_day = 500;
    t.warfare.campaigns.push_back(under_way);
    WarContext war = context(t, 60);
    EXPECT_EQ(available_reserve(t.warfare, war, t.settlements[0]), 10);

    // Planning would refuse a second army on the same road; muster_campaigns does not look for
    // duplicates, so the order is added by hand.
    t.warfare.attack_orders.push_back(AttackOrder{SettlementId{0}, SettlementId{1}, 25});
    muster_campaigns(t.warfare, war);
    ASSERT_EQ(t.warfare.campaigns.size(), 2u);
    EXPECT_EQ(t.warfare.campaigns[1].force, 10);
    // The new campaign counts as committed as soon as it is in the list.
    EXPECT_EQ(available_reserve(t.warfare, war, t.settlements[0]), 0);
}

TEST(Campaigns, CommittedTroopsSaturate) {
    WarfareState w;
    Campaign c;
    c.origin = SettlementId{3};
    c.force = 40000;
    w.campaigns = {c, c};
    // Settlement 3 now appears once as origin with 40000 and once as ally with 30000. The allied
    // troops are charged to settlement 3 and not to settlement 9, which leads that campaign.
    w.campaigns[1].origin = SettlementId{9};
    w.campaigns[1].allies = {{SettlementId{3}, 30000}};
    EXPECT_EQ(committed_troops(w, SettlementId{3}), 65535);  // 70000 would wrap to 4464
    EXPECT_EQ(committed_troops(w, SettlementId{9}), 40000);
}

// A day covers 562.5 chunks at militarism 0 and 937.5 at militarism 1. The pairs sit on either
// side of a full day's march, and distance 0 still takes the minimum of one day.
TEST(Campaigns, TravelDays) {
    struct Case {
        float distance, militarism;
        std::uint64_t days;
    };
    const Case cases[] = {{0.0f, 0.0f, 1},    {10.0f, 0.0f, 1},    {562.5f, 0.0f, 1},
                          {563.0f, 0.0f, 2},  {1875.0f, 1.0f, 2},  {1876.0f, 1.0f, 3}};
    for (const Case& c : cases) EXPECT_EQ(travel_days(c.distance, c.militarism), c.days) << c.distance;
}

// Ten chunks are a one-day march, so 20 troops ask for 20 x 1 x 0.5 = 10 food, 5 weapons and 3
// armor. Weapons fall short and armor does not, which shows the two shares being averaged to 0.7.
TEST(Campaigns, MusterTakesProvisionsAndArms) {
    Theatre t = attacker_and_victim();
    t.settlements[0].economy.stocks = {{testing::kFood, 100.0f}, {testing::kWeapons, 2.0f}, {testing::kArmor, 10.0f}};
    t.warfare.attack_orders.push_back(AttackOrder{SettlementId{0}, SettlementId{1}, 20});
    WarContext war = context(t, 60);
    muster_campaigns(t.warfare, war);
    ASSERT_EQ(t.warfare.campaigns.size(), 1u);
    const Campaign& c = t.warfare.campaigns[0];
    EXPECT_EQ(c.id, 0u);
    EXPECT_EQ(c.departure_day, 60u);
    EXPECT_EQ(c.arrival_day, 61u);
    EXPECT_EQ(c.last_supplied_day, 60u);
    EXPECT_EQ(c.supply, 1.0f);                              // 10 of 100 food
    EXPECT_FLOAT_EQ(c.equipment, (2.0f / 5.0f + 1.0f) * 0.5f);  // 2 of 5 weapons, 3 of 3 armor
    // Comparing the whole map also checks that the emptied weapons entry stays at 0 instead of
    // being removed.
    EXPECT_EQ(t.settlements[0].economy.stocks,
              (IdMap<std::uint64_t, float>{{testing::kFood, 90.0f}, {testing::kWeapons, 0.0f}, {testing::kArmor, 7.0f}}));
    EXPECT_EQ(t.warfare.next_campaign_id, 1u);
}

// Lack of provisions does not hold an army back: it leaves with supply and equipment 0.
TEST(Campaigns, MusterWithoutStocksOrGoods) {
    Theatre t = attacker_and_victim();
    t.warfare.attack_orders.push_back(AttackOrder{SettlementId{0}, SettlementId{1}, 5});
    WarContext war = context(t, 60);
    muster_campaigns(t.warfare, war);
    ASSERT_EQ(t.warfare.campaigns.size(), 1u);
    EXPECT_EQ(t.warfare.campaigns[0].supply, 0.0f);
    EXPECT_EQ(t.warfare.campaigns[0].equipment, 0.0f);
    EXPECT_EQ(t.settlements[0].economy.stocks.size(), 3u);  // created at 0

    Theatre bare = attacker_and_victim();
    bare.warfare.attack_orders.push_back(AttackOrder{SettlementId{0}, SettlementId{1}, 5});
    // With no goods defined the provisions step is skipped, so unlike the first half no stock
    // entries appear.
    const pellmark::DefinitionSet<pellmark::GoodDef> none;
    WarContext no_goods{60, bare.settlements, bare.diplomacy, none, testing::war_kinds(), bare.civilisations};
    muster_campaigns(bare.warfare, no_goods);
    EXPECT_EQ(bare.warfare.campaigns.size(), 1u);
    EXPECT_TRUE(bare.settlements[0].economy.stocks.empty());
}

// The three orders fail for different reasons: the target does not exist, the target is the
// origin, and the target belongs to the same civilisation.
TEST(Campaigns, MusterSkipsOrdersThatNoLongerHold) {
    Theatre t = attacker_and_victim();
    t.add_settlement(0, 3, 3, 10);  // 2: a settlement of the attacker's own civilisation
    t.warfare.attack_orders = {{SettlementId{0}, SettlementId{9}, 5},
                               {SettlementId{0}, SettlementId{0}, 5},
                               {SettlementId{0}, SettlementId{2}, 5}};
    WarContext war = context(t, 60);
    muster_campaigns(t.warfare, war);
    EXPECT_TRUE(t.warfare.campaigns.empty());
    // Peace made after the order was given must also stop it, since muster_campaigns checks the
    // war again.
    t.set_war(0, 1, false);
    t.warfare.attack_orders = {{SettlementId{0}, SettlementId{1}, 5}};
    muster_campaigns(t.warfare, war);
    EXPECT_TRUE(t.warfare.campaigns.empty());
    // The refused order is gone, so a new war would not revive it.
    EXPECT_TRUE(t.warfare.attack_orders.empty());
}

// Ten troops eat 5 a day. Day 100 is already marked as fed, day 101 takes 5 of 7, day 102 finds 2
// of 5 and supply drops to 0.4, and day 103 is the arrival, when nothing is taken.
TEST(Campaigns, MarchingArmiesAreFedFromHomeBetweenMusterAndArrival) {
    Theatre t = attacker_and_victim();
    t.settlements[0].economy.stocks[testing::kFood] = 7.0f;
    Campaign c;
    c.origin = SettlementId{0};
    c.target = SettlementId{1};
    c.force = 10;
    c.departure_day = 100;
    c.arrival_day = 103;
    c.last_supplied_day = 100;
    c.supply = 1.0f;
    t.warfare.campaigns.push_back(c);
    const struct {
        std::uint64_t day;
        float food_left, supply;
    } days[] = {{100, 7.0f, 1.0f}, {101, 2.0f, 1.0f}, {102, 0.0f, 0.4f}, {103, 0.0f, 0.4f}};
    for (const auto& d : days) {
        WarContext war = context(t, d.day);
        supply_campaigns(t.warfare, war);
        EXPECT_EQ(t.settlements[0].economy.stocks[testing::kFood], d.food_left) << d.day;
        EXPECT_FLOAT_EQ(t.warfare.campaigns[0].supply, d.supply) << d.day;
    }
    // Still 102, because the arrival day is skipped before the date is moved on.
    EXPECT_EQ(t.warfare.campaigns[0].last_supplied_day, 102u);
}

TEST(Campaigns, OpposingArmiesMeetOnTheRoad) {
    WarfareState w;
    Campaign a;
    a.id = 0;
    a.origin = SettlementId{1};
    a.target = SettlementId{2};
    a.departure_day = 100;
    a.arrival_day = 120;
    Campaign b = a;
    b.id = 1;
    b.origin = SettlementId{2};
    b.target = SettlementId{1};
    b.departure_day = 110;
    b.arrival_day = 130;
    // Shares its origin and dates with the first army but heads for settlement 3, so no army comes
    // the other way and its arrival must not change.
    Campaign other = a;
    other.id = 2;
    other.target = SettlementId{3};
    w.campaigns = {a, b, other};
    // One day before the meeting, so nothing moves yet.
    intercept_campaigns(w, 114);
    EXPECT_EQ(w.campaigns[0].arrival_day, 120u);
    intercept_campaigns(w, 115);  // max((100 + 20 + 110) / 2, 100, 110)
    EXPECT_EQ(w.campaigns[0].arrival_day, 115u);
    EXPECT_EQ(w.campaigns[1].arrival_day, 115u);
    EXPECT_EQ(w.campaigns[2].arrival_day, 120u);

    // Interception only set the arrival day to 115, so asking for the same day is what brings both
    // armies out together.
    const std::vector<Campaign> arrived = take_arrivals(w, 115);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].id, 0u);
    EXPECT_EQ(arrived[1].id, 1u);
    ASSERT_EQ(w.campaigns.size(), 1u);
    EXPECT_EQ(w.campaigns[0].id, 2u);
}

// Each added settlement meets a different test in AlliedContingents::next, and only settlement 2
// passes them all. Settlement 6 has a pact and 3 free troops, but 3 / 4 rounds down to 0, so it is
// passed over instead of sending an empty contingent.
TEST(Campaigns, DefensivePactPartnersSendAQuarterOfWhatTheyHaveFree) {
    Theatre t = attacker_and_victim();
    t.add_civilisation({.militarism = 1.0f});  // 2: allied to 1
    t.add_civilisation({.militarism = 1.0f});  // 3: not allied
    t.set_defensive_pact(1, 2);
    t.add_settlement(2, 50, 0, 160);  // 2: reserve 40 -> 10
    t.add_settlement(2, 60, 0, 160);  // 3: everything committed
    t.add_settlement(3, 70, 0, 160);  // 4: no pact
    t.add_settlement(1, 80, 0, 160);  // 5: the target's own
    t.add_settlement(2, 90, 0, 15);   // 6: reserve 3 -> 0
    Campaign busy;
    busy.origin = SettlementId{3};
    busy.target = SettlementId{0};
    busy.force = 40;
    t.warfare.campaigns.push_back(busy);
    WarContext war = context(t, 60);
    AlliedContingents allies(t.warfare, war, SettlementId{0}, SettlementId{1}, 1);
    const auto first = allies.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (AlliedContingent{SettlementId{2}, 10}));
    EXPECT_FALSE(allies.next());

    // Mustered, the campaign carries the contingent.
    t.warfare.attack_orders.push_back(AttackOrder{SettlementId{0}, SettlementId{1}, 5});
    muster_campaigns(t.warfare, war);
    ASSERT_EQ(t.warfare.campaigns.size(), 2u);
    EXPECT_EQ(t.warfare.campaigns[1].allies, (std::vector<AlliedContingent>{{SettlementId{2}, 10}}));
    // The contingent is now committed, so a further campaign could draw only on the remaining 30.
    EXPECT_EQ(committed_troops(t.warfare, SettlementId{2}), 10);
}

}  // namespace
}  // namespace halvane
