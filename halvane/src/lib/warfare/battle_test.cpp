/*
 * Plays single battles on a small map and checks the winner, the dead, the events and the lasting
 * effects on tributes, occupations and exhaustion. Tests build a theatre with two civilisations at
 * war, adjust its guards, workshops or allies, and send campaigns through resolve_battles; they
 * then read the result from the theatre and its recent events. The attacker is usually given 400
 * adults and full militarism, which makes a reserve of 100, so that the expected numbers can be
 * worked out by hand.
 */
#include "halvane/src/lib/warfare/battle.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/war_fixture.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

using pellmark::CulturalValues;
using testing::Theatre;

constexpr std::uint64_t kDay = 61;

// Civilisation 0 attacks from settlement 0 at (0, 0); civilisation 1 holds
// settlement 1 at (10, 0). The settlements take their civilisation's culture.
Theatre battlefield(const CulturalValues& attacker, std::uint32_t attacker_adults, const CulturalValues& defender,
                    std::uint32_t defender_adults) {
    Theatre t;
    t.add_civilisation(attacker);
    t.add_civilisation(defender);
    t.add_settlement(0, 0, 0, attacker_adults);
    t.add_settlement(1, 10, 0, defender_adults);
    // Without a war between the two, a battle would end before any effect.
    t.set_war(0, 1);
    return t;
}

// With the default supply and equipment both factors are 1, so the attack equals the force as long
// as the home reserve covers it and there are no guards. The id matters only when two campaigns
// run against each other.
Campaign arriving(std::uint16_t force, float supply = 1.0f, float equipment = 1.0f, std::uint64_t id = 0) {
    Campaign c;
    c.id = id;
    c.origin = SettlementId{0};
    c.target = SettlementId{1};
    c.force = force;
    c.departure_day = kDay - 1;
    c.arrival_day = kDay;
    c.last_supplied_day = kDay - 1;
    c.supply = supply;
    c.equipment = equipment;
    return c;
}

// Goes through resolve_battles, so the choice between opposing campaigns is tested too. The
// context is built anew for each call, while the theatre carries its state from one call to the
// next.
void fight(Theatre& t, const std::vector<Campaign>& arrived) {
    WarContext war{kDay, t.settlements, t.diplomacy, testing::war_goods(), testing::war_kinds(), t.civilisations};
    resolve_battles(t.warfare, war, arrived);
}

std::vector<DiplomaticEvent> events(const Theatre& t) { return {t.diplomacy.recent_events.begin(), t.diplomacy.recent_events.end()}; }

// Throws when no battle was recorded, so a test that expected one fails there instead of reading a
// missing event.
const DiplomaticEvent& battle_event(const Theatre& t) {
    for (const auto& e : t.diplomacy.recent_events) {
        if (e.kind.tag == DiplomaticEventTag::BattleResolved) return e;
    }
    throw std::runtime_error("no battle");
}

// Tribute-minded conqueror: annexation score below 0.55 against anyone.
constexpr CulturalValues kRaider{.militarism = 1.0f, .private_property = 0.5f};

// Guard counts come in neighbouring pairs, one just below the attack and one just above, so a
// small change to a weight flips a result. For instance 47 guards defend with 94 x 1.05 = 98.7 and
// 48 with 100.8, on either side of an attack of 100.
TEST(Battle, WeightOfSupplyEquipmentAndTheHomeReserve) {
    struct Case {
        std::uint32_t attacker_adults;  // militarism 1: a quarter are reserve
        std::uint16_t force;
        float supply, equipment;
        std::uint16_t defender_guards;  // defence 2 per guard, times 1.05
        bool won;
    };
    const Case cases[] = {
        {400, 100, 1.0f, 1.0f, 47, true},    // 100 against 98.7
        {400, 100, 1.0f, 1.0f, 48, false},   // 100 against 100.8
        {400, 100, 0.0f, 1.0f, 21, true},    // 45 against 44.1
        {400, 100, 0.0f, 1.0f, 22, false},   // 45 against 46.2
        {400, 100, 1.0f, 0.0f, 23, true},    // 50 against 48.3
        {160, 100, 1.0f, 1.0f, 20, false},   // home reserve 40 fields 40 against 42
        {0, 10, 1.0f, 1.0f, 0, false},       // nothing against nothing: the defender holds
    };
    for (const Case& c : cases) {
        // Ten adults of a culture without militarism give the defender no reserve, so the guards
        // alone make up its defence.
        Theatre t = battlefield(kRaider, c.attacker_adults, {}, 10);
        if (c.defender_guards) t.add_guards(1, c.defender_guards);
        fight(t, {arriving(c.force, c.supply, c.equipment)});
        EXPECT_EQ(battle_event(t).kind.attacker_won, c.won) << c.defender_guards;
    }
}

