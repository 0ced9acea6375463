/*
 * Checks the capacity sums, the revision-keyed cache and the conditions table on small settlements
 * built by hand. Two helpers set up households and residences; a test that depends on housing then
 * refreshes the cache before it computes conditions, in the order the code under test needs. The
 * partial update is checked against a full rebuild of the same settlement, which ties the two
 * implementations together.
 */
#include "halvane/src/lib/settlement/household_housing.hpp"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

// A household of `members` people (ages and sexes do not matter here).
HouseholdId household_of(Settlement& s, std::size_t members) {
    // With `members` at 0 the household still exists, just with nobody in it.
    const HouseholdId h = create_household(s.population);
    for (std::size_t i = 0; i < members; ++i) (void)create_citizen_in_household(s.population, h, 9000, 0);
    return h;
}

// `kind` is the position in the list given to `kinds_of`, so 0 is the first kind listed. A null
// `resident` makes a building nobody lives in.
BusinessId house(Settlement& s, std::uint64_t kind, std::optional<HouseholdId> resident) {
    const auto id = create_business(s.economy, kind, government_owner(s.id), {}, 0.0f);
    // The resident is written straight into the business, so this has to come before the refresh
    // that is meant to see it.
    s.economy.businesses.at(*id).resident_household = resident;
    return *id;
}

TEST(HouseholdConditions, HousedWhenItsBuildingsHoldEveryMember) {
    auto kinds = testing::kinds_of({testing::residential_kind("house", 4), testing::residential_kind("cottage", 2)});
    struct Case {
        std::size_t members;
        bool second_building;
        bool housed;
    };
    // The cases sit on either side of the limit: both buildings hold 4 + 2 = 6, enough for six
    // members but not seven, and the house alone holds four but not five.
    for (const Case c : {Case{6, true, true}, Case{7, true, false}, Case{4, false, true}, Case{5, false, false}}) {
        Settlement s;
        const HouseholdId h = household_of(s, c.members);
        house(s, 0, h);  // under construction: still counts
        if (c.second_building) {
            // The second building is finished and ruined, and its 2 places are still expected to
            // count.
            const BusinessId ruined = house(s, 1, h);
            s.economy.businesses.at(ruined).construction.reset();
            s.economy.businesses.at(ruined).ruined = true;
        }
        refresh_housing_capacity(s, *kinds);
        compute_household_conditions(s);
        ASSERT_EQ(s.demography.household_conditions.size(), 1u);
        EXPECT_EQ(s.demography.household_conditions[0]->housed, c.housed) << c.members;
    }
}

TEST(HouseholdConditions, WithoutABuildingOnlyAnEmptyHouseholdIsHoused) {
    Settlement s;
    household_of(s, 0);
    household_of(s, 1);
    // There are no businesses to look up, so an empty set of kinds is enough. Both households get
    // a capacity of 0: 0 >= 0 is housed, 0 >= 1 is not.
    refresh_housing_capacity(s, *testing::kinds_of({}));
    compute_household_conditions(s);
    EXPECT_TRUE(s.demography.household_conditions[0]->housed);
    EXPECT_FALSE(s.demography.household_conditions[1]->housed);
}

TEST(HouseholdConditions, OnlyWageLabourMakesALowBalancePoor) {
    struct Case {
        LaborRegime labor;
        std::int64_t balance;
        bool poor;
    };
    // A balance of 3 equals `kPoorBalance` and is not poor, while 2 is. Under the other regimes
    // even 0 is not poor.
    const Case cases[] = {{LaborRegime::FreeWage, 2, true},  {LaborRegime::FreeWage, 3, false},
                          {LaborRegime::FreeWage, 0, true},  {LaborRegime::Corvee, 0, false},
                          {LaborRegime::Communal, 2, false}, {LaborRegime::Corvee, 500, false}};
    for (const Case& c : cases) {
        Settlement s;
        s.institutions.labor = c.labor;
        const HouseholdId h = household_of(s, 2);
        // The case with 0 expects the same result whether or not a zero credit opens an account,
        // since a missing one reads as 0.
        credit_account(s.economy.accounts, household_owner(h), c.balance, false);
        compute_household_conditions(s);
        const HouseholdCondition& got = *s.demography.household_conditions[h.value];
        EXPECT_EQ(got.poor, c.poor) << static_cast<int>(c.labor) << " " << c.balance;
        EXPECT_EQ(got.balance, c.balance);
    }
}

