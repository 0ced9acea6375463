/*
 * Each test builds a small town, runs one rebalancing and checks who lives where, often with the
 * revision as a count of changes. Town numbers its households from 0 in the order of the given
 * sizes, so the tests can name residents and owners by plain numbers. Building kinds are likewise
 * given by their position in the shared set.
 */
#include "halvane/src/lib/settlement/housing_rebalance.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

// Kinds by capacity: 0 -> 4 places, 1 -> 6 places, 2 -> no housing.
const auto& kinds() {
    // Static, so the set is built once and the returned reference outlives the call.
    static const auto k = testing::kinds_of({testing::residential_kind("house4", 4), testing::residential_kind("house6", 6),
                                             testing::residential_kind("shop", 0)});
    return *k;
}

struct Town {
    Settlement s;
    // Households with the given sizes, ids 0, 1, 2, ...
    explicit Town(std::vector<int> sizes) {
        for (int size : sizes) {
            const HouseholdId h = create_household(s.population);
            for (int i = 0; i < size; ++i) (void)create_citizen_in_household(s.population, h, 9000, 0);
        }
    }
    // The returned reference is to the stored business, which lets a test alter it afterwards. Ids
    // must differ within a town, since emplace keeps an existing entry.
    Business& add(std::uint16_t id, std::uint64_t kind, std::optional<std::uint16_t> resident = {},
                  Owner owner = government_owner(SettlementId{0})) {
        Business b;
        b.id = BusinessId{id};
        b.kind = kind;
        b.owner = owner;
        if (resident) b.resident_household = HouseholdId{*resident};
        return s.economy.businesses.emplace(b.id, b).first->second;
    }
    std::optional<HouseholdId> resident(std::uint16_t id) const {
        return s.economy.businesses.at(BusinessId{id}).resident_household;
    }
};

TEST(Housing, SurplusIsGivenUpFromTheHighestId) {
    // A household living in buildings 4 and 9 (4 places each).
    struct Case {
        int size;
        std::optional<HouseholdId> in_nine;
        // With 3 people, dropping building 9 leaves 4 of 8 places, which is enough; with 5 it
        // would not be, so nothing changes.
        std::uint64_t revision;
    } cases[] = {{3, std::nullopt, 1}, {5, HouseholdId{0}, 0}};
    for (const auto& c : cases) {
        Town t({c.size});
        t.add(4, 0, 0);
        t.add(9, 0, 0);
        rebalance_housing(t.s, kinds());
        EXPECT_EQ(t.resident(4), HouseholdId{0}) << c.size;
        EXPECT_EQ(t.resident(9), c.in_nine) << c.size;
        EXPECT_EQ(t.s.economy.buildings_revision, c.revision) << c.size;
    }
}

TEST(Housing, OwnerComesFirstWhenItFits) {
    // Household 0 (4 people) owns the vacant house of 6; household 1 (6) lacks more.
    Town t({4, 6});
    t.add(2, 1, std::nullopt, household_owner(HouseholdId{0}));
    rebalance_housing(t.s, kinds());
    EXPECT_EQ(t.resident(2), HouseholdId{0});

    // An owner of 7 does not fit; the largest need wins, here the owner's.
    Town u({7, 6});
    u.add(2, 1, std::nullopt, household_owner(HouseholdId{0}));
    rebalance_housing(u.s, kinds());
    EXPECT_EQ(u.resident(2), HouseholdId{0});

    // The owner of 7 cannot fit into 6 places, so needs of 7 and 8 are compared and the other
    // household wins.
    Town v({7, 8});
    v.add(2, 1, std::nullopt, household_owner(HouseholdId{0}));
    rebalance_housing(v.s, kinds());
    EXPECT_EQ(v.resident(2), HouseholdId{1});
}

// The first house goes to household 0 on a tie, the second to household 1 as the only one still in
// need, and the third finds no taker.
TEST(Housing, EqualNeedsGoToTheLowerIdAndHousedHouseholdsStopCompeting) {
    Town t({3, 3});
    t.add(1, 0);
    t.add(2, 0);
    t.add(3, 0);
    rebalance_housing(t.s, kinds());
    EXPECT_EQ(t.resident(1), HouseholdId{0});
    EXPECT_EQ(t.resident(2), HouseholdId{1});
    EXPECT_EQ(t.resident(3), std::nullopt);
    EXPECT_EQ(t.s.economy.buildings_revision, 2u);
}

// Each building is ruled out for a different reason: ruined, under construction, or without
// places. The household of 2 lacks room throughout, so an eligible building would have been
// filled.
TEST(Housing, OnlyOperatingResidentialBuildingsAreFilled) {
    Town t({2});
    t.add(1, 0).ruined = true;
    t.add(2, 0).construction = ConstructionState{};
    t.add(3, 2);
    rebalance_housing(t.s, kinds());
    for (std::uint16_t id : {1, 2, 3}) EXPECT_EQ(t.resident(id), std::nullopt) << id;
}

// With no households the position table is empty, and the search for a need ends without a choice.
TEST(Housing, NoHouseholdsLeavesEverythingVacant) {
    Town t({});
    t.add(1, 0);
    rebalance_housing(t.s, kinds());
    EXPECT_EQ(t.resident(1), std::nullopt);
    EXPECT_EQ(t.s.economy.buildings_revision, 0u);
}

// A size of 0 is met even by no places at all, so the walk releases the 6 and then the 4.
TEST(Housing, EmptyHouseholdGivesUpEverything) {
    Town t({0, 1});
    t.add(1, 0, 0);
    t.add(2, 1, 0);
    rebalance_housing(t.s, kinds());
    // Both released; the first vacancy then goes to household 1.
    EXPECT_EQ(t.resident(1), HouseholdId{1});
    EXPECT_EQ(t.resident(2), std::nullopt);
    EXPECT_EQ(t.s.economy.buildings_revision, 3u);  // two releases, one move-in
}

// The erased id leaves a gap in the position table. House 5 is neither released nor treated as
// vacant, while house 6 goes to household 0 on a tie with household 2.
TEST(Housing, AResidentWhoseHouseholdIsGoneIsLeftAlone) {
    // Households 0..2, of which 1 is gone; house 5 still names it.
    Town t({1, 1, 1});
    t.s.population.households.erase(HouseholdId{1});
    t.add(5, 0, 1);
    t.add(6, 0);
    rebalance_housing(t.s, kinds());
    EXPECT_EQ(t.resident(5), HouseholdId{1});
    EXPECT_EQ(t.resident(6), HouseholdId{0});
    EXPECT_EQ(t.s.economy.buildings_revision, 1u);
}

}  // namespace
}  // namespace halvane
