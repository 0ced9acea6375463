/*
 * Runs collect_taxes on small hand-made settlements and checks the balances left behind.
 * settlement_of sets the institutions, creates the households and opens their accounts; bal reads
 * one balance. The tests take the steps in turn: head tax, clearing of income, income and
 * production tax, redistribution, then levy and public works. Treasuries stay below the reserve
 * except in the last test, so public works do not disturb the earlier sums.
 */
#include "halvane/src/lib/settlement/taxation.hpp"

#include <gtest/gtest.h>

namespace halvane {
namespace {

// settlement_of leaves the settlement's id at its default, and the tests rely on that being the
// same owner as this one.
const Owner kGov = government_owner(SettlementId{0});

// Households of the given sizes, ids 0, 1, ...; each balance as given.
Settlement settlement_of(std::vector<int> sizes, std::vector<std::int64_t> balances, TaxBase base, float rate,
                         float redistribution = 0.0f, LaborRegime labor = LaborRegime::FreeWage) {
    Settlement s;
    s.institutions.tax_base = base;
    s.institutions.tax_rate = rate;
    s.institutions.redistribution = redistribution;
    s.institutions.labor = labor;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const HouseholdId h = create_household(s.population);
        for (int m = 0; m < sizes[i]; ++m) (void)create_citizen_in_household(s.population, h, 7000, 0);
        // Households beyond the end of the balances list get no account at all, which differs from
        // an account holding 0.
        if (i < balances.size()) credit_account(s.economy.accounts, household_owner(h), balances[i], false);
    }
    return s;
}

std::int64_t bal(const Settlement& s, const Owner& o) { return balance_of(s.economy.accounts, o); }

TEST(Taxation, HeadTaxRoundsHalvesUpAndTakesWhatAPayerHas) {
    Settlement s = settlement_of({1, 3, 0, 2}, {100, 100, 100, 3}, TaxBase::Head, 0.1f);
    // Replaces the 0.1 passed above. At 5 per member the households now owe 5, 15, 0 and 10.
    s.institutions.tax_rate = 1.0f;
    s.economy.accounts.income[household_owner(HouseholdId{0})] = 50;
    collect_taxes(s);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{0})), 95);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{1})), 85);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{2})), 100);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{3})), 0) << "owed 10, had 3";
    EXPECT_EQ(bal(s, kGov), 5 + 15 + 3);
    EXPECT_TRUE(s.economy.accounts.income.empty()) << "cleared under Head too";
    // At 0.1 one member owes 0.5 and three owe 1.5, which round up to 1 and 2.
    Settlement small = settlement_of({1, 3}, {100, 100}, TaxBase::Head, 0.1f);
    collect_taxes(small);
    EXPECT_EQ(bal(small, kGov), 1 + 2);
}

TEST(Taxation, IncomeIsClearedForOwnersWithAnAccountAndHouseholdsWithoutOnePayNothing) {
    // Households 0 and 2 hold accounts, 1 and 3 none; the government has no
    // account before the run. Income is also recorded for household 1 and
    // for a business, neither of which holds a balance entry.
    for (const TaxBase base : {TaxBase::Head, TaxBase::Income}) {
        // The empty balances list opens no accounts; only households 0 and 2 receive one below.
        Settlement s = settlement_of({2, 2, 2, 2}, {}, base, 0.5f);
        credit_account(s.economy.accounts, household_owner(HouseholdId{0}), 40, false);
        credit_account(s.economy.accounts, household_owner(HouseholdId{2}), 40, false);
        // A reference into the settlement, so the comparison at the end sees what the run left of
        // the income.
        auto& income = s.economy.accounts.income;
        income[household_owner(HouseholdId{0})] = 10;
        income[household_owner(HouseholdId{1})] = 10;
        income[business_owner(BusinessId{7})] = 10;
        collect_taxes(s);
        const auto& balances = s.economy.accounts.balances;
        // 2 members at 0.5 owe 5 a head tax; 10 of income at 0.5 owes 5.
        const std::int64_t paid_by_0 = 5;
        // Household 2 has no income recorded, so it owes something only under the head tax.
        const std::int64_t paid_by_2 = base == TaxBase::Head ? 5 : 0;
        EXPECT_EQ(bal(s, household_owner(HouseholdId{0})), 40 - paid_by_0) << static_cast<int>(base);
        EXPECT_EQ(bal(s, household_owner(HouseholdId{2})), 40 - paid_by_2) << static_cast<int>(base);
        // Being charged must not open an account: under Head this household owes 5, has no entry
        // to pay from, and must still have none afterwards.
        EXPECT_FALSE(balances.contains(household_owner(HouseholdId{1}))) << static_cast<int>(base);
        EXPECT_FALSE(balances.contains(household_owner(HouseholdId{3}))) << static_cast<int>(base);
        EXPECT_EQ(bal(s, kGov), paid_by_0 + paid_by_2) << static_cast<int>(base);
        // Household 0's income is cleared because it has an account; the two owners without one
        // keep their record.
        EXPECT_EQ(income, (OwnerMap<std::int64_t>{{household_owner(HouseholdId{1}), 10}, {business_owner(BusinessId{7}), 10}}))
            << static_cast<int>(base);
    }
}

