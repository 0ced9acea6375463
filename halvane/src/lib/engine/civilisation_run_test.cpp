// Fifty years of the civilisation passes on a generated world with the
// shipped definitions: the same bits on 1, 2 and 8 threads; and a war that
// the contact scan starts and trade feels the same day.
#include <gtest/gtest.h>

#include <iostream>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/civilisation_tally.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

struct FiftyYears {
    testing::CivilisationTally tally;
    std::uint64_t logged = 0;
    std::string dump;
};

FiftyYears fifty_years(int threads) {
    return platform::with_threads(threads, [] {
        platform::log::Capture capture;
        HalvaneEngine e = testing::founded_engine(6, 1);
        FiftyYears run;
        run.tally = testing::step_and_tally(e, 50 * 365);
        run.logged = capture.with_message("diplomatic event").size();
        run.dump = testing::dump_engine(e);
        return run;
    });
}

TEST(CivilisationPasses, FiftyYearsAreTheSameOnAnyThreadCount) {
    const FiftyYears one = fifty_years(1);
    const FiftyYears two = fifty_years(2);
    const FiftyYears eight = fifty_years(8);
    EXPECT_EQ(testing::state_hash(one.dump), testing::state_hash(eight.dump));
    EXPECT_EQ(one.dump, two.dump);
    EXPECT_EQ(one.dump, eight.dump);
    EXPECT_EQ(one.tally.events_by_kind, eight.tally.events_by_kind);

    const auto& t = one.tally;
    EXPECT_GT(t.events("Insulted") + t.events("Praised"), 0u);
    // Only wars, peace and encroachment are logged.
    EXPECT_EQ(one.logged, t.events("WarDeclared") + t.events("PeaceMade") + t.events("TerritorialEncroachment"));
    std::cout << "fifty years, 6 settlements: " << t.text() << '\n';
}

TEST(CivilisationPasses, AHostileNeighbourIsAttackedOnTheScanDayAndTheRouteCloses) {
    pellmark::Culture warlike;
    warlike.values.militarism = 0.9f;
    warlike.values.expansionism = 0.9f;
    auto a = testing::civilisation_def("a", "human", warlike);
    a.natural_relations["b"] = -0.8f;
    auto b = testing::civilisation_def("b", "human");
    const auto& defs = testing::shipped_definitions();
    auto made = new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, {a, b}, 3);
    ASSERT_TRUE(made) << made.error().full();
    HalvaneEngine& e = *made;
    // A few people on each side, too few to raise an army: the war stands
    // without battles.
    for (const std::uint16_t id : {0, 1}) {
        Population people;
        for (int h = 0; h < 2; ++h) {
            const HouseholdId household = create_household(people);
            (void)create_citizen_in_household(people, household, 9000, 0);
            (void)create_citizen_in_household(people, household, 9000, 1);
        }
        e.settlements.push_back(settlement_new(SettlementId{id}, id, id * 3, 0, 16, std::move(people),
                                               FoundingParameters{250, 1500, 0, e.civilisations[id].culture}));
    }
    platform::log::Capture capture;
    const auto t = testing::step_and_tally(e, 89);
    EXPECT_TRUE(t.events_by_kind.empty());
    EXPECT_TRUE(e.trade.routes.at(route_key(0, 1)).open);

    step_days(e, 1);  // day 90: the scan queues the war and the same day's pass declares it
    ASSERT_EQ(e.diplomacy.recent_events.size(), 1u);
    const DiplomaticEvent& war = e.diplomacy.recent_events.back();
    EXPECT_EQ(war, (DiplomaticEvent{DiplomaticEventKind{DiplomaticEventTag::WarDeclared}, 90, SettlementId{0},
                                    SettlementId{1}, 0, 1}));
    EXPECT_EQ(e.diplomacy.treaties.at({0, 1}), (TreatyFlags{1, 0, 0, 0, 0}));
    EXPECT_FALSE(e.trade.routes.at(route_key(0, 1)).open);
    const auto logged = capture.with_message("diplomatic event");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].field("kind")->text(), "WarDeclared");
    EXPECT_EQ(logged[0].field("day")->text(), "90");

    // Day 180: a, already at war, insults instead; the decay that follows
    // leaves the warring pair's historical opinion as it is.
    step_days(e, 90);
    EXPECT_EQ(e.diplomacy.recent_events.back().kind.tag, DiplomaticEventTag::Insulted);
    EXPECT_EQ(e.diplomacy.relations.at({1, 0}).historical, -0.02f);
}

}  // namespace
}  // namespace halvane
