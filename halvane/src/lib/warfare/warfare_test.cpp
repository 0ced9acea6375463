/*
 * Tests the weariness review on its own, day by day, and then the whole daily pass through
 * Theatre::run. The review tests start from idle_war, two civilisations at war with no army
 * moving, and use peace_day to find when the first MakePeace action is queued. Since peace_day
 * runs only the review, the treaty stays at war and the action waits in the queue to be compared
 * with peace(). One test goes on to run_diplomacy to see the queued action turn into an actual
 * peace.
 */
#include "halvane/src/lib/warfare/warfare.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/testing/war_fixture.hpp"

namespace halvane {
namespace {

using pellmark::CulturalValues;
using testing::Theatre;

// The pointer leads into pending_actions, so it holds only until that list changes; nullptr means
// no peace is queued.
const PendingAction* make_peace(const DiplomacyState& d) {
    for (const PendingAction& p : d.pending_actions) {
        if (p.action.tag == DiplomaticActionTag::MakePeace) return &p;
    }
    return nullptr;
}

// The first day on which peace is proposed, reviewing every day up to `last`.
std::uint64_t peace_day(Theatre& t, std::uint64_t last) {
    for (std::uint64_t day = 1; day <= last; ++day) {
        review_war_exhaustion(t.warfare, day, t.settlements, t.diplomacy, t.civilisations);
        if (make_peace(t.diplomacy)) return day;
    }
    // 0 stands for no peace by `last`; it cannot be mistaken for a day because the loop starts at
    // 1.
    return 0;
}

// The review's peace between the civilisations, proposed by these settlements.
PendingAction peace(std::uint16_t actor, std::uint16_t target, std::pair<CivilisationId, CivilisationId> between) {
    return PendingAction{DiplomaticAction{DiplomaticActionTag::MakePeace}, SettlementId{actor}, SettlementId{target},
                         between};
}

// Two civilisations at war, a settlement each, nobody fighting.
Theatre idle_war(float militarism_a, float militarism_b) {
    Theatre t;
    t.add_civilisation({.militarism = militarism_a});
    t.add_civilisation({.militarism = militarism_b});
    t.add_settlement(0, 0, 0, 10);
    t.add_settlement(1, 50, 0, 10);
    t.set_war(0, 1);
    return t;
}

TEST(WarExhaustion, IdleWarsEndWhenBothSidesAreWeary) {
    struct Case {
        float a, b;
        std::uint64_t day;
    };
    // Thresholds are 0.25 and 0.70 for militarism 0 and 1. The first needs 13 reviews of 0.02, day
    // 390. The second would need 35 in exact arithmetic, day 1050, but the summed floats are
    // expected to fall just short, which makes it the 36th review, day 1080. In the mixed case the
    // militaristic side decides.
    const Case cases[] = {{0.0f, 0.0f, 390}, {1.0f, 1.0f, 1080}, {0.0f, 1.0f, 1080}};
    for (const Case& c : cases) {
        Theatre t = idle_war(c.a, c.b);
        EXPECT_EQ(peace_day(t, 1200), c.day) << c.a << " " << c.b;
        EXPECT_EQ(*make_peace(t.diplomacy), peace(0, 1, {0, 1}));
        EXPECT_EQ(t.warfare.war_exhaustion.at({0, 1}), 0.0f);
        EXPECT_EQ(t.warfare.war_exhaustion.at({1, 0}), 0.0f);
    }
}

TEST(WarExhaustion, MarchingArmiesKeepTheWarGoing) {
    Theatre t = idle_war(0.0f, 0.0f);
    Campaign c;
    // Marches from 1 to 0, against the order of the treaty's key (0, 1), so the review has to
    // recognise fighting in both directions.
    c.origin = SettlementId{1};
    c.target = SettlementId{0};
    // Later than the last day reviewed, so the army is on its way throughout.
    c.arrival_day = 5000;
    t.warfare.campaigns.push_back(c);
    EXPECT_EQ(peace_day(t, 1200), 0u);
    // Not even an entry may appear: the fighting check comes before the map is touched.
    EXPECT_FALSE(t.warfare.war_exhaustion.contains({0, 1}));
}

TEST(WarExhaustion, PeaceIsProposedByTheFirstSettlementsWithPeople) {
    Theatre t = idle_war(0.0f, 0.0f);
    t.add_settlement(0, 5, 0, 10);  // 2
    t.add_settlement(1, 55, 0, 10);  // 3
    // Leaves settlement 2 as the first with people on civilisation 0's side, while 1 still speaks
    // for civilisation 1. The day stays 390, as a side with one peopled town left is not finished.
    t.settlements[0].population = {};
    EXPECT_EQ(peace_day(t, 400), 390u);
    EXPECT_EQ(*make_peace(t.diplomacy), peace(2, 1, {0, 1}));
}

// A war outlives neither side: once one side has nobody left, the next
// review ends it, whatever the weariness. A side's first settlement speaks for
// it; a side that holds no settlement is named by the other side's. The
// diplomacy pass then makes the peace between the two civilisations.
TEST(WarExhaustion, AWarWithASideWithoutPeopleEndsAtTheNextReview) {
    struct Case {
        const char* name;
        std::vector<std::size_t> emptied;  // positions of settlements left without people
        std::vector<std::size_t> taken;    // positions of settlements handed to civilisation 2
        std::optional<PendingAction> want;
    };
    const Case cases[] = {
        {"the second side", {1, 3}, {}, peace(0, 1, {0, 1})},
        {"the first side", {0, 2}, {}, peace(0, 1, {0, 1})},
        {"both sides", {0, 1, 2, 3}, {}, peace(0, 1, {0, 1})},
        {"a side that holds no settlement", {}, {1, 3}, peace(0, 0, {0, 1})},
        {"one town of a side", {0}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Theatre t = idle_war(1.0f, 1.0f);
        t.add_civilisation({});
        t.add_settlement(0, 5, 0, 10);   // 2
        t.add_settlement(1, 55, 0, 10);  // 3
        // Well below the threshold of 0.70, so a peace on day 30 can only come from a side having
        // nobody left.
        t.warfare.war_exhaustion[{0, 1}] = 0.3f;
        for (const std::size_t i : c.emptied) t.settlements[i].population = {};
        for (const std::size_t i : c.taken) t.settlements[i].civilisation = 2;
        EXPECT_EQ(peace_day(t, 60), c.want ? 30u : 0u) << c.name;
        if (!c.want) {
            // The war goes on because settlement 2 still has people. Reviews on days 30 and 60 add
            // 0.02 each: 0.3 + 0.04 = 0.34.
            EXPECT_FLOAT_EQ(t.warfare.war_exhaustion.at({0, 1}), 0.34f) << c.name;
            continue;
        }
        // Compared before run_diplomacy, which works through the queue this pointer leads into.
        EXPECT_EQ(*make_peace(t.diplomacy), *c.want) << c.name;
        EXPECT_EQ(t.warfare.war_exhaustion.at({0, 1}), 0.0f) << c.name;
        EXPECT_EQ(t.warfare.war_exhaustion.at({1, 0}), 0.0f) << c.name;
        run_diplomacy(t.settlements, t.diplomacy, 31);
        EXPECT_FALSE(t.diplomacy.treaties.at({0, 1}).at_war) << c.name;
        ASSERT_FALSE(t.diplomacy.recent_events.empty()) << c.name;
        const DiplomaticEvent& made = t.diplomacy.recent_events.back();
        EXPECT_EQ(made.kind.tag, DiplomaticEventTag::PeaceMade) << c.name;
        // Checks the civilisations rather than the settlements, since in one case both settlements
        // of the action are the same town.
        EXPECT_EQ(std::pair(made.actor_civilisation, made.target_civilisation),
                  std::pair(CivilisationId{0}, CivilisationId{1}))
            << c.name;
        // Asks with the pair in the opposite order, and with 395, which is 364 past the day 31
        // given to run_diplomacy.
        EXPECT_TRUE(recent_peace(t.diplomacy, 1, 0, 395)) << c.name;
    }
}

TEST(WarExhaustion, WarsOfACivilisationWithoutARecordAreLeftAlone) {
    Theatre t = idle_war(0.0f, 0.0f);
    t.set_war(1, 7);  // 7 has no record
    // Created under civilisation 1 and then handed to 7, so 7 has a town with people and the
    // absent record is the only reason to skip its war.
    t.settlements[t.add_settlement(1, 9, 9, 10)].civilisation = 7;
    review_war_exhaustion(t.warfare, 30, t.settlements, t.diplomacy, t.civilisations);
    // Exactly the two entries of the war between 0 and 1 after one review; the war between 1 and 7
    // must not add any.
    EXPECT_EQ(t.warfare.war_exhaustion,
              (std::map<std::pair<CivilisationId, CivilisationId>, float>{{{0, 1}, 0.02f}, {{1, 0}, 0.02f}}));
    EXPECT_TRUE(t.diplomacy.pending_actions.empty());
}

TEST(WarfarePass, PruningDropsWhatConcernsAnEmptySettlement) {
    Theatre t = idle_war(0.0f, 0.0f);
    t.add_settlement(1, 60, 0, 10);  // 2
    Campaign to_empty;
    to_empty.origin = SettlementId{0};
    to_empty.target = SettlementId{1};
    to_empty.force = 1;
    to_empty.arrival_day = 5;  // due today, and still dropped
    // Copies the force and the arrival day, so this campaign is due today as well and differs only
    // in its direction.
    Campaign from_empty = to_empty;
    from_empty.origin = SettlementId{1};
    from_empty.target = SettlementId{0};
    Campaign kept = to_empty;
    kept.target = SettlementId{2};
    kept.arrival_day = 50;
    t.warfare.campaigns = {to_empty, from_empty, kept};
    t.warfare.tributes = {{SettlementId{1}, SettlementId{0}, 5, std::nullopt, 10.0f, 900, 0},
                          {SettlementId{2}, SettlementId{0}, 5, std::nullopt, 10.0f, 900, 0}};
    t.warfare.occupations = {{SettlementId{1}, 0, 1, 0.0f}};
    t.settlements[1].population = {};
    // Day 5 brings no review and no occupation cost, and the tributes are due only on day 900.
    // Whatever disappears was therefore pruned, and a battle fought by a campaign due today would
    // show up as an event.
    t.run(5);
    ASSERT_EQ(t.warfare.campaigns.size(), 1u);
    EXPECT_EQ(t.warfare.campaigns[0].target, SettlementId{2});
    EXPECT_EQ(t.warfare.tributes.size(), 1u);
    EXPECT_EQ(t.warfare.tributes[0].payer, SettlementId{2});
    EXPECT_TRUE(t.warfare.occupations.empty());
    EXPECT_TRUE(t.diplomacy.recent_events.empty());
}

TEST(WarfarePass, DayZeroNeitherReviewsNorPlans) {
    Theatre t;
    t.add_civilisation({.militarism = 1.0f, .expansionism = 1.0f});
    t.add_civilisation({});
    t.add_settlement(0, 0, 0, 100);  // settlement 0 plans on multiples of 60
    t.add_settlement(1, 10, 0, 20);
    t.set_war(0, 1);
    // 0 is a multiple of both 30 and 60, so without a guard for day 0 the review and settlement
    // 0's planning would both take it for their day.
    t.run(0);
    EXPECT_TRUE(t.warfare.campaigns.empty());
    EXPECT_TRUE(t.warfare.war_exhaustion.empty());
    t.run(60);
    ASSERT_EQ(t.warfare.campaigns.size(), 1u);
    // Planned and mustered within the same pass on day 60, with one day of march.
    EXPECT_EQ(t.warfare.campaigns[0].arrival_day, 61u);
    // The campaign leaves the list on the day it arrives, and the battle is the first event
    // recorded.
    t.run(61);
    EXPECT_TRUE(t.warfare.campaigns.empty());
    EXPECT_EQ(t.diplomacy.recent_events.front().kind.tag, DiplomaticEventTag::BattleResolved);
}

}  // namespace
}  // namespace halvane