// Follows the losses from the event to the citizens left at home. There is no third settlement to
// take refugees, so the citizen counts change by the casualties alone.
TEST(Battle, CasualtiesOnBothSides) {
    struct Case {
        std::uint32_t attacker_adults, defender_adults;
        std::uint16_t force, defender_guards;
        std::uint16_t attackers_lost, defenders_lost;
    };
    const Case cases[] = {
        {160, 200, 100, 100, 45, 2},  // beaten: ceil(0.45 x 100) at home; ceil(0.18 x 10) defenders
        {30, 200, 100, 100, 30, 2},   // fewer adults at home than the loss
        {400, 10, 100, 0, 20, 1},     // victory: ceil(0.2 x 100); reserve 0 still loses one
        {400, 400, 100, 0, 20, 9},    // victory: ceil(0.45 x 20)
    };
    for (const Case& c : cases) {
        Theatre t = battlefield(kRaider, c.attacker_adults, {}, c.defender_adults);
        if (c.defender_guards) t.add_guards(1, c.defender_guards);
        fight(t, {arriving(c.force)});
        const auto& k = battle_event(t).kind;
        EXPECT_EQ(k.attackers_lost, c.attackers_lost);
        EXPECT_EQ(k.defenders_lost, c.defenders_lost);
        // The event must report what was really removed: with 30 adults and 45 asked for, it says
        // 30 and nobody is left.
        EXPECT_EQ(t.settlements[0].population.citizens.size(), c.attacker_adults - c.attackers_lost);
        EXPECT_EQ(t.settlements[1].population.citizens.size(), c.defender_adults - c.defenders_lost);
    }
}

// Takes a victory to each of its three endings and checks that the other two leave no trace.
TEST(Battle, VictoryEndsInAnnexationOrTribute) {
    struct Case {
        CulturalValues attacker, defender;
        enum { Replaced, Occupied, Tribute } outcome;
        std::int64_t tribute;
    };
    const Case cases[] = {
        {{.hierarchy = 1.0f, .militarism = 1.0f, .openness = 0.0f, .expansionism = 1.0f}, {}, Case::Replaced, 0},
        {{.hierarchy = 0.3f, .militarism = 1.0f, .openness = 0.5f, .expansionism = 1.0f}, {}, Case::Occupied, 0},
        {{.hierarchy = 1.0f, .militarism = 1.0f, .expansionism = 1.0f}, {.collectivism = 1.0f, .tradition = 1.0f},
         Case::Tribute, 25},
        {kRaider, {}, Case::Tribute, 63},  // 62.5 rounds away from zero
    };
    for (const Case& c : cases) {
        Theatre t = battlefield(c.attacker, 400, c.defender, 10);
        fight(t, {arriving(100)});
        const Settlement& d = t.settlements[1];
        const std::vector<DiplomaticEvent> ev = events(t);
        // The battle comes first and its outcome second; the checks below rely on that order.
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_TRUE(ev[0].kind.attacker_won);
        if (c.outcome == Case::Tribute) {
            EXPECT_EQ(d.civilisation, 1);
            EXPECT_EQ(ev[0].target_civilisation, 1);
            EXPECT_EQ(ev[1].kind.tag, DiplomaticEventTag::TributeEstablished);
            EXPECT_EQ(ev[1].kind.amount, c.tribute);
            EXPECT_EQ(ev[1].actor_settlement, SettlementId{1});
            EXPECT_EQ(ev[1].actor_civilisation, 1);
            EXPECT_EQ(ev[1].target_civilisation, 0);
            EXPECT_EQ(t.warfare.tributes, (std::vector<TributeAgreement>{
                                              {SettlementId{1}, SettlementId{0}, c.tribute, testing::kFood, 10.0f, kDay + 30, 0}}));
            EXPECT_TRUE(t.warfare.occupations.empty());
            continue;
        }
        EXPECT_EQ(d.civilisation, 0);
        EXPECT_EQ(ev[0].target_civilisation, 0);  // both sides now the attacker's
        EXPECT_EQ(ev[1].kind.tag, DiplomaticEventTag::SettlementAnnexed);
        EXPECT_EQ(ev[1].kind.cultural_replacement, c.outcome == Case::Replaced);
        EXPECT_TRUE(t.warfare.tributes.empty());
        if (c.outcome == Case::Replaced) {
            EXPECT_EQ(d.culture, t.civilisations[0].culture);
            EXPECT_TRUE(t.warfare.occupations.empty());
        } else {
            // The settlement changes hands but keeps the culture it started with.
            EXPECT_EQ(d.culture, t.civilisations[1].culture);
            EXPECT_EQ(t.warfare.occupations, (std::vector<Occupation>{{SettlementId{1}, 0, 1, 0.0f}}));
        }
    }
}

