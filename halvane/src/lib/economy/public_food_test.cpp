/*
 * Runs the food step on small towns and checks balances, stocks, flows, shortfall and hunger after
 * a single run. The tests follow the stages of the step: seeding and the free period, payment by
 * regime, scarcity, hunger, aid, restocking, and a goods set without food. Amounts are easy to
 * trace because a household of 4 needs exactly 1 unit a day. Most tests leave the government
 * without an account or below the 500 it keeps, so that restocking does not disturb the figures.
 */
#include "halvane/src/lib/economy/public_food.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using pellmark::GoodCategory;

constexpr SettlementId kTown{2};
const Owner kGov = government_owner(kTown);

// Households of the given sizes, ids 0, 1, ...
Population households_of(std::initializer_list<std::size_t> sizes) {
    Population p;
    for (std::size_t size : sizes) {
        const HouseholdId h = create_household(p);
        // A size of 0 would give a household without members, which the food step skips.
        for (std::size_t m = 0; m < size; ++m) (void)create_citizen_in_household(p, h, 9000, 0);
    }
    return p;
}

// Starts after the free period with the seed already given, so a test changes only what it is
// about. The clock holds references to `reserve_days` and `seeded`, so their new values can be
// read here after `run`.
struct Town {
    SettlementEconomy economy;
    std::uint16_t reserve_days = 0;
    bool seeded = true;
    Population people;
    Institutions institutions;
    // Food comes first and so has index 0 in `stocks`, `prices` and `shortages`.
    std::shared_ptr<const GoodSet> goods =
        testing::goods_of({testing::good_def("food", GoodCategory::Final, 2.0f), testing::good_def("ale", GoodCategory::Final, 1.0f)});

    void run() {
        supply_household_food(economy, FoodReserveClock{reserve_days, seeded}, people, institutions, kTown, *goods);
    }
};

TEST(PublicFood, FirstRunSeedsTheStoreAndCountsDown) {
    Town t;
    t.reserve_days = 180;
    t.seeded = false;
    t.people = households_of({4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
    t.run();
    EXPECT_TRUE(t.seeded);
    EXPECT_EQ(t.reserve_days, 179);
    // The seed is 40 people times 0.25 times 180 days, and the same run already feeds everyone 10
    // units from it.
    EXPECT_FLOAT_EQ(t.economy.stocks.at(0), 1800.0f - 10.0f);
    for (const auto& [h, hunger] : t.economy.hunger) EXPECT_EQ(hunger, 0.0f);
}

TEST(PublicFood, FreePeriodFeedsWithoutPayment) {
    Town t;
    t.reserve_days = 20;
    t.people = households_of({4});
    // With these institutions the household would pay if the free days were over, so the untouched
    // balance of 50 shows that the clock decides.
    t.institutions.market_freedom = 1.0f;
    t.institutions.labor = LaborRegime::FreeWage;
    t.institutions.property = PropertyRegime::Private;
    t.economy.stocks[0] = 100.0f;
    t.economy.hunger[HouseholdId{0}] = 0.3f;
    credit_account(t.economy.accounts, household_owner(HouseholdId{0}), 50, false);
    t.run();
    EXPECT_FLOAT_EQ(t.economy.stocks.at(0), 99.0f);
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(HouseholdId{0})), 50);
    // Recovery takes off 0.5 but stops at 0, so 0.3 does not become negative.
    EXPECT_EQ(t.economy.hunger.at(HouseholdId{0}), 0.0f);
    EXPECT_EQ(t.economy.food_shortfall.at(HouseholdId{0}), 0.0f);
    EXPECT_EQ(t.reserve_days, 19);
}

// Where the household pays more than the government gets, the difference must appear as money that
// left the ledger.
struct PayCase {
    const char* name;
    PropertyRegime property;
    LaborRegime labor;
    std::int64_t household_pays;
    std::int64_t government_gets;
};

TEST(PublicFood, AfterTheFreePeriodHouseholdsPayTheirShareByRegime) {
    // A household of 4 with market freedom 0.5 and food at 2: half of its
    // share (0.5 units) at half the price costs ceil(0.5) = 1.
    const PayCase cases[] = {
        {"private property: the money leaves", PropertyRegime::Private, LaborRegime::FreeWage, 1, 0},
        {"communal property: the government is paid", PropertyRegime::Communal, LaborRegime::FreeWage, 1, 1},
        {"state ownership: free", PropertyRegime::StateOwned, LaborRegime::FreeWage, 0, 0},
        {"corvee: free", PropertyRegime::Private, LaborRegime::Corvee, 0, 0},
        {"communal labour: free", PropertyRegime::Private, LaborRegime::Communal, 0, 0},
    };
    for (const auto& c : cases) {
        Town t;
        t.people = households_of({4});
        t.institutions.market_freedom = 0.5f;
        t.institutions.property = c.property;
        t.institutions.labor = c.labor;
        t.economy.stocks[0] = 100.0f;
        t.economy.prices[0] = 2.0f;
        credit_account(t.economy.accounts, household_owner(HouseholdId{0}), 10, false);
        t.run();
        EXPECT_EQ(t.economy.accounts.balances.at(household_owner(HouseholdId{0})), 10 - c.household_pays) << c.name;
        // Indexing rather than `at`, because in the rows where nothing is paid to it the
        // government has no account; the lookup then adds one at 0.
        EXPECT_EQ(t.economy.accounts.balances[kGov], c.government_gets) << c.name;
        // Only money that reached no account counts as a flow: 1 under private property, 0 when
        // the government received it.
        EXPECT_EQ(t.economy.money_flows.food_purchases, c.household_pays - c.government_gets) << c.name;
        // The regime changes who pays, not how much is eaten: the household takes its full unit in
        // every row.
        EXPECT_FLOAT_EQ(t.economy.stocks.at(0), 99.0f) << c.name;
        EXPECT_EQ(t.economy.food_shortfall.at(HouseholdId{0}), 0.0f) << c.name;
    }
}

