/*
 * Pins the exact texts of the formatters by comparing whole strings, so a changed space,
 * separator, sign or number of decimals fails a test. Most inputs are literals; the goods texts
 * use a two-item set built by grain_and_tools.
 */
#include "halvane/src/bin/snapshot/formatters.hpp"

#include <gtest/gtest.h>

namespace halvane::viewer {
namespace {

// Freight names goods by their position in the set, so the insertion order matters: 0 is grain and
// 1 is tools.
pellmark::DefinitionSet<pellmark::GoodDef> grain_and_tools() {
    pellmark::DefinitionSet<pellmark::GoodDef> goods;
    for (const char* name : {"grain", "tools"}) {
        pellmark::GoodDef g;
        g.id = name;
        g.name = name;
        EXPECT_TRUE(goods.insert(g));
    }
    return goods;
}

TEST(HouseholdNumber, KeepsTheDigitsOfTheId) {
    EXPECT_EQ(household_number_text(HouseholdId(7)), "7");
    // Zero must still give one digit, not an empty text.
    EXPECT_EQ(household_number_text(HouseholdId(0)), "0");
    EXPECT_EQ(household_number_text(HouseholdId(65535)), "65535");
}

TEST(GoodsList, ItemsFoodAndTravelCost) {
    const auto goods = grain_and_tools();
    TradeRecord entry;
    entry.freight = {{0, 1.5f}, {1, 0.5f}};
    entry.provisions = 3.0f;
    entry.transport_cost = 12;
    EXPECT_EQ(goods_list_text(goods, entry), "1.5 grain, 0.5 tools · 3.0 food · 12 travel cost");
    // With no goods the leading separator stays, and a negative travel cost keeps its sign.
    entry.freight.clear();
    entry.transport_cost = -4;
    EXPECT_EQ(goods_list_text(goods, entry), " · 3.0 food · -4 travel cost");
}

TEST(TreatyText, DefaultAndWar) {
    EXPECT_EQ(treaty_text(TreatyFlags{}), "Peace · trade yes · borders yes · defense pact no · NAP no");
    // Each flag is the opposite of its default, so a field that ignored its flag would show.
    EXPECT_EQ(treaty_text(TreatyFlags{1, 0, 0, 1, 1}), "War · trade no · borders no · defense pact yes · NAP yes");
}

TEST(ShortestFloat, WholeValuesGetPointZero) {
    // 0.1f is not exact in binary: widened to double it would print as 0.10000000149011612. The
    // expected "0.1" shows that the shortest text is found for the float itself.
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1.0"}, {0.25f, "0.25"}, {0.1f, "0.1"}, {-3.0f, "-3.0"}, {0.0f, "0.0"}, {12.5f, "12.5"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(shortest_float_text(v), text) << v;
}

// Praise and MakePeace are the first and last of the 24 names and ProposeNonAggressionPact stands
// at index 12, so a shifted table would show. 1.0f must keep its ".0" inside the braces.
TEST(ActionText, OnlySendAidCarriesAField) {
    EXPECT_EQ(action_text(DiplomaticAction{DiplomaticActionTag::SendAid, 0.25f}), "SendAid { magnitude: 0.25 }");
    EXPECT_EQ(action_text(DiplomaticAction{DiplomaticActionTag::SendAid, 1.0f}), "SendAid { magnitude: 1.0 }");
    EXPECT_EQ(action_text(DiplomaticAction{DiplomaticActionTag::Praise}), "Praise");
    EXPECT_EQ(action_text(DiplomaticAction{DiplomaticActionTag::MakePeace}), "MakePeace");
    EXPECT_EQ(action_text(DiplomaticAction{DiplomaticActionTag::ProposeNonAggressionPact}), "ProposeNonAggressionPact");
}

TEST(EventText, PrintedForms) {
    using E = DiplomaticEventTag;
    // Only the fields that the tag prints are set; the others keep their defaults and must not
    // appear in the text.
    DiplomaticEventKind battle{E::BattleResolved};
    battle.attacker_won = true;
    battle.attackers_lost = 12;
    battle.defenders_lost = 30;
    battle.ruins = 2;
    DiplomaticEventKind founded{E::ColonyFounded};
    founded.settlers = 48;
    // Inside an event the charter prints as its variant name, "Crown", not as the words
    // charter_text gives.
    founded.charter = ColonyCharter::Crown;
    DiplomaticEventKind levy{E::ColonialLevyPaid};
    levy.amount = -5;
    levy.goods = 2.0f;
    DiplomaticEventKind dispatched{E::ExpeditionDispatched};
    dispatched.settlers = 9;
    // Text fields are printed with quotation marks, unlike the numbers and the charter.
    dispatched.motive = "claim";
    DiplomaticEventKind aid{E::AidSent};
    aid.magnitude = 1.0f;
    const std::pair<DiplomaticEventKind, const char*> cases[] = {
        {battle, "BattleResolved { attacker_won: true, attackers_lost: 12, defenders_lost: 30, ruins: 2 }"},
        {founded, "ColonyFounded { settlers: 48, charter: Crown }"},
        {levy, "ColonialLevyPaid { amount: -5, goods: 2.0 }"},
        {dispatched, "ExpeditionDispatched { settlers: 9, motive: \"claim\" }"},
        {aid, "AidSent { magnitude: 1.0 }"},
        {DiplomaticEventKind{E::Praised}, "Praised"},
        {DiplomaticEventKind{E::JoinedRebellion}, "JoinedRebellion"},
        {DiplomaticEventKind{E::TerritorialEncroachment}, "TerritorialEncroachment"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(event_text(kind), text);
}

TEST(NumberForms, FixedAndSigned) {
    EXPECT_EQ(signed_fixed_text(0.0, 2), "+0.00");
    // Negative zero must read like zero. The rows after it cover rounding, 0.456 to "+0.46", and a
    // minus sign that has to stay.
    EXPECT_EQ(signed_fixed_text(-0.0, 2), "+0.00");
    EXPECT_EQ(signed_fixed_text(0.456, 2), "+0.46");
    EXPECT_EQ(signed_fixed_text(-0.25, 2), "-0.25");
    EXPECT_EQ(fixed_text(73.4, 0), "73");
}

}  // namespace
}  // namespace halvane::viewer
