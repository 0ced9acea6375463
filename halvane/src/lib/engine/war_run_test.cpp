// A scripted war between two civilisations on a small world, stepped by the
// engine: the same battles, tribute, occupation and peace on 1, 2 and 8
// threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/engine.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "halvane/src/lib/testing/war_fixture.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using pellmark::CulturalValues;

// Centralization sits beside the values because it belongs to the culture's government, where
// two_civilisations puts it. The empty braces in the tests leave the values at their defaults.
struct Side {
    CulturalValues values;
    float centralization = 0.0f;
};

// Builds an engine on a 16 x 16 world that is all land. The order of the arguments fixes the
// indices the tests rely on: a becomes civilisation 0 and b becomes civilisation 1, whatever their
// values are.
HalvaneEngine two_civilisations(const Side& a, const Side& b) {
    auto world = testing::small_world(16, 16, [](std::uint32_t, std::uint32_t) { return true; });
    std::vector<pellmark::CivilisationDef> defs;
    for (const Side* s : {&a, &b}) {
        pellmark::Culture culture;
        culture.values = s->values;
        culture.government.centralization = s->centralization;
        defs.push_back(testing::civilisation_def(defs.empty() ? "raiders" : "farmers", "human", culture));
    }
    auto e = new_engine(std::move(world), std::make_shared<const GoodSet>(testing::war_goods()),
                        std::make_shared<const BusinessKindSet>(testing::war_kinds()), defs, 11);
    if (!e) ADD_FAILURE() << e.error().full();
    return std::move(*e);
}

// A settlement of `adults` with the civilisation's culture, its tradition set.
Settlement& settle(HalvaneEngine& e, CivilisationId civ, std::int32_t x, std::int32_t y, std::uint32_t adults,
                   float tradition) {
    // The theatre is scratch: add_settlement makes a population of the wanted size in it, and that
    // population alone goes into the settlement built below. The theatre gets the engine's
    // civilisations first, so that civ means the same in both.
    testing::Theatre people;
    people.civilisations = e.civilisations;
    const Settlement& made = people.settlements[people.add_settlement(civ, x, y, adults)];
    // The id is the current count, so the first call makes settlement 0 and the second settlement
    // 1. The tests name settlements by this order of calls.
    Settlement s = settlement_new(SettlementId{static_cast<std::uint16_t>(e.settlements.size())}, civ, x, y, 16,
                                  made.population, FoundingParameters{250, 1500, 0, e.civilisations[civ].culture});
    // Set before the policies are derived, so that whatever they take from the culture sees this
    // value and not the civilisation's own.
    s.culture.values.tradition = tradition;
    derive_settlement_policies(s);
    e.settlements.push_back(std::move(s));
    // The reference is meant for the calling statement: a further settle grows the container and
    // may move its elements.
    return e.settlements.back();
}

// What a run leaves behind for comparison. The occupations and tributes are copies taken on the
// way, so later days cannot alter them; idle_war fills only events and dump.
struct WarRun {
    std::vector<std::string> battles;  // "battle resolved" lines
    std::vector<std::string> events;   // warfare's and the peace's events, as text
    std::vector<Occupation> occupations_on_day_100;
    std::vector<TributeAgreement> tributes_on_day_200;
    std::string dump;
};

// Settlements come before civilisations, each pair as actor->target: "181 PeaceMade 0->2 0->1" is
// day 181, settlements 0 and 2, civilisations 0 and 1.
std::string event_line(const DiplomaticEvent& e) {
    return fmt::format("{} {} {}->{} {}->{}", e.day, diplomatic_event_text(e.kind), e.actor_settlement.value,
                       e.target_settlement.value, e.actor_civilisation, e.target_civilisation);
}

// Keeps, in log order, the events whose tag lies between the two named ones, both included. This
// leans on the order of the tags in DiplomaticEventTag: a war tag declared outside that range
// would drop out of the comparisons without a failure.
std::vector<std::string> war_events(const HalvaneEngine& e) {
    std::vector<std::string> out;
    for (const DiplomaticEvent& ev : e.diplomacy.recent_events) {
        const auto tag = static_cast<int>(ev.kind.tag);
        if (tag >= static_cast<int>(DiplomaticEventTag::WarDeclared) &&
            tag <= static_cast<int>(DiplomaticEventTag::OccupationCostPaid)) {
            out.push_back(event_line(ev));
        }
    }
    return out;
}

// Raiders (settlement 0) against two farming settlements: 1 without
// tradition is annexed and occupied, 2 with full tradition pays tribute.
WarRun fighting_war(int threads) {
    return platform::with_threads(threads, [] {
        platform::log::Capture capture;
        HalvaneEngine e = two_civilisations(
            {{.hierarchy = 0.3f, .militarism = 1.0f, .openness = 0.5f, .expansionism = 1.0f, .private_property = 0.5f},
             0.5f},
            {{}, 0.0f});
        settle(e, 0, 2, 2, 200, 0.0f).economy.stocks = {{testing::kFood, 500.0f}, {testing::kWeapons, 20.0f}};
        settle(e, 1, 4, 2, 40, 0.0f);
        settle(e, 1, 2, 6, 40, 1.0f);
        e.diplomacy.treaties[treaty_key(0, 1)].at_war = 1;
        WarRun run;
        // The run lasts 400 days and is cut at 100 and 200 only to copy the lists the test reads.
        step_days(e, 100);
        run.occupations_on_day_100 = e.warfare.occupations;
        step_days(e, 100);
        run.tributes_on_day_200 = e.warfare.tributes;
        step_days(e, 200);
        for (const auto& ev : capture.with_message("battle resolved")) {
            run.battles.push_back(platform::log::format_line(ev, false, false));
        }
        run.events = war_events(e);
        run.dump = testing::dump_engine(e);
        return run;
    });
}

