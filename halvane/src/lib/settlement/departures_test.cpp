/*
 * Checks how a purge settles the households dissolved in a batch: money, businesses, residences,
 * hunger, loans and land must end up with the heir household or the government. A small town with
 * two households is the shared starting point. Tests then either remove citizen 0, so that the
 * population code records the dissolution itself, or write the dissolution records by hand to
 * control their order. The purge runs after that, and the assertions read the economy it leaves
 * behind.
 */
#include "halvane/src/lib/settlement/departures.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

// Household 0: a parent (citizen 0); household 9: the parent's grown child.
// Household 0 owns business 1, lives in business 2 (capacity 2) and lends to
// household 9 through loan 5; business 3 is a workshop.
struct Town {
    Settlement s;
    // The position in this list is the kind number passed to add: 0 is the house with room for
    // two, 1 the workshop with room for none.
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds =
        testing::kinds_of({testing::residential_kind("house", 2), testing::residential_kind("workshop", 0)});

    explicit Town(bool with_child) {
        s.id = SettlementId{3};
        Population& p = s.population;
        const HouseholdId home = create_household(p);
        // Moves the counter so that the second household gets id 9. The tests refer to both
        // households by literal id, so the order of these creations matters too.
        p.next_household_id = 9;
        const HouseholdId child_home = create_household(p);
        const CitizenId parent = *create_citizen_in_household(p, home, 20000, 0);
        const CitizenId child = *create_citizen_in_household(p, child_home, 8000, 1);
        // This link alone makes household 9 the heir of household 0. Without it the dissolution is
        // recorded with no heir and the government takes over.
        if (with_child) p.citizens.at(child).parent_a = parent;
        // Clears the flag after setup, so that a purge rebalances housing only if a test changes
        // the population later.
        p.changed = false;

        auto& e = s.economy;
        credit_account(e.accounts, household_owner(home), 120, true);
        add(BusinessId{1}, 1, household_owner(home), std::nullopt);
        add(BusinessId{2}, 0, government_owner(s.id), home);
        add(BusinessId{3}, 1, household_owner(child_home), std::nullopt);
        // The dissolving household is the hungrier one, so inheriting must raise the heir from 1.5
        // to 4.0. The larger value is kept, not the sum of 5.5.
        e.hunger[home] = 4.0f;
        e.hunger[child_home] = 1.5f;
        e.food_shortfall[home] = 0.5f;
        e.loans[LoanId{5}] = Loan{100, 0, 0.0001f, household_owner(home), household_owner(child_home)};
    }
    void add(BusinessId id, std::uint64_t kind, Owner owner, std::optional<HouseholdId> resident) {
        Business b;
        b.id = id;
        b.kind = kind;
        b.owner = owner;
        b.resident_household = resident;
        s.economy.businesses.emplace(id, b);
    }
};

TEST(Purge, HeirTakesMoneyBuildingsHungerAndLoans) {
    Town t(true);
    ASSERT_TRUE(remove_citizen(t.s.population, CitizenId{0}));
    ASSERT_EQ(t.s.population.dissolved_households,
              (std::vector<DissolvedHousehold>{{HouseholdId{0}, HouseholdId{9}}}));
    // Read after the removal, so that only the purge's own effect is measured. The batch test
    // below, which has no rebalance, checks the exact increase.
    const std::uint64_t revision = t.s.economy.buildings_revision;
    purge_departed_citizens(t.s, *t.kinds);

    const auto& e = t.s.economy;
    EXPECT_TRUE(t.s.population.dissolved_households.empty());
    EXPECT_FALSE(t.s.population.changed);
    EXPECT_FALSE(e.accounts.balances.contains(household_owner(HouseholdId{0})));
    EXPECT_FALSE(e.accounts.income.contains(household_owner(HouseholdId{0})));
    EXPECT_EQ(e.accounts.balances.at(household_owner(HouseholdId{9})), 120);
    // The purge credits the inheritance with false where the setup passed true, so it must not
    // show up as income.
    EXPECT_FALSE(e.accounts.income.contains(household_owner(HouseholdId{9})));
    EXPECT_EQ(e.businesses.at(BusinessId{1}).owner, household_owner(HouseholdId{9}));
    EXPECT_EQ(e.businesses.at(BusinessId{2}).resident_household, HouseholdId{9});
    EXPECT_GT(e.buildings_revision, revision);
    EXPECT_EQ(e.hunger.at(HouseholdId{9}), 4.0f);
    EXPECT_FALSE(e.hunger.contains(HouseholdId{0}));
    EXPECT_FALSE(e.food_shortfall.contains(HouseholdId{0}));
    EXPECT_EQ(e.loans.at(LoanId{5}).lender, household_owner(HouseholdId{9}));
    // Household 9 was already the borrower and now inherits the lender's side. The loan stays in
    // place with the same household at both ends.
    EXPECT_EQ(e.loans.at(LoanId{5}).borrower, household_owner(HouseholdId{9}));
}