TEST(HouseholdConditions, OnePositionPerIdUpToTheLargestWithGapsEmpty) {
    Settlement s;
    s.institutions.labor = LaborRegime::FreeWage;
    for (int i = 0; i < 6; ++i) household_of(s, 1);
    // Leaves households 0, 1 and 5, so the table needs six positions with three empty ones in the
    // middle.
    for (std::uint16_t gone : {2, 3, 4}) s.population.households.erase(HouseholdId{gone});
    credit_account(s.economy.accounts, household_owner(HouseholdId{5}), 40, false);
    // An account that belongs to no household; its 900 must not turn up in the balances expected
    // below.
    credit_account(s.economy.accounts, government_owner(s.id), 900, false);
    s.economy.hunger[HouseholdId{1}] = 17.5f;
    s.economy.hunger[HouseholdId{3}] = 99.0f;  // no such household: ignored
    compute_household_conditions(s);
    const auto& list = s.demography.household_conditions;
    ASSERT_EQ(list.size(), 6u);
    for (std::size_t gap : {2, 3, 4}) EXPECT_FALSE(list[gap]) << gap;
    // The values are balance, hunger, poor and housed. No building was added, so each one-member
    // household is unhoused, and only the 40 of household 5 lifts it out of poverty.
    EXPECT_EQ(*list[0], (HouseholdCondition{0, 0.0f, true, false}));
    EXPECT_EQ(*list[1], (HouseholdCondition{0, 17.5f, true, false}));
    EXPECT_EQ(*list[5], (HouseholdCondition{40, 0.0f, false, false}));

    // With no households there is no largest id to size the table by, and the old entries must
    // still go.
    s.population.households.clear();
    compute_household_conditions(s);
    EXPECT_TRUE(s.demography.household_conditions.empty());
}

TEST(HouseholdConditions, AnUpdateOfTheChangedHouseholdsEqualsAFreshTable) {
    auto kinds = testing::kinds_of({testing::residential_kind("house", 2)});
    // Households 0..4 of two people; 0, 2 and 4 housed; 4 has the largest id.
    auto town = [&] {
        Settlement s;
        s.institutions.labor = LaborRegime::FreeWage;
        for (int i = 0; i < 5; ++i) household_of(s, 2);
        for (std::uint16_t h : {0, 2, 4}) house(s, 0, HouseholdId{h});
        for (std::uint16_t h : {1, 2, 4}) credit_account(s.economy.accounts, household_owner(HouseholdId{h}), 10 * h, false);
        s.economy.hunger[HouseholdId{3}] = 20.0f;
        refresh_housing_capacity(s, *kinds);
        compute_household_conditions(s);
        return s;
    };
    auto leave = [](Settlement& s, std::uint16_t h) {
        // A copy, because removing citizens can change the member list during the walk.
        const std::vector<CitizenId> members = s.population.households.at(HouseholdId{h}).members;
        // A fatal assertion needs a function returning void, and it leaves this lambda only, not
        // the whole test.
        for (const CitizenId c : members) ASSERT_TRUE(remove_citizen(s.population, c));
    };
    struct Case {
        const char* change;
        std::function<void(Settlement&)> apply;
        // Must name each household that `apply` touches, as entries outside this list are not
        // worked out again.
        std::vector<HouseholdId> changed;
    };
    const Case cases[] = {
        {"a member of a housed household leaves", [](Settlement& s) {
             // One of two members stays, so the household is still housed and its entry must not
             // be emptied.
             ASSERT_TRUE(remove_citizen(s.population, s.population.households.at(HouseholdId{2}).members[0]));
         }, {HouseholdId{2}}},
        {"a middle household dissolves", [&](Settlement& s) { leave(s, 1); }, {HouseholdId{1}}},
        {"the largest household dissolves", [&](Settlement& s) { leave(s, 4); }, {HouseholdId{4}}},
        {"every household dissolves", [&](Settlement& s) { for (std::uint16_t h = 0; h < 5; ++h) leave(s, h); },
         {HouseholdId{0}, HouseholdId{1}, HouseholdId{2}, HouseholdId{3}, HouseholdId{4}}},
        {"a new household above the largest", [](Settlement& s) {
             // Id 5 is one past the table, so the update has to grow it from five positions to six
             // before writing the entry.
             const HouseholdId h = create_household(s.population);
             ASSERT_EQ(h, HouseholdId{5});
             (void)create_citizen_in_household(s.population, h, 9000, 0);
         }, {HouseholdId{5}}},
        {"a dissolved household's id is taken again before its account closes", [&](Settlement& s) {
             leave(s, 2);
             // Forces the next household to reuse id 2, so it takes over the 20 left in the old
             // account and the 2 places in the cache. The id is listed twice, for the loss and the
             // founding; the second pass works out the same entry again.
             s.population.next_household_id = 2;
             const HouseholdId h = create_household(s.population);
             ASSERT_EQ(h, HouseholdId{2});
             (void)create_citizen_in_household(s.population, h, 9000, 0);
         }, {HouseholdId{2}, HouseholdId{2}}},
        {"a member moves to another household", [](Settlement& s) {
             // Moves the citizen by hand, so both member lists and the citizen's own household
             // field have to be changed together. Household 0 drops to one member and household 3
             // rises to three, hence two changed ids.
             auto& from = s.population.households.at(HouseholdId{0}).members;
             const CitizenId c = from.back();
             from.pop_back();
             s.population.households.at(HouseholdId{3}).members.push_back(c);
             s.population.citizens.at(c).household = HouseholdId{3};
         }, {HouseholdId{0}, HouseholdId{3}}},
    };
    for (const Case& c : cases) {
        Settlement s = town();
        c.apply(s);
        update_household_conditions(s, c.changed);
        // Copied before the full rebuild, which overwrites the same table. The housing cache is
        // not refreshed in between, so both results rest on the same capacities.
        const auto updated = s.demography.household_conditions;
        compute_household_conditions(s);
        EXPECT_EQ(updated, s.demography.household_conditions) << c.change;
    }
}

