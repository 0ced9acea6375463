/*
 * Checks how a population hands out ids, links spouses and removes citizens. The tests call the
 * free functions on a fresh Population and read its maps, counters and changed flag directly. Ids
 * follow the order of creation, so literal ids in later lines stand for the order of the calls
 * above them. Where a failing call must leave no trace, the whole population is copied first and
 * compared afterwards. The removal tests start from family(), whose children decide which
 * household inherits.
 */
#include "halvane/src/lib/population/population.hpp"

#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace halvane {
namespace {

// Compared as text with the target of captured events, so it must stay equal to the string the
// population code logs under.
constexpr const char* kTarget = "halvane::lib::population::population";

TEST(Population, IdsStartAtZeroAndCitizensJoinAtTheEnd) {
    Population p;
    const HouseholdId h0 = create_household(p);
    const HouseholdId h1 = create_household(p);
    EXPECT_EQ(h0, HouseholdId{0});
    EXPECT_EQ(h1, HouseholdId{1});
    // An empty household does not count as a change; the flag is first raised by the citizens
    // created below.
    EXPECT_FALSE(p.changed);

    // Opened before the creations because their events are read from it further down.
    platform::log::Capture capture;
    const auto a = create_citizen_in_household(p, h1, 7000, 0);
    const auto b = create_citizen_in_household(p, h1, 100, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, CitizenId{0});
    EXPECT_EQ(*b, CitizenId{1});
    EXPECT_TRUE(p.changed);
    EXPECT_EQ(p.households.at(h1).members, (std::vector<CitizenId>{*a, *b}));
    const Citizen& c = p.citizens.at(*b);
    // The positional order is spouse, two parents, id, age in days, household and the female flag,
    // so a newly created citizen has no relatives.
    EXPECT_EQ(c, (Citizen{std::nullopt, std::nullopt, std::nullopt, *b, 100, h1, 1}));

    const auto events = capture.with_message("Created new citizen CitizenId(1) in household HouseholdId(1)");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Debug);
    EXPECT_EQ(events[0].target, kTarget);
}

TEST(Population, MissingHouseholdLogsFailsAndChangesNothing) {
    Population p;
    create_household(p);
    ASSERT_TRUE(create_citizen_in_household(p, HouseholdId{0}, 1, 0));
    // The setup call raised the flag. Lowered again before the copy, it would reveal a failing
    // call that raises it.
    p.changed = false;
    const Population before = p;

    platform::log::Capture capture;
    const auto r = create_citizen_in_household(p, HouseholdId{7}, 1, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "Household HouseholdId(7) does not exist");
    EXPECT_EQ(p, before);
    const auto events = capture.with_message("Failed to create citizen in household HouseholdId(7): household does not exist");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Error);
    EXPECT_EQ(events[0].target, kTarget);
    EXPECT_TRUE(events[0].fields.empty());

    // The failed call used up no id: citizen 0 exists, and the next one gets 1, not 2.
    const auto next = create_citizen_in_household(p, HouseholdId{0}, 1, 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, CitizenId{1});
}

TEST(Population, CountersWrapAndSkipIdsInUse) {
    Population p;
    p.next_household_id = 65535;
    EXPECT_EQ(create_household(p), HouseholdId{65535});
    EXPECT_EQ(create_household(p), HouseholdId{0});
    // The counter is put back on a taken id. The search passes 65535, wraps to 0, passes that too
    // and settles on 1.
    p.next_household_id = 65535;
    EXPECT_EQ(create_household(p), HouseholdId{1});  // 65535 and 0 still exist

    p.next_citizen_id = 65535;
    EXPECT_EQ(*create_citizen_in_household(p, HouseholdId{0}, 1, 0), CitizenId{65535});
    EXPECT_EQ(*create_citizen_in_household(p, HouseholdId{0}, 1, 0), CitizenId{0});
    // The same for citizens: 0 is taken, so 1 is given. A reused id would leave fewer than three
    // records in the map.
    p.next_citizen_id = 0;
    EXPECT_EQ(*create_citizen_in_household(p, HouseholdId{0}, 1, 0), CitizenId{1});
    EXPECT_EQ(p.citizens.size(), 3u);
}