TEST(PublicFood, HalfCoverageWithoutAidOrReserveLeavesHalfTheNeedUnmet) {
    Town t;
    t.people = households_of({4, 2, 2});  // 8 people eat 2 a day
    // Half of the 2 units needed, so coverage is 0.5 for every household.
    t.economy.stocks[0] = 1.0f;
    t.run();
    EXPECT_FLOAT_EQ(t.economy.food_shortfall.at(HouseholdId{0}), 0.5f);
    EXPECT_FLOAT_EQ(t.economy.food_shortfall.at(HouseholdId{1}), 0.25f);
    // Hunger grows by the missing fraction, so the households of 4 and of 2 both reach 0.5
    // although their shortfalls differ.
    EXPECT_FLOAT_EQ(t.economy.hunger.at(HouseholdId{0}), 0.5f);
    EXPECT_FLOAT_EQ(t.economy.hunger.at(HouseholdId{2}), 0.5f);
    EXPECT_EQ(t.economy.stocks.at(0), 0.0f);
    // No shortage was recorded before, so only the new term counts: the weight times the uncovered
    // half.
    EXPECT_FLOAT_EQ(t.economy.shortages.at(0), 0.050000012f * 0.5f);
}

TEST(PublicFood, HungerGrowsOnlyAboveTwoPercentOfTheNeed) {
    // One household of 4 (need 1) and a reserve that leaves it exactly the
    // shortfall asked for.
    for (const auto& [reserve, grows] : {std::pair{0.98f, false}, std::pair{0.97f, true}}) {
        Town t;
        t.people = households_of({4});
        // The store is empty, so the whole need of 1 falls on the reserve: 0.98 leaves 0.02
        // missing and 0.97 leaves 0.03.
        t.economy.food_reserve = reserve;
        t.economy.hunger[HouseholdId{0}] = 1.0f;
        t.run();
        const float shortfall = t.economy.food_shortfall.at(HouseholdId{0});
        EXPECT_FLOAT_EQ(shortfall, 1.0f - reserve);
        // At the threshold the household still recovers, from 1 to 0.5; above it the shortfall is
        // added to the 1.
        EXPECT_FLOAT_EQ(t.economy.hunger.at(HouseholdId{0}), grows ? 1.0f + shortfall : 0.5f) << reserve;
        // The reserve stays empty because there is no government account to restock it.
        EXPECT_EQ(t.economy.food_reserve, 0.0f);
    }
}

TEST(PublicFood, FoodAidBuysWhatAHouseholdCannotPayFor) {
    Town t;
    t.people = households_of({4});
    t.institutions.redistribution = 0.5f;
    // The whole share is charged at the full price, so a household without money gets nothing
    // before aid.
    t.institutions.market_freedom = 1.0f;
    t.institutions.labor = LaborRegime::FreeWage;
    t.institutions.property = PropertyRegime::Private;
    t.economy.stocks[0] = 10.0f;
    t.economy.prices[0] = 2.0f;
    // Less than the 500 kept back from restocking, so the balance changes through aid alone.
    credit_account(t.economy.accounts, kGov, 100, false);
    t.run();
    // The household cannot pay for its share of 1 unit; aid of 0.5 at 2
    // costs 1 and is delivered in full.
    EXPECT_EQ(t.economy.accounts.balances.at(kGov), 99);
    EXPECT_EQ(t.economy.public_spending, 1);
    EXPECT_EQ(t.economy.money_flows.food_aid, 1);
    EXPECT_FLOAT_EQ(t.economy.stocks.at(0), 9.5f);
    // Redistribution of 0.5 covers half of the missing unit; the other half remains a shortfall.
    EXPECT_FLOAT_EQ(t.economy.food_shortfall.at(HouseholdId{0}), 0.5f);
    EXPECT_FLOAT_EQ(t.economy.hunger.at(HouseholdId{0}), 0.5f);
}

