/*
 * Checks the wage run end to end on tiny hand-built towns: a fixture opens businesses and fills
 * households, `pay_wages` runs once, and the ledger is compared with amounts worked out by hand.
 * The cases cover how a wage is chosen, what happens when the owner runs short, when a wage is
 * zero, and when listed workers or households are gone. Businesses have to be added before the
 * households that work there, and the owner's account is credited before the run when wages are to
 * be paid from it.
 */
#include "halvane/src/lib/systems/wages.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

using pellmark::GoodCategory;

// Households made by the fixture get ids from 0 or from 30000 here, so 50 never collides with a
// payee and the owner's balance shows just what was paid out.
const Owner kOwner = household_owner(HouseholdId{50});

// A town under private property and full market freedom, so output share and food floor both apply
// until a test changes the institutions.
struct WageTown {
    SettlementEconomy economy;
    Population people;
    Institutions institutions{1.0f, 0.0f, 0.0f, TaxBase::Income, LandAccess::Private, PropertyRegime::Private,
                              LaborRegime::FreeWage};
    // No market is set up, so the expected wages rest on these base prices: food at 2 drives the
    // floor, cloth at 6 the mill's output share.
    std::shared_ptr<const GoodSet> goods = testing::goods_of(
        {testing::good_def("food", GoodCategory::Final, 2.0f), testing::good_def("cloth", GoodCategory::Final, 6.0f)});

    // A household of `members` people, the first `working` of them employed at `business`.
    HouseholdId household(std::size_t members, std::size_t working, std::uint16_t business) {
        // The business must already exist, since `at` throws on an unknown id when `working` is
        // above zero.
        const HouseholdId h = create_household(people);
        for (std::size_t m = 0; m < members; ++m) {
            const CitizenId c = *create_citizen_in_household(people, h, 8000, 0);
            if (m < working) {
                // Employment is recorded twice because the wage run reads both: it pays whoever is
                // in `workers`, but counts a household's earners from `jobs`. Leaving out the
                // second would make a two-earner household's floor be divided by one.
                economy.businesses.at(BusinessId{business}).workers.push_back(c);
                economy.jobs[c] = BusinessId{business};
            }
        }
        return h;
    }
    void business(std::uint16_t id, std::uint64_t kind, Owner owner) {
        Business b;
        b.id = BusinessId{id};
        b.kind = kind;
        b.owner = owner;
        economy.businesses.emplace(b.id, b);
    }
};

// The order matters: tests name a kind by its position, so office is 0, mill is 1 and odd is 2.
std::shared_ptr<const BusinessKindSet> kinds() {
    pellmark::BusinessKindDef office;
    office.id = "office";  // no output: base value 4.5
    pellmark::BusinessKindDef mill;
    mill.id = "mill";
    mill.output_good = "cloth";
    mill.output_per_worker = 1.0f;  // half of 6 a day: 3
    pellmark::BusinessKindDef odd;
    odd.id = "odd";
    odd.output_good = "moonbeams";  // unknown: only the floor
    return testing::kinds_of({office, mill, odd});
}

// With half freedom the base is round(4.5 * 0.5) = 2 and the floor is ceil(8 * 0.25 * 2 * 0.5 / 1)
// = 2, so both sides of the maximum shrink together. Without freedom in the way, 4.5 rounds away
// from zero to 5.
TEST(Wages, LargerOfOutputShareAndFoodFloor) {
    struct Case {
        const char* name;
        std::uint64_t kind;
        PropertyRegime property;
        float freedom;
        std::size_t members, working;
        std::int64_t want;  // per worker
    };
    // Food at 2: a household of 4 with 2 earners has a floor of ceil(4 * 0.25 * 2 / 2) = 1.
    const Case cases[] = {
        {"no output: round(4.5)", 0, PropertyRegime::Private, 1.0f, 4, 2, 5},
        {"output share beats the floor", 1, PropertyRegime::Private, 1.0f, 4, 2, 3},
        {"unknown output: floor only", 2, PropertyRegime::Private, 1.0f, 4, 2, 1},
        {"large household, one earner", 2, PropertyRegime::Private, 1.0f, 8, 1, 4},
        {"communal property has no floor", 2, PropertyRegime::Communal, 1.0f, 8, 1, 0},
        {"half freedom halves both", 0, PropertyRegime::Private, 0.5f, 8, 1, 2},
    };
    // A fresh town per case keeps balances from carrying over.
    for (const auto& c : cases) {
        WageTown t;
        t.institutions.property = c.property;
        t.institutions.market_freedom = c.freedom;
        t.business(0, c.kind, kOwner);
        credit_account(t.economy.accounts, kOwner, 1000, false);
        const HouseholdId h = t.household(c.members, c.working, 0);
        pay_wages(t.economy, t.people, t.institutions, *t.goods, *kinds());
        const auto paid = static_cast<std::int64_t>(c.working) * c.want;
        // Looking the payee up with `at` also checks that a wage of zero still opens the account,
        // as in the communal case.
        EXPECT_EQ(t.economy.accounts.balances.at(household_owner(h)), paid) << c.name;
        EXPECT_EQ(t.economy.accounts.balances.at(kOwner), 1000 - paid) << c.name;
        // A zero wage leaves no income entry, so `at` would throw here.
        if (paid > 0) {
            EXPECT_EQ(t.economy.accounts.income.at(household_owner(h)), paid) << c.name;
        }
    }
}

