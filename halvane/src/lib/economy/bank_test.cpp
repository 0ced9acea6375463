/*
 * Checks lending, loan servicing and opening loans, along with the transfer they rest on. Each
 * test sets up businesses, accounts and loans by hand, runs one operation and compares the
 * resulting loans and balances exactly. Loan ids are handed out in the order loans are made, so
 * the expected ids also pin down which household was served first. A household without an account
 * counts as having 0 and therefore asks for money.
 */
#include "halvane/src/lib/economy/bank.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

// choose_bank finds the kind by this id, so a set built without it has no bank at all.
pellmark::BusinessKindDef bank_kind() {
    pellmark::BusinessKindDef k;
    k.id = "bank";
    k.max_workers = 4;
    return k;
}

// run_bank reads only the keys of this map; what a household owns comes from the ledger, so being
// listed here gives it no account.
Population households(std::initializer_list<std::uint16_t> ids) {
    Population p;
    for (std::uint16_t id : ids) p.households.emplace(HouseholdId{id}, Household{HouseholdId{id}, {}});
    return p;
}

// The kind is left at its default, which has to be the bank's position in the kind set for
// choose_bank to see this business. Having a construction state is what makes it not operating. A
// balance of 0 creates no account.
void add_bank(SettlementEconomy& e, std::uint16_t id, std::int64_t balance, bool operating = true) {
    Business b;
    b.id = BusinessId{id};
    if (!operating) b.construction = ConstructionState{};
    e.businesses.emplace(b.id, b);
    if (balance > 0) credit_account(e.accounts, business_owner(b.id), balance, false);
}

Owner h(std::uint16_t id) { return household_owner(HouseholdId{id}); }

// want_lent is checked twice: as the rise in the household's balance and as the rise in what it
// owes.
struct BankCase {
    const char* name;
    std::int64_t bank_balance;
    std::int64_t household_balance;
    std::int64_t debt;  // owed to the bank on an earlier loan
    std::int64_t want_lent;
};

TEST(Bank, BankLoansTopBalancesUpWithinTheCeilingAndTheReserve) {
    const auto kinds = testing::kinds_of({bank_kind()});
    // An empty household wants 60, limited by what is left below the debt ceiling of 400: a debt
    // of 350 leaves 50, and 395 leaves 5, under the smallest loan of 10. The bank lends only what
    // it holds above 200, so 209 offers 9 and refuses while 210 offers exactly 10.
    const BankCase cases[] = {
        {"empty household borrows 60", 5000, 0, 0, 60},
        {"debt 350 leaves room for 50", 5000, 0, 350, 50},
        {"debt 395 leaves too little", 5000, 0, 395, 0},
        {"balance 31 does not borrow", 5000, 31, 0, 0},
        {"balance 30 borrows 30", 5000, 30, 0, 30},
        {"bank at 209 keeps its reserve", 209, 0, 0, 0},
        {"bank at 210 lends 10", 210, 0, 0, 10},
    };
    for (const auto& c : cases) {
        SettlementEconomy e;
        add_bank(e, 2, c.bank_balance);
        // Crediting 0 still creates the entry, which the at() below needs in the rows where
        // nothing is lent.
        credit_account(e.accounts, h(1), c.household_balance, false);
        // The lender must be the same business 2 that run_bank will choose; a loan from another
        // lender would add to the debt but would not be topped up.
        if (c.debt > 0) e.loans.emplace(LoanId{0}, Loan{c.debt, 0, kBankLoanRate, business_owner(BusinessId{2}), h(1)});
        e.next_loan_id = LoanId{1};
        run_bank(e, 9, households({1}), *kinds);
        EXPECT_EQ(e.accounts.balances.at(h(1)), c.household_balance + c.want_lent) << c.name;
        std::int64_t owed = 0;
        for (const auto& [id, loan] : e.loans) owed += loan.outstanding;
        EXPECT_EQ(owed, c.debt + c.want_lent) << c.name;
        // A top-up goes onto the existing loan; its issue day stays.
        EXPECT_EQ(e.loans.size(), (c.debt > 0 || c.want_lent > 0) ? 1u : 0u) << c.name;
        if (c.debt > 0) {
            EXPECT_EQ(e.loans.at(LoanId{0}).issued_day, 0u) << c.name;
        }
    }
}

