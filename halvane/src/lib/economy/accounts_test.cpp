/*
 * Checks the money ledger and two operations on a settlement's businesses, ending a job and
 * creating a business. Each test builds a small state by hand, runs the operation and compares the
 * maps, queues and counters it leaves. Absent entries are checked as carefully as values, since an
 * entry at zero and no entry make two ledgers unequal.
 */
#include "halvane/src/lib/economy/accounts.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "halvane/src/lib/economy/settlement_economy.hpp"

namespace halvane {
namespace {

// An empty optional stands for no entry at all, both in the starting state and in the expected
// income; it is not the same as an entry of 0.
struct CreditCase {
    const char* name;
    std::optional<std::int64_t> balance;  // none: no entry
    std::optional<std::int64_t> income;
    std::int64_t amount;
    bool flag;
    std::int64_t want_balance;
    std::optional<std::int64_t> want_income;
};

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(CreditAccount, Table) {
    const CreditCase cases[] = {
        {"debit past the balance stops at zero", 30, {}, -100, false, 0, {}},
        {"debit without an entry creates it", {}, {}, -5, false, 0, {}},
        {"zero credit creates only the balance", {}, {}, 0, true, 0, {}},
        {"flagged credit records income", 10, {}, 40, true, 50, 40},
        {"second flagged credit adds to income", 50, 40, 5, true, 55, 45},
        {"flagged debit leaves income alone", 50, 40, -20, true, 30, 40},
        {"credit raises a negative balance", -10, {}, 4, false, -6, {}},
        {"debit of a negative balance gives zero", -10, {}, -1, false, 0, {}},
        {"credit past the top stops there", kMax - 10, kMax - 3, 100, true, kMax, kMax},
        {"largest credit onto the largest balance", kMax, {}, kMax, true, kMax, kMax},
        {"debit below the bottom still gives zero", kMin + 1, {}, -5, false, 0, {}},
    };
    const Owner owner = household_owner(HouseholdId{3});
    for (const auto& c : cases) {
        Accounts a;
        // The maps are filled directly because credit_account could not set up the negative rows:
        // its debits stop at zero.
        if (c.balance) a.balances[owner] = *c.balance;
        if (c.income) a.income[owner] = *c.income;
        credit_account(a, owner, c.amount, c.flag);
        // at() throws when the key is absent, so this also proves that a debit or a zero credit
        // created the balance entry.
        EXPECT_EQ(a.balances.at(owner), c.want_balance) << c.name;
        if (c.want_income) {
            EXPECT_EQ(a.income.at(owner), *c.want_income) << c.name;
        } else {
            EXPECT_FALSE(a.income.contains(owner)) << c.name;
        }
    }
}

// The owners are credited in exactly the reverse of the expected order, so the order must come
// from the map's keys: kind first, then id. Business 0 after household 3 shows that the kind
// outranks the id.
TEST(Owner, OrderAndText) {
    Accounts a;
    credit_account(a, government_owner(SettlementId{3}), 1, false);
    credit_account(a, business_owner(BusinessId{0}), 2, false);
    credit_account(a, household_owner(HouseholdId{3}), 3, false);
    credit_account(a, household_owner(HouseholdId{1}), 4, false);
    std::vector<std::string> order;
    for (const auto& [owner, v] : a.balances) order.push_back(to_string(owner));
    EXPECT_EQ(order, (std::vector<std::string>{"Household(HouseholdId(1))", "Household(HouseholdId(3))",
                                               "Business(BusinessId(0))", "Government(SettlementId(3))"}));
    EXPECT_EQ(owner_kind_name(household_owner(HouseholdId{1})), "household");
    EXPECT_EQ(owner_kind_name(business_owner(BusinessId{1})), "business");
    EXPECT_EQ(owner_kind_name(government_owner(SettlementId{1})), "government");
}

TEST(CloseAccount, ReturnsBalanceAndDropsBothEntries) {
    Accounts a;
    // The flagged credit fills both maps, so closing has two entries to drop.
    credit_account(a, household_owner(HouseholdId{2}), 70, true);
    EXPECT_EQ(close_account(a, HouseholdId{2}), 70);
    EXPECT_TRUE(a.balances.empty());
    EXPECT_TRUE(a.income.empty());
    EXPECT_EQ(close_account(a, HouseholdId{2}), 0);
}

TEST(EndEmployment, DropsJobAndEveryWorkerEntry) {
    SettlementEconomy e;
    Business b;
    b.id = BusinessId{4};
    // Citizen 1 is listed twice; both entries must go while the others keep their order.
    b.workers = {CitizenId{1}, CitizenId{2}, CitizenId{1}, CitizenId{3}};
    e.businesses.emplace(b.id, b);
    e.jobs[CitizenId{1}] = BusinessId{4};
    end_employment(e, CitizenId{1});
    EXPECT_FALSE(e.jobs.contains(CitizenId{1}));
    EXPECT_EQ(e.businesses.at(BusinessId{4}).workers, (std::vector<CitizenId>{CitizenId{2}, CitizenId{3}}));

    // Citizen 1's job is gone and citizen 2 never had one, so the second call must leave the whole
    // economy equal to this copy, worker list included.
    const SettlementEconomy before = e;
    end_employment(e, CitizenId{2});  // listed as a worker but without a job
    EXPECT_EQ(e, before);
}

TEST(CreateBusiness, UnderConstructionQueuedAndCounted) {
    SettlementEconomy e;
    e.next_business_id = 4;
    e.businesses.emplace(BusinessId{5}, Business{});  // id 5 is taken
    const auto a = create_business(e, 2, household_owner(HouseholdId{1}), {{0, 3.0f}}, 7.5f);
    // The search starts at 4, which the first business takes; the second skips the occupied 5 and
    // gets 6, leaving 7 as the next id to try.
    const auto b = create_business(e, 3, government_owner(SettlementId{0}), {}, 0.0f);
    ASSERT_EQ(a, BusinessId{4});
    ASSERT_EQ(b, BusinessId{6});
    EXPECT_EQ(e.next_business_id, 7);
    EXPECT_EQ(e.site_queue, (std::deque<BusinessId>{BusinessId{4}, BusinessId{6}}));
    // One step for each of the two businesses created; the one emplaced directly does not count.
    EXPECT_EQ(e.buildings_revision, 2u);
    const Business& made = e.businesses.at(BusinessId{4});
    EXPECT_EQ(made.id, BusinessId{4});
    EXPECT_EQ(made.kind, 2u);
    EXPECT_EQ(made.owner, household_owner(HouseholdId{1}));
    // The list and the 7.5 arrive as they were passed, with the value between them starting at
    // zero.
    EXPECT_EQ(made.construction, (ConstructionState{{{0, 3.0f}}, 0.0f, 7.5f}));
    EXPECT_TRUE(made.workers.empty());
    EXPECT_TRUE(made.stock.empty());
    EXPECT_FALSE(made.parcel || made.natural_site || made.resident_household || made.ruined);
    EXPECT_EQ(made.land, 0.0f);
    EXPECT_FALSE(is_operating(made));
}

TEST(CreateBusiness, WrapsAndNeverReplaces) {
    SettlementEconomy e;
    e.next_business_id = 65535;
    e.businesses.emplace(BusinessId{65535}, Business{});
    EXPECT_EQ(create_business(e, 0, government_owner(SettlementId{0}), {}, 1.0f), BusinessId{0});
    // With 65535 and 0 already present, ids 1 to 65534 fill the whole 16-bit range of 65536 ids,
    // so the next creation has none to take.
    for (std::uint32_t i = 1; i < 65535; ++i) e.businesses.emplace(BusinessId{static_cast<std::uint16_t>(i)}, Business{});
    const std::uint64_t revision = e.buildings_revision;
    EXPECT_EQ(create_business(e, 0, government_owner(SettlementId{0}), {}, 1.0f), std::nullopt);
    // A refused creation must not look like a change to the buildings.
    EXPECT_EQ(e.buildings_revision, revision);
    EXPECT_EQ(e.businesses.size(), 65536u);
}

}  // namespace
}  // namespace halvane
