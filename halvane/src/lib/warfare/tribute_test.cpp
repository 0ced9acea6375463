/*
 * Checks the tribute and occupation passes from outside, through the balances, stocks, records and
 * diplomatic events they leave behind. The tests start from a Theatre of two civilisations with a
 * settlement each, adjust money or records, and run one pass on a chosen day through collect_on or
 * occupy_on. Nothing else advances between those calls, so a test can jump from day 29 to day 30,
 * and queued actions stay queued for inspection. Days and treasuries are picked so that the other
 * periodic rules do not disturb the one being checked.
 */
#include "halvane/src/lib/warfare/tribute.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/testing/war_fixture.hpp"

namespace halvane {
namespace {

using pellmark::CulturalValues;
using testing::Theatre;

// The context is built anew for each call because it carries the day. What the pass changes lands
// in the theatre's own settlements and diplomacy, where the tests read it.
void collect_on(Theatre& t, std::uint64_t day) {
    WarContext war{day, t.settlements, t.diplomacy, testing::war_goods(), testing::war_kinds(), t.civilisations};
    collect_tribute(t.warfare, war);
}

void occupy_on(Theatre& t, std::uint64_t day) {
    WarContext war{day, t.settlements, t.diplomacy, testing::war_goods(), testing::war_kinds(), t.civilisations};
    keep_occupations(t.warfare, war);
}

// Returns a reference, so the tests use it both to set a starting balance and to read the result.
std::int64_t& treasury(Settlement& s) { return s.economy.accounts.balances[government_owner(s.id)]; }

// Settlement 1 (civilisation 1) pays settlement 0 (civilisation 0), due on day 90.
Theatre tribute_owed(std::int64_t amount) {
    Theatre t;
    t.add_civilisation({});
    t.add_civilisation({});
    t.add_settlement(0, 0, 0, 10);
    t.add_settlement(1, 10, 0, 10);
    t.warfare.tributes.push_back({SettlementId{1}, SettlementId{0}, amount, testing::kFood, 10.0f, 90, 0});
    treasury(t.settlements[0]) = 0;
    return t;
}

TEST(Tribute, PaymentsComeOutOfWhatThePayerHas) {
    struct Case {
        std::int64_t balance;
        float food;
        std::int64_t paid;
        float food_paid;
        // Only zero or not matters here: 0 expects the count to be reset, 1 expects it to grow.
        std::uint16_t missed;
    };
    const Case cases[] = {
        {1000, 50.0f, 63, 10.0f, 0},
        {30, 0.0f, 30, 0.0f, 0},  // short of money, not a missed payment
        {-10, 0.0f, 0, 0.0f, 1},  // never into debt
        {0, 4.0f, 0, 4.0f, 0},    // food alone counts as paying
    };
    for (const Case& c : cases) {
        Theatre t = tribute_owed(63);
        // Starting from one missed payment tells the outcomes apart: anything paid brings the
        // count back to 0, nothing paid raises it to 2, still one short of war.
        t.warfare.tributes[0].missed = 1;
        treasury(t.settlements[1]) = c.balance;
        t.settlements[1].economy.stocks[testing::kFood] = c.food;
        collect_on(t, 89);  // not yet due
        EXPECT_TRUE(t.diplomacy.recent_events.empty());
        collect_on(t, 90);
        EXPECT_EQ(treasury(t.settlements[0]), c.paid);
        // A balance of 1000 ends at 937 and 30 ends at 0, while -10 stays at -10 because nothing
        // is taken from a debt.
        EXPECT_EQ(treasury(t.settlements[1]), c.balance - c.paid);
        EXPECT_EQ(t.settlements[0].economy.stocks.at(testing::kFood), c.food_paid);
        EXPECT_EQ(t.warfare.tributes[0].missed, c.missed == 0 ? 0 : 2);
        EXPECT_EQ(t.warfare.tributes[0].next_due_day, 120u);

        std::vector<DiplomaticEventTag> tags;
        for (const auto& e : t.diplomacy.recent_events) {
            tags.push_back(e.kind.tag);
            EXPECT_EQ(e.actor_settlement, SettlementId{1});
            EXPECT_EQ(e.target_civilisation, 0);
            EXPECT_EQ(e.day, 90u);
        }
        // Goods are recorded before money, and only when some changed hands; the money event
        // appears even for an amount of 0. The ASSERT leaves the test before a missing event could
        // be indexed.
        if (c.food_paid > 0.0f) {
            ASSERT_EQ(tags, (std::vector{DiplomaticEventTag::GoodsTributePaid, DiplomaticEventTag::TributePaid}));
            EXPECT_EQ(t.diplomacy.recent_events[0].kind.quantity, c.food_paid);
        } else {
            ASSERT_EQ(tags, (std::vector{DiplomaticEventTag::TributePaid}));
        }
        EXPECT_EQ(t.diplomacy.recent_events.back().kind.amount, c.paid);
    }
}

TEST(Tribute, ThreeEmptyPaymentsBringWar) {
    Theatre t = tribute_owed(63);  // the payer has neither money nor food
    const struct {
        std::uint64_t day;
        std::uint16_t missed;
        // The third empty payment in a row, on day 150, queues the war and sets the count back to
        // 0. Day 180 is then the first of a new run and adds no second declaration.
        std::size_t declarations;
    } payments[] = {{90, 1, 0}, {120, 2, 0}, {150, 0, 1}, {180, 1, 1}};
    for (const auto& p : payments) {
        collect_on(t, p.day);
        EXPECT_EQ(t.warfare.tributes[0].missed, p.missed) << p.day;
        EXPECT_EQ(t.diplomacy.pending_actions.size(), p.declarations) << p.day;
    }
    EXPECT_EQ(t.diplomacy.pending_actions[0],
              (PendingAction{DiplomaticAction{DiplomaticActionTag::DeclareWar}, SettlementId{0}, SettlementId{1}}));
}

TEST(Tribute, AgreementsEndWhenBothSidesShareACivilisationOrOneIsGone) {
    // Once the payer has passed to the receiver's civilisation its empty
    // payments must not declare war inside one civilisation.
    Theatre t = tribute_owed(63);
    // Ends because its receiver, settlement 7, does not exist.
    t.warfare.tributes.push_back({SettlementId{1}, SettlementId{7}, 5, std::nullopt, 10.0f, 90, 0});
    // Not due until day 500, after the last day tried, so it can only disappear if agreements are
    // ended without waiting for a payment date.
    t.warfare.tributes.push_back({SettlementId{0}, SettlementId{1}, 5, std::nullopt, 10.0f, 500, 0});
    t.settlements[1].civilisation = 0;
    // Three due days, enough for a declaration of war if the first agreement were still collected.
    for (const std::uint64_t day : {90, 120, 150}) collect_on(t, day);
    EXPECT_TRUE(t.warfare.tributes.empty());
    EXPECT_TRUE(t.diplomacy.pending_actions.empty());
    EXPECT_TRUE(t.diplomacy.recent_events.empty());
}

// Occupier civilisation 0, former owner 1; settlement 1 is occupied.
Theatre occupied(const CulturalValues& occupier, const CulturalValues& local, float centralization = 0.0f) {
    Theatre t;
    t.add_civilisation(occupier, centralization);
    t.add_civilisation(local);
    t.add_settlement(0, 0, 0, 10);
    t.add_settlement(1, 10, 0, 10);
    // The settlement must belong to the occupier named in the record, since an occupation whose
    // settlement is held by someone else is dropped.
    t.settlements[1].civilisation = 0;
    t.warfare.occupations.push_back({SettlementId{1}, 0, 1, 0.0f});
    return t;
}

TEST(Occupation, AssimilationAdvancesByResistanceAndPressure) {
    Theatre t = occupied({.hierarchy = 1.0f, .openness = 0.0f}, {.collectivism = 1.0f, .tradition = 1.0f});
    treasury(t.settlements[1]) = 1000;
    occupy_on(t, 1);
    // The same occupier gains 0.001 a day against the default culture below; the collectivist,
    // traditional culture here slows it to 0.00035.
    EXPECT_NEAR(t.warfare.occupations[0].assimilation, 0.00035f, 1e-9f);

    Theatre done = occupied({.hierarchy = 1.0f, .openness = 0.0f}, {});
    done.warfare.occupations[0].assimilation = 0.9995f;  // + 0.001 a day
    // 0.9995 + 0.001 passes 1 and completes the assimilation. Day 7 is no multiple of 30, so no
    // cost event joins the single one expected.
    occupy_on(done, 7);
    EXPECT_TRUE(done.warfare.occupations.empty());
    EXPECT_EQ(done.settlements[1].civilisation, 0);
    EXPECT_EQ(done.settlements[1].culture, done.civilisations[0].culture);
    ASSERT_EQ(done.diplomacy.recent_events.size(), 1u);
    EXPECT_EQ(done.diplomacy.recent_events[0].kind.tag, DiplomaticEventTag::CulturalAssimilationCompleted);
    EXPECT_EQ(done.diplomacy.recent_events[0].actor_civilisation, 0);
}

TEST(Occupation, CostEveryThirtyDaysAndUnpaidCostsSetItBack) {
    struct Case {
        std::int64_t balance;
        std::int64_t paid;
        float assimilation;  // from 0.5, before the day's growth
    };
    const Case cases[] = {{100, 35, 0.5f}, {20, 20, 0.49f}, {-5, 0, 0.49f}};
    for (const Case& c : cases) {
        Theatre t = occupied({}, {}, 0.5f);  // pressure 0: 0.0001 a day
        t.warfare.occupations[0].assimilation = 0.5f;
        treasury(t.settlements[1]) = c.balance;
        occupy_on(t, 29);
        EXPECT_TRUE(t.diplomacy.recent_events.empty());
        // Day 29 has already added its growth, so the value is put back before the day under test.
        t.warfare.occupations[0].assimilation = 0.5f;
        occupy_on(t, 30);
        // A balance of 100 covers the cost of 35, so only the growth shows. With 20 or -5 the cost
        // is not met in full and 0.01 is lost: 0.5 - 0.01 + 0.0001 = 0.4901.
        EXPECT_FLOAT_EQ(t.warfare.occupations[0].assimilation, c.assimilation + 0.0001f);
        EXPECT_EQ(treasury(t.settlements[1]), c.balance - c.paid);
        ASSERT_EQ(t.diplomacy.recent_events.size(), 1u);
        const auto& e = t.diplomacy.recent_events[0];
        EXPECT_EQ(e.kind.tag, DiplomaticEventTag::OccupationCostPaid);
        EXPECT_EQ(e.kind.amount, c.paid);
        EXPECT_EQ(e.actor_civilisation, 1);
        EXPECT_EQ(e.target_civilisation, 0);
    }
}

TEST(Occupation, StubbornSettlementsAreLiberatedEveryHundredAndEightyDays) {
    // Resistance 1 against pressure 0.5.
    Theatre t = occupied({.hierarchy = 0.5f, .openness = 0.0f}, {.collectivism = 1.0f, .tradition = 1.0f});
    // Day 180 is a cost day too. The full treasury keeps an unpaid cost from lowering
    // assimilation, and the cost event is why the liberation is looked for at the back of the
    // list.
    treasury(t.settlements[1]) = 1000;
    occupy_on(t, 179);
    EXPECT_EQ(t.warfare.occupations.size(), 1u);
    occupy_on(t, 180);
    EXPECT_TRUE(t.warfare.occupations.empty());
    EXPECT_EQ(t.settlements[1].civilisation, 1);
    EXPECT_EQ(t.diplomacy.recent_events.back().kind.tag, DiplomaticEventTag::SettlementLiberated);

    Theatre assimilated = occupied({.hierarchy = 0.5f, .openness = 0.0f}, {.collectivism = 1.0f, .tradition = 1.0f});
    // Same cultures and same day, but an assimilation of 0.35 is enough to keep the settlement
    // with its occupier.
    assimilated.warfare.occupations[0].assimilation = 0.35f;
    treasury(assimilated.settlements[1]) = 1000;
    occupy_on(assimilated, 180);
    EXPECT_EQ(assimilated.settlements[1].civilisation, 0);
}

TEST(Occupation, EndsSilentlyWhenItsRecordsAreGone) {
    Theatre t = occupied({}, {});
    t.warfare.occupations.push_back({SettlementId{1}, 9, 1, 0.0f});  // no such occupier
    t.warfare.occupations.push_back({SettlementId{8}, 0, 1, 0.0f});  // no such settlement
    // Day 5 is no cost day, so the valid occupation records nothing either and the empty event
    // list speaks for all three.
    occupy_on(t, 5);
    EXPECT_EQ(t.warfare.occupations.size(), 1u);
    EXPECT_TRUE(t.diplomacy.recent_events.empty());
}

TEST(Occupation, AStaleOccupationNeverHandsTheSettlementBack) {
    // Civilisation 0 annexed settlement 1 from 1; civilisation 2 then took it
    // with its culture. The old occupation must not liberate it to 1.
    Theatre t = occupied({.hierarchy = 0.5f, .openness = 0.0f}, {.collectivism = 1.0f, .tradition = 1.0f});
    t.add_civilisation({});
    t.settlements[1].civilisation = 2;
    // On day 180 these cultures would lead to liberation if civilisation 0 still held the
    // settlement. No cost event is expected either, so the stale record must go before it is
    // charged.
    occupy_on(t, 180);
    EXPECT_TRUE(t.warfare.occupations.empty());
    EXPECT_EQ(t.settlements[1].civilisation, 2);
    EXPECT_TRUE(t.diplomacy.recent_events.empty());
}

}  // namespace
}  // namespace halvane