// Wages are paid whole or not at all, in turn: 10 - 4 = 6, 6 - 4 = 2, and the third worker's 4
// exceeds the 2 left.
TEST(Wages, UnaffordableWagesAreSkippedWithAnEvent) {
    // Three workers at round(4.5 * 0.8) = 4 each; the owner has 10.
    WageTown t;
    t.institutions.market_freedom = 0.8f;
    t.institutions.property = PropertyRegime::Communal;
    t.business(0, 0, kOwner);
    credit_account(t.economy.accounts, kOwner, 10, false);
    const HouseholdId h = t.household(3, 3, 0);
    // The capture has to be in place before the call, because the wage run asks once whether debug
    // logging is enabled and then keeps the answer.
    platform::log::Capture capture;
    pay_wages(t.economy, t.people, t.institutions, *t.goods, *kinds());
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(h)), 8);
    EXPECT_EQ(t.economy.accounts.balances.at(kOwner), 2);
    const auto skipped = capture.with_message("wage payment skipped: insufficient funds");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].level, platform::log::Level::Debug);
    EXPECT_EQ(skipped[0].target, "halvane::lib::systems::employment");
    EXPECT_EQ(skipped[0].field("from")->text(), "Household(HouseholdId(50))");
    EXPECT_EQ(skipped[0].field("to")->text(), "Household(HouseholdId(0))");
}

// An owner with no account counts as holding 0, and 0 covers a wage of 0, so the payment goes
// through and creates both accounts without recording income.
TEST(Wages, FreedomZeroPaysZeroAndOpensAccounts) {
    WageTown t;
    t.institutions.market_freedom = 0.0f;
    t.business(0, 0, kOwner);
    const HouseholdId h = t.household(2, 1, 0);
    pay_wages(t.economy, t.people, t.institutions, *t.goods, *kinds());
    EXPECT_EQ(t.economy.accounts.balances.at(kOwner), 0);
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(h)), 0);
    EXPECT_TRUE(t.economy.accounts.income.empty());
}

// Wages follow the workers lists, not the jobs map: citizen 0 is listed at two businesses and is
// paid by both, while citizen 77 is past the last living id and costs the owner nothing.
TEST(Wages, DepartedWorkersAndOwnersPayingThemselves) {
    WageTown t;
    t.institutions.property = PropertyRegime::Communal;
    t.business(0, 0, household_owner(HouseholdId{0}));
    t.business(1, 0, kOwner);
    t.business(2, 0, kOwner);
    t.economy.businesses.at(BusinessId{2}).ruined = true;
    const HouseholdId h = t.household(1, 1, 0);  // works for its own household
    t.economy.businesses.at(BusinessId{1}).workers.push_back(CitizenId{77});  // long gone
    t.economy.businesses.at(BusinessId{2}).workers.push_back(CitizenId{0});
    credit_account(t.economy.accounts, household_owner(h), 5, false);
    credit_account(t.economy.accounts, kOwner, 100, false);
    pay_wages(t.economy, t.people, t.institutions, *t.goods, *kinds());
    // Pays itself 5 (income recorded), and the ruined building pays 5 more.
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(h)), 10);
    // The opening 5 was credited without being marked as income, so this counts the two wages
    // alone.
    EXPECT_EQ(t.economy.accounts.income.at(household_owner(h)), 10);
    EXPECT_EQ(t.economy.accounts.balances.at(kOwner), 95);
}

TEST(Wages, OldTownWhoseIdsStartFarFromZero) {
    // Floors only (food at 2): ceil(8 * 0.25 * 2 / 1) = 4 for the big
    // household; its neighbour left the map, so it counts as one member and
    // one earner, ceil(1 * 0.25 * 2 / 1) = 1, and its id lies below every
    // household still listed.
    WageTown t;
    t.people.next_citizen_id = 40000;
    t.people.next_household_id = 30000;
    t.business(0, 2, kOwner);
    credit_account(t.economy.accounts, kOwner, 1000, false);
    const HouseholdId unlisted = t.household(3, 1, 0);
    const HouseholdId big = t.household(8, 1, 0);
    // The household's citizens stay in the population and still point at it, which is why the wage
    // run must widen its household range from the citizens as well as from the map.
    t.people.households.erase(unlisted);
    t.economy.businesses.at(BusinessId{0}).workers.push_back(CitizenId{5});  // long gone, below every id that lives
    pay_wages(t.economy, t.people, t.institutions, *t.goods, *kinds());
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(big)), 4);
    EXPECT_EQ(t.economy.accounts.balances.at(household_owner(unlisted)), 1);
    EXPECT_EQ(t.economy.accounts.balances.at(kOwner), 995);
    // Payee ids are rebuilt as slot plus lowest id; if the offset were lost, slot 0 would pay
    // household 0.
    EXPECT_FALSE(t.economy.accounts.balances.contains(household_owner(HouseholdId{0})));
}

}  // namespace
}  // namespace halvane