// Two farming civilisations at war that are too weak to attack each other.
// They grow no food; their people age and die only on day 0, so that both
// sides are still there to grow weary.
WarRun idle_war(int threads) {
    return platform::with_threads(threads, [] {
        HalvaneEngine e = two_civilisations({{}, 0.0f}, {{}, 0.0f});
        settle(e, 0, 2, 2, 100, 0.0f).demography.cadence = SystemCadence{0};
        settle(e, 1, 6, 2, 100, 0.0f).demography.cadence = SystemCadence{0};
        e.diplomacy.treaties[treaty_key(0, 1)].at_war = 1;
        // The last two days are stepped singly to catch the hand-over: nothing is pending after
        // 389 days, day 390 queues an action, and day 391 makes the peace and clears at_war.
        step_days(e, 389);
        WarRun run;
        run.events.push_back(fmt::format("pending {}", e.diplomacy.pending_actions.size()));
        step_days(e, 1);
        for (const PendingAction& p : e.diplomacy.pending_actions) {
            run.events.push_back(fmt::format("390 pending {} {}->{}", static_cast<int>(p.action.tag), p.actor.value,
                                             p.target.value));
        }
        step_days(e, 1);
        for (const auto& ev : war_events(e)) run.events.push_back(ev);
        run.events.push_back(fmt::format("at war {}", e.diplomacy.treaties.at(treaty_key(0, 1)).at_war));
        run.dump = testing::dump_engine(e);
        return run;
    });
}

TEST(ScriptedWar, BattlesTributeAndOccupationOnAnyThreadCount) {
    // The run on one thread is the yardstick: it is held against fixed values, and the runs on
    // more threads need only equal it.
    const WarRun one = fighting_war(1);
    ASSERT_GE(one.battles.size(), 2u);
    EXPECT_EQ(one.battles[0],
              " INFO halvane::lib::warfare: battle resolved day=61 attacker=0 defender=1 attacker_won=true "
              "attackers_lost=9 defenders_lost=1 ruins=0");
    EXPECT_EQ(one.occupations_on_day_100.size(), 1u);
    EXPECT_EQ(one.occupations_on_day_100[0].settlement, SettlementId{1});
    EXPECT_EQ(one.occupations_on_day_100[0].occupier, 0);
    EXPECT_EQ(one.occupations_on_day_100[0].former_owner, 1);
    ASSERT_EQ(one.tributes_on_day_200.size(), 1u);
    EXPECT_EQ(one.tributes_on_day_200[0].payer, SettlementId{2});
    EXPECT_EQ(one.tributes_on_day_200[0].receiver, SettlementId{0});
    EXPECT_EQ(one.tributes_on_day_200[0].amount, 63);
    // Looks for a part of a line, so the first four expectations below hold on whichever day the
    // event fell, while the last one starts with 181 and so pins the day as well.
    const auto has = [&](const std::string& text) {
        return std::ranges::any_of(one.events, [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("SettlementAnnexed { cultural_replacement: false } 0->1 0->0"));
    EXPECT_TRUE(has("TributeEstablished { amount: 63 } 2->0 1->0"));
    EXPECT_TRUE(has("TributePaid { amount: 63 } 2->0 1->0"));
    EXPECT_TRUE(has("OccupationCostPaid { amount: 35 } 1->1 1->0"));
    // The farmers, who lost more than they can bear, ask for peace.
    EXPECT_TRUE(has("181 PeaceMade 0->2 0->1"));
    for (const int threads : {2, 8}) {
        const WarRun other = fighting_war(threads);
        EXPECT_EQ(other.battles, one.battles) << threads;
        EXPECT_EQ(other.events, one.events) << threads;
        EXPECT_EQ(other.dump, one.dump) << threads;
    }
}

TEST(ScriptedWar, PeaceAtMilitarismZeroOnDay390OnAnyThreadCount) {
    const WarRun one = idle_war(1);
    // Comparing the whole list fixes the order too, and a war event in the log besides the peace
    // would fail it. The 23 is the pending action's tag printed as a number.
    EXPECT_EQ(one.events, (std::vector<std::string>{"pending 0", "390 pending 23 0->1",
                                                    "391 PeaceMade 0->1 0->1", "at war 0"}));
    for (const int threads : {2, 8}) {
        const WarRun other = idle_war(threads);
        EXPECT_EQ(other.events, one.events) << threads;
        EXPECT_EQ(other.dump, one.dump) << threads;
    }
}

}  // namespace
}  // namespace halvane
