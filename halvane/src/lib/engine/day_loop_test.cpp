/*
 * Steps small engines through the day loop and checks the day counter, the neighbour each
 * civilisation would contact, and that the thread count leaves the state alone. The scan tests
 * place settlements by hand so that distances can be worked out on paper; the contacts they expect
 * hold positions in the settlement list, not ids. The thread tests build a founded engine afresh
 * under each pool size, step it and compare full dumps with the run on one thread.
 */
#include "halvane/src/lib/engine/day_loop.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using testing::civilisation_def;

HalvaneEngine bare(std::vector<pellmark::CivilisationDef> civs) {
    auto world = testing::small_world(10, 10, [](std::uint32_t, std::uint32_t) { return true; });
    auto e = new_engine(std::move(world), testing::no_goods(), testing::kinds_of({}), civs, 7);
    if (!e) ADD_FAILURE() << e.error().full();
    return std::move(*e);
}

// Appends, so the order of calls sets each settlement's position, which the scan uses to break
// ties. The id is free to differ from the position.
void add_settlement(HalvaneEngine& e, std::uint16_t id, CivilisationId civ, std::int32_t x, std::int32_t y) {
    e.settlements.push_back(settlement_new(SettlementId{id}, civ, x, y, 16, Population{}, FoundingParameters{250, 1500, 0, {}}));
}

// With no settlements group_day_jobs returns just {0}, so every round has zero jobs and the passes
// after it must still move the day on.
TEST(StepDays, AdvancesTheDayAndLogsEachStep) {
    auto e = bare({civilisation_def("a", "human")});
    platform::log::Capture capture;
    step_days(e, 1);
    EXPECT_EQ(e.day, 1u);
    const auto events = capture.with_message("Stepping HalvaneEngine, days 0..1");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Debug);
    EXPECT_EQ(events[0].target, "halvane::lib::engine");
    step_days(e, 0);
    EXPECT_EQ(e.day, 1u);
    // From day 1 to 180, crossing the contact scans on days 90 and 180 and the decay on day 180.
    // The step is logged before the day rises, so the last message reads 179..180.
    step_days(e, 179);
    EXPECT_EQ(e.day, 180u);
    EXPECT_EQ(capture.with_message("Stepping HalvaneEngine, days 179..180").size(), 1u);
}

TEST(ContactScan, CapitalIsTheLowestIdAndTiesGoToTheEarlierNeighbour) {
    auto e = bare({civilisation_def("a", "human"), civilisation_def("b", "human"), civilisation_def("c", "human")});
    add_settlement(e, 5, 0, 0, 0);  // a's capital (lowest id), listed after id 6
    add_settlement(e, 1, 1, 3, 4);  // b, distance 25 from (0, 0)
    add_settlement(e, 2, 2, -4, 3);  // c, distance 25 too, later in the list
    // Inserting at the front moves the others up by one: id 0 is at position 0, id 5 at 1, id 1 at
    // 2 and id 2 at 3.
    e.settlements.insert(e.settlements.begin(), settlement_new(SettlementId{0}, 0, 50, 50, 16, Population{}, {}));
    // a's settlements: id 0 at (50, 50) is the capital.
    const auto contacts = contact_candidates(e, 90);
    ASSERT_EQ(contacts.size(), 3u);
    // Squared distances from (50, 50): 47² + 46² = 4325 to b and 54² + 47² = 5125 to c.
    EXPECT_EQ(contacts[0], (Contact{0, 0, 2}));  // nearest to (50, 50): b at (3, 4) before c
    EXPECT_EQ(contacts[1].capital, 2u);
    EXPECT_EQ(contacts[1].neighbour, 1u);  // b's nearest: a's id 5 at (0, 0), not c at distance 50
    EXPECT_EQ(contacts[2], (Contact{2, 3, 1}));

    // Equal squared distances: the earlier in the list wins.
    auto f = bare({civilisation_def("a", "human"), civilisation_def("b", "human"), civilisation_def("c", "human")});
    add_settlement(f, 0, 0, 0, 0);
    add_settlement(f, 1, 1, 3, 4);
    add_settlement(f, 2, 2, -4, 3);
    EXPECT_EQ(contact_candidates(f, 90)[0], (Contact{0, 0, 1}));
}