// The old agreement names no good, while a new one would carry the food position. Finding that
// field still empty shows that the entry was renewed in place, with the amount, due day and missed
// count reset.
TEST(Battle, ANewVictoryRenewsTheTribute) {
    Theatre t = battlefield(kRaider, 400, {}, 400);
    t.warfare.tributes.push_back({SettlementId{1}, SettlementId{0}, 5, std::nullopt, 10.0f, 20, 2});
    fight(t, {arriving(100)});
    EXPECT_EQ(t.warfare.tributes, (std::vector<TributeAgreement>{
                                      {SettlementId{1}, SettlementId{0}, 63, std::nullopt, 10.0f, kDay + 30, 0}}));
}

// The old entry for settlement 1 is removed and the new one is appended, so the untouched entry
// for settlement 5 moves to the front.
TEST(Battle, ANewAnnexationReplacesTheOccupation) {
    const CulturalValues occupier{.hierarchy = 0.3f, .militarism = 1.0f, .openness = 0.5f, .expansionism = 1.0f};
    Theatre t = battlefield(occupier, 400, {}, 10);
    t.warfare.occupations.push_back({SettlementId{1}, 1, 0, 0.6f});
    t.warfare.occupations.push_back({SettlementId{5}, 1, 0, 0.2f});
    fight(t, {arriving(100)});
    EXPECT_EQ(t.warfare.occupations, (std::vector<Occupation>{{SettlementId{5}, 1, 0, 0.2f}, {SettlementId{1}, 0, 1, 0.0f}}));
}

// Runs once with other settlements to flee to and once without, where the homeless must stay
// counted at the defender.
TEST(Battle, RuinedHomesSendRefugeesToTheNearestThirdSettlement) {
    for (const bool third : {true, false}) {
        Theatre t = battlefield(kRaider, 400, {.tradition = 1.0f}, 10);
        // One workshop more than a victory can ruin, so the limit of two shows.
        t.add_workshops(1, 3);
        // Someone homeless from before the battle has to move along with the new ones: 1 + 8 from
        // the two ruins makes the 9 expected below.
        t.settlements[1].displaced = 1;
        if (third) {
            t.add_settlement(0, 100, 0, 20);  // 2
            // It lies 2 from the defender against 90 for the other. The attacker, 10 away, is
            // never a refuge.
            t.add_settlement(0, 12, 0, 20);   // 3: nearest the defender
        }
        fight(t, {arriving(100)});
        EXPECT_EQ(battle_event(t).kind.ruins, 2u);
        if (third) {
            EXPECT_EQ(t.settlements[1].displaced, 0u);
            EXPECT_EQ(t.settlements[3].population.citizens.size(), 20u + 9u);
            EXPECT_GT(t.settlements[3].culture.values.tradition, 0.0f);  // the refugees' culture blends in
            EXPECT_EQ(t.settlements[2].population.citizens.size(), 20u);
        } else {
            EXPECT_EQ(t.settlements[1].displaced, 9u);
        }
    }
}

TEST(Battle, WarExhaustionGrowsWithTheLosses) {
    Theatre t = battlefield(kRaider, 400, {}, 400);
    t.add_workshops(1, 2);
    // Only the attacker's side starts with exhaustion, so one battle tests both adding to an entry
    // and creating one: 0.5 + 0.8 = 1.3 and 0.45 + 0.06 = 0.51.
    t.warfare.war_exhaustion[{0, 1}] = 0.5f;
    fight(t, {arriving(100)});
    const auto& k = battle_event(t).kind;
    ASSERT_EQ(k.attackers_lost, 20);
    ASSERT_EQ(k.defenders_lost, 9);
    EXPECT_FLOAT_EQ(t.warfare.war_exhaustion.at({0, 1}), 0.5f + 0.04f * 20.0f);
    EXPECT_FLOAT_EQ(t.warfare.war_exhaustion.at({1, 0}), 0.05f * 9.0f + 0.03f * 2.0f);
}

