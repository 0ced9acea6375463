/*
 * Runs construction on small settlements built by hand and checks labour, materials, bank funds
 * and the choice of residents. The helpers create kinds, sites and households; a site refers to
 * its kind by its position in the list given to kinds_of. Many sites need no labour, so a single
 * run completes them and the test can look at what completion does.
 */
#include "halvane/src/lib/settlement/construction.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

// Sets only the id and the room for residents; a capacity of 0 means completion looks for no
// resident.
pellmark::BusinessKindDef kind(std::string id, std::uint16_t capacity = 0) {
    pellmark::BusinessKindDef k;
    k.id = std::move(id);
    k.residential_capacity = capacity;
    return k;
}

// Even with no labour required the business starts as a site and needs a run to open. The default
// owner is a government, so no household has a claim as owner.
BusinessId site(Settlement& s, std::uint64_t k, float labor, std::vector<std::pair<std::uint64_t, float>> due = {},
                Owner owner = government_owner(SettlementId{0})) {
    return *create_business(s.economy, k, owner, std::move(due), labor);
}

// Households get ids in the order of the calls, which matters where equal needs are decided by the
// smaller id.
HouseholdId household(Settlement& s, int members) {
    const HouseholdId h = create_household(s.population);
    for (int i = 0; i < members; ++i) (void)create_citizen_in_household(s.population, h, 7000, 0);
    return h;
}

TEST(ConstructionProgress, BaseLabourCompletesOnTheRunThatCoversTheRemainder) {
    auto kinds = testing::kinds_of({kind("hut")});
    // No guild exists, so each run adds 0.3. For 1.0 the steps are 0.3, 0.6, 0.9 and then the last
    // 0.1: four runs. With 0 required one run is still needed.
    for (auto [labor, runs] : {std::pair{1.5f, 5}, std::pair{1.0f, 4}, std::pair{0.0f, 1}}) {
        Settlement s;
        const BusinessId id = site(s, 0, labor);
        int run = 0;
        // The limit of ten ends the loop if a site never completes.
        while (s.economy.businesses.at(id).construction && run < 10) {
            run_construction_progress(s, *kinds, *testing::no_goods());
            ++run;
        }
        EXPECT_EQ(run, runs) << labor;
    }
}

TEST(ConstructionProgress, GuildPoolGoesToTheFirstSitesAndMaterialsComeFromTheStore) {
    auto kinds = testing::kinds_of({kind("builder_guild"), kind("hall")});
    Settlement s;
    const BusinessId guild = site(s, 0, 0.0f);
    // Opens the guild by hand, so its workers count from the first run.
    s.economy.businesses.at(guild).construction.reset();
    // Only the number of workers is read, so these ids need no citizens behind them.
    s.economy.businesses.at(guild).workers = {CitizenId{1}, CitizenId{2}, CitizenId{3}, CitizenId{4}, CitizenId{5}};
    // Created in this order, the sites are served in this order; only the third one owes
    // materials.
    const BusinessId a = site(s, 1, 10.0f), b = site(s, 1, 10.0f), c = site(s, 1, 10.0f, {{0, 10.0f}, {1, 2.0f}});
    s.economy.stocks[0] = 4.0f;
    run_construction_progress(s, *kinds, *testing::no_goods());
    // The five workers all go to the first site, plus its base 0.3. Nothing is left in the pool
    // for the other two.
    EXPECT_FLOAT_EQ(s.economy.businesses.at(a).construction->labor_done, 5.3f);
    EXPECT_FLOAT_EQ(s.economy.businesses.at(b).construction->labor_done, 0.3f);
    const auto& cc = *s.economy.businesses.at(c).construction;
    // Missing materials do not hold back labour, only completion.
    EXPECT_FLOAT_EQ(cc.labor_done, 0.3f);
    ASSERT_EQ(cc.materials_due.size(), 2u);
    // The store's 4 units are all taken from the 10 due. The second good delivers nothing, so its
    // entry stays.
    EXPECT_FLOAT_EQ(cc.materials_due[0].second, 6.0f);
    EXPECT_EQ(s.economy.stocks.at(0), 0.0f);
    EXPECT_EQ(s.economy.stocks.at(1), 0.0f) << "a good never held gets an entry of 0";
}

TEST(ConstructionProgress, ABankIsFundedAtItsFirstCompletionOnly) {
    auto kinds = testing::kinds_of({kind("bank")});
    Settlement s;
    const BusinessId bank = site(s, 0, 0.0f);
    run_construction_progress(s, *kinds, *testing::no_goods());
    EXPECT_EQ(balance_of(s.economy.accounts, business_owner(bank)), kBankStartingFunds);
    EXPECT_EQ(s.economy.money_flows.bank_endowments, kBankStartingFunds);
    // Ruined and rebuilt: no second endowment.
    Business& b = s.economy.businesses.at(bank);
    // The flag marks the new site as a rebuild. It owes no materials or labour, so the next run
    // completes it.
    b.ruined = true;
    b.construction = ConstructionState{{}, 0.0f, 0.0f};
    run_construction_progress(s, *kinds, *testing::no_goods());
    EXPECT_FALSE(s.economy.businesses.at(bank).ruined);
    EXPECT_EQ(balance_of(s.economy.accounts, business_owner(bank)), kBankStartingFunds);
}