// Civilisation a has a capital but no foreign settlement to approach, and b has no capital, so
// each is passed over for a different reason.
TEST(ContactScan, LonelyCivilisationsAndCivilisationsWithoutSettlementsAreSkipped) {
    auto e = bare({civilisation_def("a", "human"), civilisation_def("b", "human")});
    add_settlement(e, 0, 0, 0, 0);
    add_settlement(e, 1, 0, 3, 0);
    EXPECT_TRUE(contact_candidates(e, 90).empty());
    scan_contacts(e, 90);
    EXPECT_TRUE(e.diplomacy.pending_actions.empty());
}

TEST(ContactScan, RecentContactBlocksFor365Days) {
    auto e = bare({civilisation_def("a", "human"), civilisation_def("b", "human")});
    add_settlement(e, 0, 0, 0, 0);
    add_settlement(e, 1, 1, 3, 0);
    // A contact blocks while today - last is under 365: 464 - 100 = 364 blocks, 465 - 100 = 365
    // does not. A last contact later than today, as 500 on day 90, counts as 0 days ago and
    // blocks; an unset one never does.
    struct Case {
        std::optional<std::uint64_t> last;
        std::uint64_t today;
        bool blocked;
    } cases[] = {{{}, 90, false}, {0, 364, true}, {0, 365, false}, {100, 464, true}, {100, 465, false}, {500, 90, true}};
    for (const auto& c : cases) {
        e.diplomacy.settlement_relations[{SettlementId{0}, SettlementId{1}}].last_contact = c.last;
        const auto contacts = contact_candidates(e, c.today);
        // Civilisations are scanned in order, so a's contact comes first if there is one. When a
        // is blocked, b's own contact may take that place, hence the check on the civilisation and
        // not just on an empty list.
        const bool a_scans = !contacts.empty() && contacts[0].civilisation == 0;
        EXPECT_EQ(a_scans, !c.blocked) << c.today;
    }
}

TEST(StepDays, StateAfter400DaysIsTheSameOnAnyThreadCount) {
    std::vector<std::string> dumps;
    for (int threads : {1, 2, 8}) {
        dumps.push_back(platform::with_threads(threads, [&] {
            HalvaneEngine e = testing::founded_engine(12, 1);
            step_days(e, 400);
            EXPECT_EQ(e.day, 400u);
            return testing::dump_engine(e);
        }));
    }
    EXPECT_EQ(testing::state_hash(dumps[0]), testing::state_hash(dumps[1]));
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(dumps[0], dumps[2]);
    // Keeps the comparisons from passing on dumps that are equal only because they hold next to
    // nothing.
    EXPECT_GT(dumps[0].size(), 1000u);
}


// A town big enough for its death trials' words to be worked out ahead on
// a worker keeps the same state on any thread count.
TEST(StepDays, ABigTownsDaysAreTheSameOnAnyThreadCount) {
    std::vector<std::string> dumps;
    // Words are worked out ahead only with more than one pool thread, so the run on 1 thread is
    // the reference without them.
    for (int threads : {1, 2, 8}) {
        dumps.push_back(platform::with_threads(threads, [&] {
            HalvaneEngine e = testing::founded_engine(6, 1);
            Population& people = e.settlements[0].population;
            // 600 households of four add 2400 citizens, above the 2048 at which plan_phase starts
            // working ahead.
            for (int h = 0; h < 600; ++h) {
                const HouseholdId home = create_household(people);
                // Spreads ages over 6000 to 19999 without randomness, so each run builds the same
                // town: h = 0, k = 1 gives 6911.
                const auto age = [h](int k) { return static_cast<std::uint16_t>(6000 + (h * 37 + k * 911) % 14000); };
                const auto man = create_citizen_in_household(people, home, age(0), 0);
                const auto woman = create_citizen_in_household(people, home, age(1), 1);
                EXPECT_TRUE(man && woman);
                if (h % 2 == 0) {
                    EXPECT_TRUE(marry_citizens(people, *man, *woman));
                }
                EXPECT_TRUE(create_citizen_in_household(people, home, age(2) % 5000, h % 3 == 0 ? 1 : 0));
                EXPECT_TRUE(create_citizen_in_household(people, home, age(3), h % 2));
            }
            people.changed = true;
            EXPECT_GE(people.citizens.size(), 2400u);
            step_days(e, 90);
            // If the town shrank below 2048, plan_phase would stop working ahead and the test
            // would no longer cover that path.
            EXPECT_GE(e.settlements[0].population.citizens.size(), 2048u) << "the town stays big enough";
            return testing::dump_engine(e);
        }));
    }
    EXPECT_EQ(testing::state_hash(dumps[0]), testing::state_hash(dumps[1]));
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(dumps[0], dumps[2]);
}

}  // namespace
}  // namespace halvane