// Banks 1 and 3 tie at 500, and the scan in ascending id order lets a later equal balance win, so
// 3 lends. Bank 5 would win with 9000 if unfinished businesses counted.
TEST(Bank, RichestOperatingBankLendsTiesToTheHigherId) {
    const auto kinds = testing::kinds_of({bank_kind()});
    SettlementEconomy e;
    add_bank(e, 1, 500);
    add_bank(e, 3, 500);
    add_bank(e, 5, 9000, false);  // still being built
    run_bank(e, 4, households({0}), *kinds);
    ASSERT_EQ(e.loans.size(), 1u);
    const Loan& loan = e.loans.begin()->second;
    EXPECT_EQ(loan.lender, business_owner(BusinessId{3}));
    EXPECT_EQ(loan.outstanding, 60);
    EXPECT_EQ(loan.issued_day, 4u);
    EXPECT_EQ(loan.daily_rate, 0.00031f);
}

// Household 6 could spare 250 above the lender's reserve of 150 but is held to the limit of 50;
// household 5 can spare only 180 - 150 = 30. Each leaves the pool after one loan.
TEST(Bank, HouseholdLoansComeFromTheRichestHouseholdOncePerRun) {
    const auto kinds = testing::kinds_of({});  // no bank kind at all
    SettlementEconomy e;
    credit_account(e.accounts, h(5), 180, false);
    credit_account(e.accounts, h(6), 400, false);
    run_bank(e, 2, households({1, 2, 3, 5, 6}), *kinds);
    // Household 6 lends 50 to household 1, then household 5 lends 30 to 2;
    // household 3 finds no lender left.
    ASSERT_EQ(e.loans.size(), 2u);
    EXPECT_EQ(e.loans.at(LoanId{0}), (Loan{50, 2, kHouseholdLoanRate, h(6), h(1)}));
    EXPECT_EQ(e.loans.at(LoanId{1}), (Loan{30, 2, kHouseholdLoanRate, h(5), h(2)}));
    EXPECT_EQ(e.accounts.balances.at(h(6)), 350);
    EXPECT_EQ(e.accounts.balances.at(h(5)), 150);
    // Asking without success must not leave an empty account behind.
    EXPECT_FALSE(e.accounts.balances.contains(h(3)));
    // A lender never lends again while its loan runs; a debtor gets no second household loan.
    credit_account(e.accounts, h(1), -50, false);
    // Household 1 is back at 0 and would ask again. There is no bank, and both households holding
    // 150 or more already have a loan out, so the run ends before it considers a borrower.
    run_bank(e, 3, households({1, 2, 3, 5, 6}), *kinds);
    EXPECT_EQ(e.loans.size(), 2u);
}

// Lenders are gathered from the population and not from the ledger, so an account left by a
// household outside the town cannot lend.
TEST(Bank, OnlyHouseholdsOfTheTownLendWhenTheBankCannot) {
    // Household 9 holds 500 in the ledger; the bank holds 205 (5 above its
    // reserve, too little for a loan) or none is open.
    struct Case {
        const char* name;
        bool bank;
        bool lender_in_town;
        std::size_t loans;
    };
    const Case cases[] = {
        {"no bank, lender in town", false, true, 1},
        {"no bank, lender gone", false, false, 0},
        {"poor bank, lender in town", true, true, 1},
        {"poor bank, lender gone", true, false, 0},
    };
    const auto kinds = testing::kinds_of({bank_kind()});
    for (const Case& c : cases) {
        SettlementEconomy e;
        if (c.bank) add_bank(e, 0, 205);
        credit_account(e.accounts, h(9), 500, false);
        run_bank(e, 1, c.lender_in_town ? households({1, 9}) : households({1}), *kinds);
        ASSERT_EQ(e.loans.size(), c.loans) << c.name;
        if (c.loans > 0) {
            EXPECT_EQ(e.loans.at(LoanId{0}), (Loan{50, 1, kHouseholdLoanRate, h(9), h(1)})) << c.name;
        }
        // At most one loan is made, always at the limit of 50, so the count of loans gives the
        // amount that left the account.
        EXPECT_EQ(e.accounts.balances.at(h(9)), 500 - 50 * static_cast<std::int64_t>(c.loans)) << c.name;
    }
}