TEST(Purge, LandOfTheDepartedGoesToTheHeirOrTheGovernment) {
    for (const bool with_child : {true, false}) {
        Town t(with_child);
        auto& e = t.s.economy;
        e.parcel_owners[4] = household_owner(HouseholdId{0});
        // Land of a household that stays must keep its owner, whether or not there is an heir.
        e.parcel_owners[6] = household_owner(HouseholdId{9});
        e.footprint_owners[2] = household_owner(HouseholdId{0});
        ASSERT_TRUE(remove_citizen(t.s.population, CitizenId{0}));
        purge_departed_citizens(t.s, *t.kinds);
        const Owner heir = with_child ? household_owner(HouseholdId{9}) : government_owner(SettlementId{3});
        EXPECT_EQ(e.parcel_owners.at(4), heir) << with_child;
        EXPECT_EQ(e.parcel_owners.at(6), household_owner(HouseholdId{9})) << with_child;
        EXPECT_EQ(e.footprint_owners.at(2), heir) << with_child;
    }
}

TEST(Purge, NoHeirLeavesItToTheGovernment) {
    Town t(false);
    ASSERT_TRUE(remove_citizen(t.s.population, CitizenId{0}));
    purge_departed_citizens(t.s, *t.kinds);
    const auto& e = t.s.economy;
    EXPECT_EQ(e.accounts.balances.at(government_owner(SettlementId{3})), 120);
    EXPECT_EQ(e.businesses.at(BusinessId{1}).owner, government_owner(SettlementId{3}));
    EXPECT_EQ(e.loans.at(LoanId{5}).lender, government_owner(SettlementId{3}));
    EXPECT_EQ(e.hunger.at(HouseholdId{9}), 1.5f);  // untouched
    // The house fell vacant and the rebalance handed it to household 9,
    // which lacked room.
    EXPECT_EQ(e.businesses.at(BusinessId{2}).resident_household, HouseholdId{9});
}

TEST(Purge, ZeroBalanceStillCreatesTheHeirsEntry) {
    Town t(true);
    // Both entries are erased so that the one found at the end can only come from the purge, which
    // credits the heir even when the closed account yields 0.
    t.s.economy.accounts.balances.erase(household_owner(HouseholdId{0}));
    t.s.economy.accounts.balances.erase(household_owner(HouseholdId{9}));
    ASSERT_TRUE(remove_citizen(t.s.population, CitizenId{0}));
    purge_departed_citizens(t.s, *t.kinds);
    EXPECT_EQ(t.s.economy.accounts.balances.at(household_owner(HouseholdId{9})), 0);
}