TEST(ConstructionProgress, TheOwnerMovesInWhenTheHouseFitsElseTheMostUnderHoused) {
    // The owner's household has three members: it fits a house for four but not one for two. The
    // smaller house then goes to the other household, whose five unhoused members are the greater
    // need.
    for (auto [capacity, owner_moves_in] : {std::pair{std::uint16_t{4}, true}, std::pair{std::uint16_t{2}, false}}) {
        auto kinds = testing::kinds_of({kind("house", capacity)});
        Settlement s;
        const HouseholdId owner = household(s, 3);
        const HouseholdId crowded = household(s, 5);
        const BusinessId house = site(s, 0, 0.0f, {}, household_owner(owner));
        const auto revision = s.economy.buildings_revision;
        run_construction_progress(s, *kinds, *testing::no_goods());
        EXPECT_EQ(s.economy.businesses.at(house).resident_household, owner_moves_in ? owner : crowded);
        // One new resident raises the revision by exactly one.
        EXPECT_EQ(s.economy.buildings_revision, revision + 1);
    }
}

TEST(HousingCapacity, SumsEveryBuildingOfAHouseholdWhateverItsState) {
    auto kinds = testing::kinds_of({kind("house", 4), kind("cottage", 2)});
    Settlement s;
    const HouseholdId h = household(s, 7);
    const BusinessId a = site(s, 0, 5.0f), b = site(s, 1, 0.0f);
    s.economy.businesses.at(a).resident_household = h;  // still under construction
    s.economy.businesses.at(b).resident_household = h;
    s.economy.businesses.at(b).ruined = true;
    // The unfinished house and the ruined cottage both count: 4 + 2 = 6. With seven members one is
    // without room, so the household is still chosen.
    EXPECT_EQ(compute_housing_capacity(s.economy.businesses, *kinds).at(h), 6);
    EXPECT_EQ(choose_resident_household(s.population, *kinds, s.economy), h);
    (void)create_household(s.population);  // no members: never chosen
    // Shortens the member list to the capacity of 6, which leaves no need at all.
    s.population.households.at(h).members.resize(6);
    EXPECT_EQ(choose_resident_household(s.population, *kinds, s.economy), std::nullopt);
}

// The settlement's choice reads the capacity its demography keeps while the
// buildings are as they were then, and counts afresh once one changed: after
// every change it is the choice of a fresh count.
TEST(HousingCapacity, TheKeptCapacityGivesTheChoiceOfAFreshCount) {
    auto kinds = testing::kinds_of({kind("house", 4), kind("cottage", 2)});
    Settlement s;
    const HouseholdId big = household(s, 5);
    const HouseholdId small = household(s, 2);
    const BusinessId house = site(s, 0, 0.0f);
    const BusinessId cottage = site(s, 1, 0.0f);
    auto& b = s.economy.businesses;
    // The changes act on the same settlement one after another and build on each other. Those that
    // move a resident raise the revision themselves, as completion would; those that add people do
    // not, since members are counted afresh at each choice. Once the house goes to the big
    // household its need falls from 5 to 1, and the small one, with 2, is chosen.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"the house goes to the big household", [&] { b.at(house).resident_household = big; ++s.economy.buildings_revision; }},
        {"the cottage goes to the small household", [&] { b.at(cottage).resident_household = small; ++s.economy.buildings_revision; }},
        {"the big household grows", [&] { (void)create_citizen_in_household(s.population, big, 7000, 1); }},
        {"the cottage passes to the big household", [&] { b.at(cottage).resident_household = big; ++s.economy.buildings_revision; }},
        {"a new household of three", [&] { (void)household(s, 3); }},
        {"the house is left", [&] { b.at(house).resident_household.reset(); ++s.economy.buildings_revision; }},
    };
    // The first round refreshes the kept capacity before each change, so it is read where the
    // buildings stayed the same and passed over where they changed. The second round never
    // refreshes, so the capacity left over from the first is behind the revision throughout.
    for (const bool kept_first : {true, false}) {
        for (const auto& [what, change] : changes) {
            if (kept_first) refresh_housing_capacity(s, *kinds);
            change();
            // The right side always counts afresh and serves as the reference.
            EXPECT_EQ(choose_resident_household(s, *kinds), choose_resident_household(s.population, *kinds, s.economy))
                << what << (kept_first ? ", capacity kept before" : "");
        }
    }
}

}  // namespace
}  // namespace halvane