TEST(Bank, WhenTheBankRunsDryInARunHouseholdsLendToTheRest) {
    const auto kinds = testing::kinds_of({bank_kind()});
    SettlementEconomy e;
    // The bank starts 80 above its reserve, enough to pass the check at the start of the run.
    // After loans of 60 and 20 it stands at exactly 200, and each later borrower has to fall
    // through to the households within the same run.
    add_bank(e, 0, 280);
    credit_account(e.accounts, h(5), 180, false);
    credit_account(e.accounts, h(6), 400, false);
    run_bank(e, 7, households({1, 2, 3, 4, 5, 6}), *kinds);
    // The bank lends 60, then the 20 above its reserve; households 6 and 5
    // then lend to the next two.
    const Owner bank = business_owner(BusinessId{0});
    ASSERT_EQ(e.loans.size(), 4u);
    EXPECT_EQ(e.loans.at(LoanId{0}), (Loan{60, 7, kBankLoanRate, bank, h(1)}));
    EXPECT_EQ(e.loans.at(LoanId{1}), (Loan{20, 7, kBankLoanRate, bank, h(2)}));
    EXPECT_EQ(e.loans.at(LoanId{2}), (Loan{50, 7, kHouseholdLoanRate, h(6), h(3)}));
    EXPECT_EQ(e.loans.at(LoanId{3}), (Loan{30, 7, kHouseholdLoanRate, h(5), h(4)}));
    EXPECT_EQ(e.accounts.balances.at(bank), 200);
    EXPECT_EQ(e.accounts.balances.at(h(6)), 350);
    EXPECT_EQ(e.accounts.balances.at(h(5)), 150);
}

// A town big enough that its households are walked span by span on the
// pool: the lenders of every span form one pool, richest first (the higher
// id on equal balances), and a household already lending stays out of it.
TEST(Bank, LendersFromEverySpanOfABigTownLendRichestFirst) {
    const auto kinds = testing::kinds_of({});
    SettlementEconomy start;
    // Sorted by balance and then id, the pool is 2000, 2900, 100, 1500 and is used from the back.
    // Households 2000 and 2900 tie at 300, so the higher id lends first.
    for (const auto& [id, balance] : std::initializer_list<std::pair<std::uint16_t, std::int64_t>>{
             {50, 900}, {100, 400}, {1500, 500}, {2000, 300}, {2900, 300}}) {
        credit_account(start.accounts, h(id), balance, false);
    }
    // This loan keeps household 50 out of the pool although it is the richest, and keeps household
    // 60 from getting a household loan of its own.
    start.loans.emplace(LoanId{0}, Loan{20, 0, kHouseholdLoanRate, h(50), h(60)});
    start.next_loan_id = LoanId{1};
    Population people;
    // Nearly all of the 3000 households have no account and ask for money. The four free lenders
    // are used up by households 0 to 3, and the rest get nothing.
    for (std::uint16_t id = 0; id < 3000; ++id) people.households.emplace(HouseholdId{id}, Household{HouseholdId{id}, {}});
    // Both thread counts start from a copy of the same state and must give identical loans.
    for (const int threads : {1, 8}) {
        SettlementEconomy e = start;
        platform::with_threads(threads, [&] { run_bank(e, 4, people, *kinds); });
        ASSERT_EQ(e.loans.size(), 5u) << threads << " threads";
        EXPECT_EQ(e.loans.at(LoanId{1}), (Loan{50, 4, kHouseholdLoanRate, h(1500), h(0)})) << threads << " threads";
        EXPECT_EQ(e.loans.at(LoanId{2}), (Loan{50, 4, kHouseholdLoanRate, h(100), h(1)})) << threads << " threads";
        EXPECT_EQ(e.loans.at(LoanId{3}), (Loan{50, 4, kHouseholdLoanRate, h(2900), h(2)})) << threads << " threads";
        EXPECT_EQ(e.loans.at(LoanId{4}), (Loan{50, 4, kHouseholdLoanRate, h(2000), h(3)})) << threads << " threads";
        EXPECT_EQ(e.accounts.balances.at(h(50)), 900) << threads << " threads";
    }
}

struct ServiceCase {
    const char* name;
    std::int64_t outstanding;
    float rate;
    std::int64_t borrower_balance;
    std::int64_t want_outstanding;  // -1: repaid and removed
    std::int64_t want_paid;
};