TEST(Battle, AlliesHelpTheDefenceAndContingentsBleed) {
    // Settlement 2 of civilisation 2 holds a pact with the defender: it adds
    // 0.35 of its defence (60 guards: 120 -> 42), whatever the contingents.
    for (const std::uint16_t guards : {std::uint16_t{0}, std::uint16_t{60}}) {
        Theatre t = battlefield(kRaider, 400, {}, 10);
        t.add_civilisation({});
        t.set_defensive_pact(1, 2);
        t.add_guards(1, 30);  // 60 x 1.05 = 63 alone
        // Without it the ally would be the nearest third settlement and take the homeless in, and
        // its citizen count would no longer show the losses alone.
        t.add_settlement(0, 11, 0, 5);  // the refuge of the ruined guardhouse's homeless
        const std::size_t ally = t.add_settlement(2, 50, 0, 100);
        // With these guards the defence is at least (60 + 42) x 1.05 = 107.1 against 80, so the
        // ally turns the victory into a defeat.
        if (guards) t.add_guards(ally, guards);
        Campaign c = arriving(80);  // attack 80
        // Settlement 3 is the ally itself; settlement 9 does not exist, so its contingent must be
        // skipped without harm.
        c.allies = {{SettlementId{3}, 10}, {SettlementId{9}, 10}};
        fight(t, {c});
        const bool won = guards == 0;
        EXPECT_EQ(battle_event(t).kind.attacker_won, won);
        // max(1, ceil(0.2 x 10)) after a victory, ceil(0.35 x 10) after a defeat.
        EXPECT_EQ(t.settlements[ally].population.citizens.size(), won ? 98u : 96u);
    }
}

// Covers two early ends of a battle: first no war, then a war between the civilisations while both
// settlements belong to the same one. Neither may leave an event or a casualty.
TEST(Battle, NothingHappensWithoutAWar) {
    Theatre t = battlefield(kRaider, 400, {}, 10);
    t.set_war(0, 1, false);
    fight(t, {arriving(100)});
    t.set_war(0, 1);
    t.settlements[1].civilisation = 0;  // meanwhile one civilisation
    fight(t, {arriving(100)});
    EXPECT_TRUE(t.diplomacy.recent_events.empty());
    EXPECT_EQ(t.settlements[0].population.citizens.size(), 400u);
    EXPECT_EQ(t.settlements[1].population.citizens.size(), 10u);
}

// Both settlements have a reserve of 100. Campaign 3 attacks with 50 and is beaten, losing
// ceil(0.45 x 50) = 23, while the defender loses ceil(0.18 x 100) = 18. Campaign 7 gets no battle
// of its own, so one line is logged.
TEST(Battle, ArmiesThatMetFightOneBattleAndTheLineIsLogged) {
    platform::log::Capture capture;
    Theatre t = battlefield(kRaider, 400, kRaider, 400);
    Campaign back = arriving(50, 1.0f, 1.0f, 3);
    back.origin = SettlementId{1};
    back.target = SettlementId{0};
    fight(t, {back, arriving(100, 1.0f, 1.0f, 7)});
    const auto lines = capture.with_message("battle resolved");
    ASSERT_EQ(lines.size(), 1u);
    const auto& e = lines[0];
    EXPECT_EQ(e.target, "halvane::lib::warfare");
    EXPECT_EQ(e.level, platform::log::Level::Info);
    EXPECT_EQ(e.field("day")->text(), "61");
    EXPECT_EQ(e.field("attacker")->text(), "1");  // the older campaign attacks
    EXPECT_EQ(e.field("defender")->text(), "0");
    EXPECT_EQ(e.field("attacker_won")->text(), "false");
    EXPECT_EQ(e.field("attackers_lost")->text(), "23");
    EXPECT_EQ(e.field("defenders_lost")->text(), "18");
    EXPECT_EQ(e.field("ruins")->text(), "0");
}

TEST(Battle, AdoptCivilisation) {
    Theatre t = battlefield(kRaider, 10, {.collectivism = 1.0f, .tradition = 1.0f}, 10);
    t.civilisations[0].culture.government.administration = pellmark::AdministrationKind::Feudal;
    // Adoption runs on copies, which leaves the theatre's settlement unchanged as the measure for
    // both cases.
    Settlement kept = t.settlements[1];
    adopt_civilisation(kept, t.civilisations[0], false);
    EXPECT_EQ(kept.civilisation, 0);
    EXPECT_EQ(kept.culture, t.settlements[1].culture);
    EXPECT_EQ(kept.institutions, t.settlements[1].institutions);

    Settlement replaced = t.settlements[1];
    adopt_civilisation(replaced, t.civilisations[0], true);
    EXPECT_EQ(replaced.culture, t.civilisations[0].culture);
    EXPECT_EQ(replaced.institutions.tax_base, TaxBase::Head);  // feudal
    // Even a full change of culture and policies leaves the people as they were.
    EXPECT_EQ(replaced.population, t.settlements[1].population);
}

}  // namespace
}  // namespace halvane