TEST(Purge, NaNHungerLeavesTheHeirsValue) {
    Town t(true);
    // Any comparison with NaN is false, so the test removed > kept fails and the heir keeps 1.5.
    t.s.economy.hunger[HouseholdId{0}] = std::nanf("");
    ASSERT_TRUE(remove_citizen(t.s.population, CitizenId{0}));
    purge_departed_citizens(t.s, *t.kinds);
    EXPECT_EQ(t.s.economy.hunger.at(HouseholdId{9}), 1.5f);

    Town u(true);
    u.s.economy.hunger.erase(HouseholdId{9});
    u.s.economy.hunger[HouseholdId{0}] = -2.0f;  // the heir's missing value counts as 0
    ASSERT_TRUE(remove_citizen(u.s.population, CitizenId{0}));
    purge_departed_citizens(u.s, *u.kinds);
    // Looking up the heir's hunger inserts 0, and -2 is not greater than 0, so the heir ends with
    // a new entry of 0 instead of the negative value.
    EXPECT_EQ(u.s.economy.hunger.at(HouseholdId{9}), 0.0f);
}

// Holdings pass along a batch's records in their order: a household that
// inherits and then dissolves passes on what it took, but not what was
// left to it after its own record.
TEST(Purge, ABatchPassesHoldingsAlongItsRecordsInOrder) {
    const Owner gov = government_owner(SettlementId{3});
    const Owner nine = household_owner(HouseholdId{9});
    struct Case {
        const char* name;
        std::vector<DissolvedHousehold> records;
        Owner business_1;  // household 0's
        Owner business_3;  // household 9's
        std::optional<HouseholdId> resident_2;  // household 0 lives there
        // Counts each handover, not just whether the resident differs at the end: 0 to 9 to none
        // is two changes.
        std::uint64_t resident_changes;
        Owner lender;    // household 0
        Owner borrower;  // household 9
        Owner parcel;    // household 0's land
        Owner money;     // household 0's 120
    };
    // After following a record, the search continues only with later ones. In the first case
    // household 0's holdings go to 9 through record 0, then to the government through record 1. In
    // the second, they reach 9 through record 1, and 9's own record 0 is already past, so they
    // stay there, while what 9 held before goes to the government.
    const Case cases[] = {
        {"0 to 9, then 9 to none", {{HouseholdId{0}, HouseholdId{9}}, {HouseholdId{9}, std::nullopt}}, gov, gov,
         std::nullopt, 2, gov, gov, gov, gov},
        {"9 to none, then 0 to 9", {{HouseholdId{9}, std::nullopt}, {HouseholdId{0}, HouseholdId{9}}}, nine, gov,
         HouseholdId{9}, 1, nine, gov, nine, nine},
    };
    for (const Case& c : cases) {
        Town t(true);
        auto& e = t.s.economy;
        e.parcel_owners[4] = household_owner(HouseholdId{0});
        // Replaces the records directly and removes no citizen, so the changed flag stays false.
        t.s.population.dissolved_households = c.records;
        const std::uint64_t revision = e.buildings_revision;
        purge_departed_citizens(t.s, *t.kinds);  // the population is unchanged: no rebalance
        EXPECT_EQ(e.businesses.at(BusinessId{1}).owner, c.business_1) << c.name;
        EXPECT_EQ(e.businesses.at(BusinessId{3}).owner, c.business_3) << c.name;
        EXPECT_EQ(e.businesses.at(BusinessId{2}).resident_household, c.resident_2) << c.name;
        EXPECT_EQ(e.buildings_revision, revision + c.resident_changes) << c.name;
        EXPECT_EQ(e.loans.at(LoanId{5}).lender, c.lender) << c.name;
        EXPECT_EQ(e.loans.at(LoanId{5}).borrower, c.borrower) << c.name;
        EXPECT_EQ(e.parcel_owners.at(4), c.parcel) << c.name;
        EXPECT_FALSE(e.accounts.balances.contains(household_owner(HouseholdId{0}))) << c.name;
        EXPECT_EQ(e.accounts.balances.at(c.money), 120) << c.name;
    }
}

TEST(Purge, NothingToDoChangesNothing) {
    Town t(true);
    // These are copies, not references, so the comparison below sees the state from before the
    // purge. With no records and the changed flag clear, the purge returns before any rebalance.
    const auto economy = t.s.economy;
    const auto population = t.s.population;
    purge_departed_citizens(t.s, *t.kinds);
    EXPECT_EQ(t.s.economy, economy);
    EXPECT_EQ(t.s.population, population);
}

}  // namespace
}  // namespace halvane