TEST(HousingCache, RebuiltOnlyWhenTheBuildingsRevisionMoves) {
    auto kinds = testing::kinds_of({testing::residential_kind("house", 4)});
    Settlement s;
    const HouseholdId h = household_of(s, 3);
    const BusinessId b = house(s, 0, h);
    refresh_housing_capacity(s, *kinds);
    EXPECT_EQ(s.demography.housing_capacity_revision, s.economy.buildings_revision);
    EXPECT_EQ(s.demography.housing_capacity.at(h), 4);

    // A change the revision does not record leaves the cache as it was.
    s.economy.businesses.at(b).resident_household.reset();
    refresh_housing_capacity(s, *kinds);
    EXPECT_EQ(s.demography.housing_capacity.at(h), 4);

    ++s.economy.buildings_revision;
    refresh_housing_capacity(s, *kinds);
    // The rebuild finds no resident at all, so the household loses its entry instead of keeping
    // one of 0.
    EXPECT_TRUE(s.demography.housing_capacity.empty());
    EXPECT_EQ(s.demography.housing_capacity_revision, s.economy.buildings_revision);
}

TEST(HousingCapacity, SumsEveryResidenceOfAHouseholdWhateverTheBusinessOrder) {
    auto kinds = testing::kinds_of({testing::residential_kind("house", 4), testing::residential_kind("shed", 0),
                                    testing::residential_kind("cottage", 2)});
    Settlement s;
    const HouseholdId a = household_of(s, 1);
    const HouseholdId b = household_of(s, 1);
    const HouseholdId c = household_of(s, 1);
    // Business order: c, a, c, b, a, none, c.
    house(s, 0, c);
    house(s, 2, a);
    house(s, 2, c);
    house(s, 1, b);
    house(s, 0, a);
    house(s, 0, std::nullopt);
    house(s, 2, c);
    const auto capacity = compute_housing_capacity(s.economy.businesses, *kinds);
    // a has 2 + 4 = 6 and c has 4 + 2 + 2 = 8. b lives in a shed that holds nobody and still gets
    // an entry, while the building without a resident adds nothing.
    EXPECT_EQ(capacity, (IdMap<HouseholdId, std::uint16_t>{{a, 6}, {b, 0}, {c, 8}}));
}

TEST(HousingCapacity, SumsWrapAtSixteenBitsAndEachCallStandsAlone) {
    auto kinds = testing::kinds_of({testing::residential_kind("hall", 40000), testing::residential_kind("hut", 1)});
    struct Case {
        std::vector<std::pair<std::uint64_t, std::uint16_t>> residents;  // kind, household id
        IdMap<HouseholdId, std::uint16_t> want;
    };
    const std::vector<Case> cases = {
        {{{0, 7}, {0, 7}, {1, 7}}, {{HouseholdId{7}, 14465}}},            // 80001 wraps to 14465
        {{{1, 300}, {1, 2}, {0, 300}}, {{HouseholdId{2}, 1}, {HouseholdId{300}, 40001}}},
        {{{1, 5}}, {{HouseholdId{5}, 1}}},                                 // nothing left of the calls before
        {{}, {}},
    };
    // The cases share one thread and so the same buffers, whose length goes from 8 to 301, then 6,
    // then 0. The order matters: the later, smaller cases would show sums left over from the
    // larger ones.
    for (std::size_t c = 0; c < cases.size(); ++c) {
        Settlement s;
        // No households are created for these ids; the sums read the resident field of the
        // businesses and nothing from the population.
        for (const auto& [kind, household] : cases[c].residents) house(s, kind, HouseholdId{household});
        EXPECT_EQ(compute_housing_capacity(s.economy.businesses, *kinds), cases[c].want) << "case " << c;
    }
}

}  // namespace
}  // namespace halvane