TEST(PublicFood, AidSpendsWhatEarlierHouseholdsPaidTheGovernmentThatDay) {
    // Communal property and a government without an account: the first
    // household's payment of 1 opens it, and the second household, which
    // cannot pay, gets its 0.5 units of aid out of that same unit.
    Town t;
    t.people = households_of({4, 4});
    t.institutions.market_freedom = 0.5f;
    t.institutions.redistribution = 1.0f;
    t.institutions.labor = LaborRegime::FreeWage;
    t.institutions.property = PropertyRegime::Communal;
    t.economy.stocks[0] = 100.0f;
    t.economy.prices[0] = 2.0f;
    credit_account(t.economy.accounts, household_owner(HouseholdId{0}), 10, false);
    // The point of the test: the government's account must not exist when the run starts, so it
    // has to be picked up during the loop.
    ASSERT_FALSE(t.economy.accounts.balances.contains(kGov));
    t.run();
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(HouseholdId{0})), 9);
    // Receives 1 from the first household and spends 1 on the second: 0.5 units at a price of 2.
    EXPECT_EQ(t.economy.accounts.balances.at(kGov), 0);
    EXPECT_EQ(t.economy.money_flows.food_aid, 1);
    EXPECT_EQ(t.economy.public_spending, 1);
    // Each household gets a full unit, the first as 0.5 free and 0.5 bought, the second as 0.5
    // free and 0.5 aid.
    EXPECT_FLOAT_EQ(t.economy.stocks.at(0), 98.0f);
    EXPECT_EQ(t.economy.food_shortfall.at(HouseholdId{1}), 0.0f);
}

TEST(PublicFood, AidCutShortByTheStoreIsChargedOnlyForWhatArrives) {
    // A household that lists more members than the settlement counts
    // citizens: its share of 1 exceeds the 0.5 in store, so after it takes
    // the store dry its aid finds nothing to deliver.
    Town t;
    t.people = households_of({2});
    auto& members = t.people.households.at(HouseholdId{0}).members;
    members.push_back(CitizenId{90});
    members.push_back(CitizenId{91});
    t.institutions.redistribution = 1.0f;
    // Two counted citizens need 0.5, so coverage is 1 and the four listed members claim a full
    // share of 1.
    t.economy.stocks[0] = 0.5f;
    t.economy.prices[0] = 4.0f;
    credit_account(t.economy.accounts, kGov, 100, false);
    t.run();
    // Aid of 0.5 at 4 would cost 2, but nothing is left to deliver, so the charge is cut to 0.
    EXPECT_EQ(t.economy.accounts.balances.at(kGov), 100);
    EXPECT_EQ(t.economy.public_spending, 0);
    EXPECT_EQ(t.economy.stocks.at(0), 0.0f);
    EXPECT_FLOAT_EQ(t.economy.food_shortfall.at(HouseholdId{0}), 0.5f);

}

TEST(PublicFood, ReserveIsRestockedFiveUnitsAtATimeAboveTheGovernmentsKeep) {
    struct Case {
        std::int64_t government;
        float reserve;
        std::int64_t spent;
        float want_reserve;
    };
    // 4 citizens: target 14 days = 14 units; food at 2, 5 units cost 10.
    const Case cases[] = {{1000, 0.0f, 10, 5.0f}, {505, 0.0f, 5, 2.5f}, {500, 0.0f, 0, 0.0f}, {1000, 12.0f, 4, 14.0f},
                          {1000, 14.0f, 0, 14.0f}};
    for (const auto& c : cases) {
        Town t;
        t.people = households_of({4});
        // Enough for the day's need of 1, so the reserve is not drawn on and its change is the
        // purchase alone.
        t.economy.stocks[0] = 50.0f;
        t.economy.prices[0] = 2.0f;
        t.economy.food_reserve = c.reserve;
        credit_account(t.economy.accounts, kGov, c.government, false);
        t.run();
        EXPECT_EQ(t.economy.accounts.balances.at(kGov), c.government - c.spent) << c.government << " " << c.reserve;
        EXPECT_FLOAT_EQ(t.economy.food_reserve, c.want_reserve) << c.government << " " << c.reserve;
        EXPECT_EQ(t.economy.money_flows.reserve_purchases, c.spent);
    }
}

TEST(PublicFood, NoFoodGoodMeansNoStepAtAll) {
    Town t;
    t.goods = testing::goods_of({testing::good_def("ale", GoodCategory::Final, 1.0f)});
    // A running clock and a pending seed, so that either one moving would show.
    t.reserve_days = 5;
    t.seeded = false;
    t.people = households_of({3});
    t.run();
    EXPECT_EQ(t.reserve_days, 5);
    EXPECT_FALSE(t.seeded);
    EXPECT_TRUE(t.economy.hunger.empty());
    // Not even an entry at 0 may appear, so the check for the good has to come before any stock is
    // looked up by index.
    EXPECT_TRUE(t.economy.stocks.empty());
}

}  // namespace
}  // namespace halvane