TEST(Marry, LinksBothAndReportsTheFirstMissing) {
    Population p;
    const HouseholdId h = create_household(p);
    const CitizenId a = *create_citizen_in_household(p, h, 7000, 0);
    const CitizenId b = *create_citizen_in_household(p, h, 7000, 1);
    const CitizenId c = *create_citizen_in_household(p, h, 7000, 1);
    // Creation raised the flag; lowering it lets the check below show that a marriage does not.
    p.changed = false;
    ASSERT_TRUE(marry_citizens(p, a, b));
    EXPECT_EQ(p.citizens.at(a).spouse, b);
    EXPECT_EQ(p.citizens.at(b).spouse, a);
    EXPECT_FALSE(p.changed);

    // Remarrying overwrites a's link; the former spouse keeps its own.
    ASSERT_TRUE(marry_citizens(p, a, c));
    EXPECT_EQ(p.citizens.at(a).spouse, c);
    EXPECT_EQ(p.citizens.at(b).spouse, a);

    // The first citizen's link is written before the second is found missing, so a ends up
    // pointing at 40 although the call reports an error.
    const auto missing_b = marry_citizens(p, a, CitizenId{40});
    ASSERT_FALSE(missing_b);
    EXPECT_EQ(missing_b.error().full(), "Citizen CitizenId(40) does not exist");
    EXPECT_EQ(p.citizens.at(a).spouse, CitizenId{40});

    // With the first citizen missing the call stops before any write, so the whole population
    // compares equal.
    const Population before = p;
    const auto missing_a = marry_citizens(p, CitizenId{41}, a);
    ASSERT_FALSE(missing_a);
    EXPECT_EQ(missing_a.error().full(), "Citizen CitizenId(41) does not exist");
    EXPECT_EQ(p, before);
}

// Household 0: parent (id 0) with spouse (id 1); household 1: their child
// (id 2, 20 years); household 2: a second child (id 3) of the same age.
Population family() {
    Population p;
    const HouseholdId h0 = create_household(p);
    const HouseholdId h1 = create_household(p);
    const HouseholdId h2 = create_household(p);
    const CitizenId parent = *create_citizen_in_household(p, h0, 20000, 0);
    const CitizenId spouse = *create_citizen_in_household(p, h0, 20000, 1);
    (void)marry_citizens(p, parent, spouse);
    // The loop order fixes the ids: child 2 lives in household 1 and child 3 in household 2. Both
    // are 7300 days old, which makes the age a tie until a test changes it.
    for (HouseholdId h : {h1, h2}) {
        const CitizenId child = *create_citizen_in_household(p, h, 7300, 0);
        p.citizens.at(child).parent_a = parent;
        p.citizens.at(child).parent_b = spouse;
    }
    // Lowered so that a test sees only the change made by its own call.
    p.changed = false;
    return p;
}

TEST(RemoveCitizen, ClearsSpouseAndKeepsHouseholdWithMembers) {
    Population p = family();
    // The spouse, citizen 1, still lives in household 0, so the household stays and no heir is
    // sought.
    ASSERT_TRUE(remove_citizen(p, CitizenId{0}));
    EXPECT_TRUE(p.changed);
    EXPECT_FALSE(p.citizens.contains(CitizenId{0}));
    EXPECT_EQ(p.citizens.at(CitizenId{1}).spouse, std::nullopt);
    EXPECT_EQ(p.households.at(HouseholdId{0}).members, (std::vector<CitizenId>{CitizenId{1}}));
    EXPECT_TRUE(p.dissolved_households.empty());
}

TEST(RemoveCitizen, LastMemberDissolvesWithTheOldestChildsHouseholdAsHeir) {
    Population p = family();
    ASSERT_TRUE(remove_citizen(p, CitizenId{0}));
    // This empties household 0. The removed citizen is the children's parent_b, so the heir is
    // found through that link as well as through parent_a.
    ASSERT_TRUE(remove_citizen(p, CitizenId{1}));
    EXPECT_FALSE(p.households.contains(HouseholdId{0}));
    // Two children of one age: the higher id (3, in household 2) decides.
    ASSERT_EQ(p.dissolved_households.size(), 1u);
    EXPECT_EQ(p.dissolved_households[0], (DissolvedHousehold{HouseholdId{0}, HouseholdId{2}}));

    p.citizens.at(CitizenId{2}).age_days = 7301;
    // Citizen 3 lived alone, so household 2 dissolves too and its entry is appended after that of
    // household 0.
    ASSERT_TRUE(remove_citizen(p, CitizenId{3}));  // childless: no heir
    EXPECT_EQ(p.dissolved_households.back(), (DissolvedHousehold{HouseholdId{2}, std::nullopt}));
}

TEST(RemoveCitizen, OlderChildWinsOverHigherId) {
    Population p = family();
    // One day more is enough: 7301 against 7300 beats the higher id of citizen 3, and household 1
    // inherits.
    p.citizens.at(CitizenId{2}).age_days = 7301;
    // Removed in the opposite order to the test above, so the last member is now the children's
    // parent_a.
    ASSERT_TRUE(remove_citizen(p, CitizenId{1}));
    ASSERT_TRUE(remove_citizen(p, CitizenId{0}));
    ASSERT_EQ(p.dissolved_households.size(), 1u);
    EXPECT_EQ(p.dissolved_households[0].heir, HouseholdId{1});
}

TEST(RemoveCitizen, MissingCitizenChangesNothing) {
    Population p = family();
    // The copy is compared after the failed call and covers members, links and the changed flag
    // together.
    const Population before = p;
    const auto r = remove_citizen(p, CitizenId{12});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "Citizen CitizenId(12) does not exist");
    EXPECT_EQ(p, before);
}

}  // namespace
}  // namespace halvane
