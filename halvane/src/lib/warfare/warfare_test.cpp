#include "halvane/src/lib/warfare/warfare.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/war_fixture.hpp"

namespace halvane {
namespace {

using pellmark::CulturalValues;
using testing::Theatre;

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
    return 0;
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
    const Case cases[] = {{0.0f, 0.0f, 390}, {1.0f, 1.0f, 1080}, {0.0f, 1.0f, 1080}};
    for (const Case& c : cases) {
        Theatre t = idle_war(c.a, c.b);
        EXPECT_EQ(peace_day(t, 1200), c.day) << c.a << " " << c.b;
        EXPECT_EQ(*make_peace(t.diplomacy),
                  (PendingAction{DiplomaticAction{DiplomaticActionTag::MakePeace}, SettlementId{0}, SettlementId{1}}));
        EXPECT_EQ(t.warfare.war_exhaustion.at({0, 1}), 0.0f);
        EXPECT_EQ(t.warfare.war_exhaustion.at({1, 0}), 0.0f);
    }
}

TEST(WarExhaustion, MarchingArmiesKeepTheWarGoing) {
    Theatre t = idle_war(0.0f, 0.0f);
    Campaign c;
    c.origin = SettlementId{1};
    c.target = SettlementId{0};
    c.arrival_day = 5000;
    t.warfare.campaigns.push_back(c);
    EXPECT_EQ(peace_day(t, 1200), 0u);
    EXPECT_FALSE(t.warfare.war_exhaustion.contains({0, 1}));
}

TEST(WarExhaustion, PeaceIsProposedByTheFirstSettlementsWithPeople) {
    Theatre t = idle_war(0.0f, 0.0f);
    t.add_settlement(0, 5, 0, 10);  // 2
    t.add_settlement(1, 55, 0, 10);  // 3
    t.settlements[0].population = {};
    EXPECT_EQ(peace_day(t, 400), 390u);
    EXPECT_EQ(*make_peace(t.diplomacy),
              (PendingAction{DiplomaticAction{DiplomaticActionTag::MakePeace}, SettlementId{2}, SettlementId{1}}));

    // A side that has nobody left proposes nothing and stays weary.
    Theatre empty = idle_war(0.0f, 0.0f);
    empty.settlements[1].population = {};
    EXPECT_EQ(peace_day(empty, 420), 0u);
    EXPECT_FLOAT_EQ(empty.warfare.war_exhaustion.at({0, 1}), 14 * 0.02f);
    EXPECT_GE(empty.warfare.war_exhaustion.at({1, 0}), 0.25f);
}

TEST(WarExhaustion, OnlyWarsBetweenCivilisationsThatHoldLandAndHaveRecords) {
    Theatre t = idle_war(0.0f, 0.0f);
    t.add_civilisation({});
    t.set_war(0, 2);        // civilisation 2 holds no settlement
    t.set_war(1, 7);        // 7 has no record
    t.settlements[t.add_settlement(1, 9, 9, 10)].civilisation = 7;
    review_war_exhaustion(t.warfare, 30, t.settlements, t.diplomacy, t.civilisations);
    EXPECT_EQ(t.warfare.war_exhaustion,
              (std::map<std::pair<CivilisationId, CivilisationId>, float>{{{0, 1}, 0.02f}, {{1, 0}, 0.02f}}));
}

TEST(WarfarePass, PruningDropsWhatConcernsAnEmptySettlement) {
    Theatre t = idle_war(0.0f, 0.0f);
    t.add_settlement(1, 60, 0, 10);  // 2
    Campaign to_empty;
    to_empty.origin = SettlementId{0};
    to_empty.target = SettlementId{1};
    to_empty.force = 1;
    to_empty.arrival_day = 5;  // due today, and still dropped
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
    t.run(0);
    EXPECT_TRUE(t.warfare.campaigns.empty());
    EXPECT_TRUE(t.warfare.war_exhaustion.empty());
    t.run(60);
    ASSERT_EQ(t.warfare.campaigns.size(), 1u);
    EXPECT_EQ(t.warfare.campaigns[0].arrival_day, 61u);
    t.run(61);
    EXPECT_TRUE(t.warfare.campaigns.empty());
    EXPECT_EQ(t.diplomacy.recent_events.front().kind.tag, DiplomaticEventTag::BattleResolved);
}

}  // namespace
}  // namespace halvane
