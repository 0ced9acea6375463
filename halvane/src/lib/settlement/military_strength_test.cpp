/*
 * The defence formula is checked on hand-written figures, and the measurement on settlements taken
 * from a war fixture. Those tests set the culture values through the civilisation, then adjust
 * stocks, citizens or businesses before measuring, so that each figure can be worked out by hand.
 */
#include "halvane/src/lib/settlement/military_strength.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/war_fixture.hpp"

namespace halvane {
namespace {

using testing::Theatre;

MilitaryStrength measure(const Settlement& s) { return military_strength(s, testing::war_goods(), testing::war_kinds()); }

TEST(MilitaryStrength, DefenceValueFormula) {
    struct Case {
        MilitaryStrength m;
        float defence;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0, 0}, 0.0f},
        {{0.0f, 0.0f, 10, 0}, 5.0f},          // unarmed reserve counts half
        {{1.0f, 0.0f, 10, 0}, 10.0f},         // fully armed counts whole
        {{0.5f, 3.0f, 8, 4}, 6.0f + 6.0f + 3.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(defence_value(c.m), c.defence);
}

// The two age groups lie one day apart, which pins the exact boundary of adulthood.
TEST(MilitaryStrength, ReserveCountsAdultsOnly) {
    Theatre t;
    t.add_civilisation({.militarism = 0.5f});
    // A copy, so the changes below leave the fixture's own settlement as it was.
    Settlement s = t.settlements[t.add_settlement(0, 0, 0, 0)];
    const HouseholdId h = create_household(s.population);
    for (int i = 0; i < 100; ++i) (void)create_citizen_in_household(s.population, h, 6570, 0);
    for (int i = 0; i < 50; ++i) (void)create_citizen_in_household(s.population, h, 6569, 0);
    s.economy.stocks = {{testing::kWeapons, 5.0f}, {testing::kArmor, 2.0f}};
    const MilitaryStrength m = measure(s);
    EXPECT_EQ(m.reserve, 15);  // floor(0.15 x 100); the 50 aged 6569 days are children
    EXPECT_NEAR(m.equipment, 7.0f / 7.5f, 1e-6f);
    // There are no guards, so only the reserve term is left.
    EXPECT_FLOAT_EQ(defence_value(m), (0.5f * m.equipment + 0.5f) * 15.0f);
}

TEST(MilitaryStrength, NoAdultsAndNoArmsGoods) {
    Theatre t;
    t.add_civilisation({.militarism = 1.0f});
    Settlement s = t.settlements[t.add_settlement(0, 0, 0, 0)];
    s.economy.stocks = {{testing::kWeapons, 0.2f}};
    const MilitaryStrength m = measure(s);
    EXPECT_EQ(m.reserve, 0);
    // The 0.2 units are divided by 1 x 0.5.
    EXPECT_FLOAT_EQ(m.equipment, 0.4f);  // a reserve of 0 is treated as 1
    // Without weapons and armor defined the reserve goes unarmed.
    Settlement many = t.settlements[t.add_settlement(0, 0, 0, 40)];
    // The stocks are plentiful, but with an empty goods set neither name resolves to a position,
    // so they count for nothing.
    many.economy.stocks = {{0, 100.0f}, {1, 100.0f}};
    const MilitaryStrength unarmed = military_strength(many, pellmark::DefinitionSet<pellmark::GoodDef>{}, testing::war_kinds());
    // At militarism 1 the share is 0.25, which makes 10 of 40 adults; unarmed, they defend as 5.
    EXPECT_EQ(unarmed.reserve, 10);
    EXPECT_EQ(unarmed.equipment, 0.0f);
    EXPECT_FLOAT_EQ(defence_value(unarmed), 5.0f);
}

// Only the first business, with 4 guards, may count: the second is unfinished, the third ruined,
// and the workshop's 9 workers produce no security. Monumentalism 0 halves the strength to 2, and
// 1 keeps it at the full 4.
TEST(MilitaryStrength, GuardsOfOperationalSecurityOnly) {
    Theatre t;
    t.add_civilisation({.monumentalism = 0.0f});
    t.add_civilisation({.monumentalism = 1.0f});
    for (CivilisationId c : {CivilisationId{0}, CivilisationId{1}}) {
        const std::size_t i = t.add_settlement(c, 0, 0, 0);
        t.add_guards(i, 4);
        t.add_guards(i, 3);
        t.add_guards(i, 5);
        // Relies on the businesses being ordered as they were added, so that stepping on reaches
        // the guards of 3 and then of 5.
        auto it = t.settlements[i].economy.businesses.begin();
        (++it)->second.construction = ConstructionState{{}, 0.0f, 10.0f};  // still being built
        (++it)->second.ruined = true;
        t.add_workshops(i, 1);
        t.settlements[i].economy.businesses.rbegin()->second.workers.assign(9, CitizenId{1});
    }
    const MilitaryStrength low = measure(t.settlements[0]);
    const MilitaryStrength high = measure(t.settlements[1]);
    EXPECT_EQ(low.guards, 4);
    EXPECT_FLOAT_EQ(low.strength, 2.0f);
    EXPECT_FLOAT_EQ(high.strength, 4.0f);
    EXPECT_FLOAT_EQ(defence_value(low), 6.0f + 2.0f);
}

TEST(MilitaryStrength, GuardsSaturate) {
    Theatre t;
    t.add_civilisation({});
    const std::size_t i = t.add_settlement(0, 0, 0, 0);
    // Each business fits in 16 bits by itself; only the sum passes the limit.
    t.add_guards(i, 40000);
    t.add_guards(i, 40000);  // 80000 would wrap to 14464
    EXPECT_EQ(measure(t.settlements[i]).guards, 65535);
}

}  // namespace
}  // namespace halvane