// Interest is added and rounded to a whole amount before the instalment, which is the smallest of
// the debt, 8 and what the borrower holds above 20. With 25 in hand the borrower pays 5.
TEST(Bank, ServicingAddsInterestThenTakesAnInstalment) {
    // The last four rows sit on either side of the rounding step and depend on single precision.
    // 1613 at the bank rate comes out as 1613.5 and rounds up, while 1612 stays just below the
    // half. For 4628 the exact interest is 0.4998, but the float product lands on 4628.5, so
    // computing in double would break that row.
    const ServiceCase cases[] = {
        {"a borrower with 25 pays 5", 100, kBankLoanRate, 25, 95, 5},
        {"a borrower with 20 pays nothing", 100, kBankLoanRate, 20, 100, 0},
        {"at most 8 a day", 100, kBankLoanRate, 500, 92, 8},
        {"a loan of 3 is repaid and removed", 3, kBankLoanRate, 100, -1, 3},
        {"300 at the bank rate gains nothing", 300, kBankLoanRate, 0, 300, 0},
        {"1612 at the bank rate gains nothing", 1612, kBankLoanRate, 0, 1612, 0},
        {"1613 at the bank rate gains one", 1613, kBankLoanRate, 0, 1614, 0},
        {"4627 between households gains nothing", 4627, kHouseholdLoanRate, 0, 4627, 0},
        {"4628 between households gains one", 4628, kHouseholdLoanRate, 0, 4629, 0},
    };
    for (const auto& c : cases) {
        SettlementEconomy e;
        credit_account(e.accounts, h(1), c.borrower_balance, false);
        e.loans.emplace(LoanId{7}, Loan{c.outstanding, 0, c.rate, h(2), h(1)});
        service_loans(e);
        if (c.want_outstanding < 0) {
            EXPECT_TRUE(e.loans.empty()) << c.name;
        } else {
            ASSERT_EQ(e.loans.size(), 1u) << c.name;
            EXPECT_EQ(e.loans.at(LoanId{7}).outstanding, c.want_outstanding) << c.name;
        }
        EXPECT_EQ(e.accounts.balances.at(h(1)), c.borrower_balance - c.want_paid) << c.name;
        // Indexing instead of at() is deliberate here: a lender who was paid nothing has no
        // account, and this reads it as 0.
        EXPECT_EQ(e.accounts.balances[h(2)], c.want_paid) << c.name;
    }
}

// The transfer takes 8 from household 1 and gives it straight back, so the balance stays at 100
// while the debt still falls from 30 to 22. Interest on 30 rounds away.
TEST(Bank, ABorrowerWhoIsAlsoTheLenderStillShrinksTheLoan) {
    SettlementEconomy e;
    credit_account(e.accounts, h(1), 100, false);
    e.loans.emplace(LoanId{0}, Loan{30, 0, kHouseholdLoanRate, h(1), h(1)});
    service_loans(e);
    EXPECT_EQ(e.loans.at(LoanId{0}).outstanding, 22);
    EXPECT_EQ(e.accounts.balances.at(h(1)), 100);
}

TEST(Bank, TransferFailsWithoutMovingMoney) {
    Accounts a;
    credit_account(a, h(1), 40, false);
    auto failed = transfer(a, h(1), business_owner(BusinessId{2}), 41);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().full(), "actor Household(HouseholdId(1)) has 40 but needs 41 to pay Business(BusinessId(2))");
    EXPECT_EQ(a.balances.at(h(1)), 40);
    // The balance is checked before either account is touched, so a refused payment does not
    // create one for the payee.
    EXPECT_FALSE(a.balances.contains(business_owner(BusinessId{2})));
    // Paying out the whole balance is allowed; only a larger amount fails.
    EXPECT_TRUE(transfer(a, h(1), business_owner(BusinessId{2}), 40));
    EXPECT_EQ(a.balances.at(business_owner(BusinessId{2})), 40);
}

// The search starts at 65535, wraps to 0 and finds both taken, so the loan gets 1 and the next
// search starts at 2. The lender has no account, which does not matter because opening a loan
// moves no money.
TEST(Bank, OpenLoanSkipsIdsInUse) {
    SettlementEconomy e;
    e.next_loan_id = LoanId{65535};
    e.loans.emplace(LoanId{65535}, Loan{5, 0, kBankLoanRate, h(1), h(2)});
    e.loans.emplace(LoanId{0}, Loan{6, 0, kBankLoanRate, h(1), h(2)});
    const auto id = open_loan(e, business_owner(BusinessId{1}), h(3), 200, 12);
    ASSERT_EQ(id, LoanId{1});
    EXPECT_EQ(e.loans.at(LoanId{1}), (Loan{200, 12, kBankLoanRate, business_owner(BusinessId{1}), h(3)}));
    EXPECT_EQ(e.loans.at(LoanId{65535}).outstanding, 5);
    EXPECT_EQ(e.next_loan_id, LoanId{2});
}

}  // namespace
}  // namespace halvane