TEST(Taxation, IncomeAndProductionTaxRecordedIncome) {
    Settlement s = settlement_of({2, 2}, {200, 200}, TaxBase::Income, 0.1f);
    s.economy.accounts.income[household_owner(HouseholdId{0})] = 125;
    // Negative income is not taxed, nor does it earn a refund: the balance stays at 200. The other
    // household owes 12.5, rounded to 13.
    s.economy.accounts.income[household_owner(HouseholdId{1})] = -4;
    collect_taxes(s);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{0})), 187);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{1})), 200);
    EXPECT_EQ(bal(s, kGov), 13);

    // Household 4 owns two businesses and pays 40 x 0.5 = 20 once. Household 1 has income but owns
    // nothing, and the government is left out as a payer although it owns a business and has
    // income.
    Settlement p = settlement_of({2, 2, 2, 2, 2}, {0, 0, 0, 0, 100}, TaxBase::Production, 0.5f);
    for (const Owner& o : {kGov, household_owner(HouseholdId{4}), household_owner(HouseholdId{4})})
        (void)create_business(p.economy, 0, o, {}, 1.0f);
    p.economy.accounts.income[household_owner(HouseholdId{4})] = 40;
    p.economy.accounts.income[household_owner(HouseholdId{1})] = 40;  // owns nothing
    p.economy.accounts.income[kGov] = 40;
    collect_taxes(p);
    EXPECT_EQ(bal(p, household_owner(HouseholdId{4})), 80) << "one owner pays once";
    EXPECT_EQ(bal(p, kGov), 20);
}

TEST(Taxation, RedistributionGoesToThePoorerHalfAndNeverExceedsWhatTheGovernmentHolds) {
    // Five households; household 4 is rich and pays all the tax.
    Settlement s = settlement_of({0, 0, 0, 0, 2}, {5, 1, 1, 9, 1000}, TaxBase::Head, 1.0f, 1.0f);
    collect_taxes(s);  // collected 10, pool 10: households 1, 2, 0 get 3 each
    EXPECT_EQ(bal(s, household_owner(HouseholdId{0})), 8);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{1})), 4);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{2})), 4);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{3})), 9);
    EXPECT_EQ(bal(s, kGov), 1);
    EXPECT_EQ(s.economy.public_spending, 9);

    // The government lost most of the tax before paying (a zero pool share is not paid).
    Settlement t = settlement_of({0, 0, 0, 0, 2}, {5, 1, 1, 9, 1000}, TaxBase::Head, 0.2f, 1.0f);
    collect_taxes(t);  // collected 2: share 0
    EXPECT_EQ(bal(t, kGov), 2);
    EXPECT_EQ(t.economy.public_spending, 0);
}

TEST(Taxation, RedistributionWithAShortGovernmentCreatesNoMoney) {
    // Income tax collected from a payer, then the government is short: a
    // redistribution share above its balance would otherwise be minted.
    Settlement s = settlement_of({1, 1}, {0, 100}, TaxBase::Income, 1.0f, 1.0f);
    s.economy.accounts.income[household_owner(HouseholdId{1})] = 100;
    s.economy.accounts.income[kGov] = 0;
    s.institutions.redistribution = 3.0f;  // pool 300 of a collected 100
    std::int64_t before = 0;
    // The totals can be compared because no levy applies under free wages and an empty treasury
    // pays for no public works.
    for (const auto& [o, b] : s.economy.accounts.balances) before += b;
    collect_taxes(s);
    std::int64_t after = 0;
    for (const auto& [o, b] : s.economy.accounts.balances) after += b;
    EXPECT_EQ(after, before);
    EXPECT_EQ(bal(s, household_owner(HouseholdId{0})), 100);
    EXPECT_EQ(bal(s, kGov), 0);
}

TEST(Taxation, LabourLevyAndPublicWorksAboveTheReserve) {
    struct Case {
        std::int64_t gov;
        LaborRegime labor;
        std::int64_t want_gov;
        std::int64_t want_spent;
    };
    // Ten citizens cap public works at 30. 520 is limited by the reserve, 2000 by the cap, and 500
    // has nothing to spare. In the last case the levy of 10 lifts 490 to exactly 500, which still
    // leaves nothing to spend.
    for (const Case& c : {Case{520, LaborRegime::FreeWage, 500, 20}, Case{2000, LaborRegime::FreeWage, 1970, 30},
                          Case{500, LaborRegime::FreeWage, 500, 0}, Case{490, LaborRegime::Corvee, 500, 0}}) {
        // A zero tax rate and zero redistribution leave the levy and public works as the only
        // movements, so public spending must equal the public works flow.
        Settlement s = settlement_of({10}, {0}, TaxBase::Head, 0.0f, 0.0f, c.labor);
        credit_account(s.economy.accounts, kGov, c.gov, false);
        collect_taxes(s);
        EXPECT_EQ(bal(s, kGov), c.want_gov) << c.gov;
        EXPECT_EQ(s.economy.public_spending, c.want_spent) << c.gov;
        EXPECT_EQ(s.economy.money_flows.public_works, c.want_spent) << c.gov;
        EXPECT_EQ(s.economy.money_flows.labour_levy, c.labor == LaborRegime::FreeWage ? 0 : 10) << c.gov;
    }
}

}  // namespace
}  // namespace halvane
