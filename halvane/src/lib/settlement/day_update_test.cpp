/*
 * Checks the daily update by running whole days on small hand-built towns and on larger
 * settlements with the shipped definitions. The small tests define just the goods and business
 * kinds they need, so that a balance, a stock or a log line can be traced to one step. The larger
 * ones check rules that must hold over many days: money adds up, the population stays consistent
 * and the thread count does not change the result. Every day goes through Day::run, which seeds
 * its generator from the day number, so a test repeats exactly.
 */
#include "halvane/src/lib/settlement/day_update.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "halvane/src/lib/testing/population_invariants.hpp"
#include "halvane/src/lib/testing/state_dump.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

using pellmark::GoodCategory;

// The definitions and the world a test's days run with. Tests fill it by position, goods, then
// kinds, then optionally a world; without one it is a 4 by 4 map that is land everywhere.
struct Day {
    std::shared_ptr<const GoodSet> goods;
    std::shared_ptr<const BusinessKindSet> kinds;
    std::shared_ptr<const corvale::GeneratedWorld> world =
        testing::small_world(4, 4, [](std::uint32_t, std::uint32_t) { return true; });

    void run(Settlement& s, std::uint64_t day) const {
        // A fresh generator for each day, seeded by the day alone: the same town on the same day
        // gets the same draws whatever ran before.
        SimRng rng = sim_rng(day);
        settlement_day_update(s, day, rng, *goods, *kinds, *world);
    }
};

pellmark::GoodDef stocked(std::string id, float starting) {
    pellmark::GoodDef g = testing::good_def(std::move(id), GoodCategory::Raw, 1.0f);
    g.starting_stock_per_settlement = starting;
    return g;
}

// A kind for one step at a time: with an output good it produces `per_worker` for each worker,
// with std::nullopt it only employs, and with `max_workers` 0 it does not even do that.
pellmark::BusinessKindDef works(std::string id, std::optional<std::string> output, float per_worker,
                                std::uint16_t max_workers) {
    pellmark::BusinessKindDef k;
    k.id = std::move(id);
    k.output_good = std::move(output);
    k.output_per_worker = per_worker;
    k.max_workers = max_workers;
    k.essential = true;
    return k;
}

// Four adults in two households, with the founding money.
Settlement town(pellmark::Culture culture = {}) {
    Population p;
    // Ids start at 0, so household 0 holds citizens 0 and 1, and household 1 holds citizens 2 and
    // 3. Tests below name these ids directly. At 9000 days everyone is about 24 years old.
    for (int h = 0; h < 2; ++h) {
        const HouseholdId id = create_household(p);
        (void)create_citizen_in_household(p, id, 9000, 0);
        (void)create_citizen_in_household(p, id, 9000, 1);
    }
    p.changed = false;
    return settlement_new(SettlementId{1}, 0, 0, 0, 16, std::move(p), FoundingParameters{250, 1500, 0, culture});
}

// A culture whose institutions are free wage labour under private property.
pellmark::Culture market_culture() {
    // The default Culture does not lead to free wage labour, so tests about wages need these
    // values; the wage test asserts both outcomes.
    pellmark::Culture c;
    c.values.private_property = 0.9f;
    c.values.collectivism = 0.1f;
    return c;
}

// Goods are keyed by their place in the list, a to e being 0 to 4. The cases are a positive stock
// over an existing one, zero, negative, NaN, and a positive stock with no entry yet.
TEST(DayUpdate, StartingStockSetsOnlyPositiveStocksOnce) {
    Day d{testing::goods_of({stocked("a", 20.0f), stocked("b", 0.0f), stocked("c", -3.0f), stocked("d", NAN),
                             stocked("e", 7.5f)}),
          testing::kinds_of({})};
    Settlement s = town();
    s.economy.stocks = {{0, 5.0f}, {1, 9.0f}, {2, 4.0f}};
    // Nothing else is due on day 3 with these cadences: step 0 still runs.
    for (SystemCadence* c : {&s.employment.cadence, &s.production_cadence, &s.consumption_cadence, &s.bank_cadence,
                             &s.market_cadence, &s.construction.cadence, &s.layout_cadence, &s.demography.cadence}) {
        *c = SystemCadence{0};
    }
    d.run(s, 3);
    EXPECT_TRUE(s.starting_stock_applied);
    // Good 0 is set to 20 rather than raised to 25, goods 1 and 2 keep 9 and 4, good 3 gets no
    // entry because NaN is not above 0, and good 4 appears with 7.5.
    EXPECT_EQ(s.economy.stocks, (IdMap<std::uint64_t, float>{{0, 20.0f}, {1, 9.0f}, {2, 4.0f}, {4, 7.5f}}));
    // Lowered by hand: a second run of the starting step would put it back to 20.
    s.economy.stocks[0] = 1.0f;
    d.run(s, 4);
    EXPECT_EQ(s.economy.stocks.at(0), 1.0f);
    EXPECT_TRUE(s.economy.prices.empty());  // the market never ran
}

// Four citizens fill both of the loom's jobs, so a production run makes 2 x 1.0 = 2 cloth. The
// total goes 2 on day 0, still 2 after days 1 and 2, then 4 once the period is 1 on day 3.
TEST(DayUpdate, ACadenceOfPeriodZeroRunsOnDayZeroOnly) {
    Day d{testing::goods_of({stocked("cloth", 0.0f)}), testing::kinds_of({works("loom", "cloth", 1.0f, 2)})};
    Settlement s = town();
    testing::add_operating_business(s, *d.kinds, "loom", government_owner(s.id));
    s.production_cadence = SystemCadence{0};
    // The cloth made so far, in the loom or sold into the common store.
    auto cloth = [&] {
        const auto& own = s.economy.businesses.at(BusinessId{0}).stock;
        // Either map may lack an entry for good 0, which counts as no cloth. Adding both places
        // keeps the figure steady when the market moves cloth from one to the other.
        return (own.contains(0) ? own.at(0) : 0.0f) + (s.economy.stocks.contains(0) ? s.economy.stocks.at(0) : 0.0f);
    };
    d.run(s, 0);
    EXPECT_NEAR(cloth(), 2.0f, 0.01);  // two workers hired the same day
    d.run(s, 1);
    d.run(s, 2);
    EXPECT_NEAR(cloth(), 2.0f, 0.01);
    s.production_cadence = SystemCadence{1};
    d.run(s, 3);
    EXPECT_NEAR(cloth(), 4.0f, 0.01);
}

// The office makes nothing, so it has no goods to sell and income can be put down to wages. The
// same town runs under both regimes, differing only in culture.
TEST(DayUpdate, WagesOnlyUnderFreeWageLabour) {
    Day d{testing::goods_of({stocked("cloth", 0.0f)}), testing::kinds_of({works("office", std::nullopt, 0.0f, 4)})};
    for (const bool free_wage : {true, false}) {
        Settlement s = town(free_wage ? market_culture() : pellmark::Culture{});
        // Guards the setup: if the cultures stopped leading to these regimes, the checks below
        // would compare the wrong things.
        ASSERT_EQ(s.institutions.labor == LaborRegime::FreeWage, free_wage);
        testing::add_operating_business(s, *d.kinds, "office", government_owner(s.id));
        for (std::uint64_t day = 0; day < 3; ++day) d.run(s, day);
        std::int64_t wages = 0;
        for (const auto& [owner, income] : s.economy.accounts.income) wages += income;
        EXPECT_EQ(wages > 0, free_wage);
        // Checked under both regimes, so the missing wages cannot come from missing jobs. The
        // office has room for 4, but the target stops hiring at 2.
        EXPECT_EQ(s.economy.jobs.size(), 2u);  // the labour target of 4 citizens
    }
}

// With no goods there is nothing to trade, and the default culture pays no wages, so the bank's
// loan and its instalment are what move these balances.
TEST(DayUpdate, ALoanGrantedTodayIsServicedToday) {
    Day d{testing::goods_of({}), testing::kinds_of({works("bank", std::nullopt, 0.0f, 0)})};
    Settlement s = town();
    const BusinessId bank = testing::add_operating_business(s, *d.kinds, "bank", government_owner(s.id));
    credit_account(s.economy.accounts, business_owner(bank), 1000, false);
    // Emptied to make household 0 a borrower. Household 1 keeps its founding money, which is why a
    // single loan is expected.
    s.economy.accounts.balances[household_owner(HouseholdId{0})] = 0;
    d.run(s, 0);
    ASSERT_EQ(s.economy.loans.size(), 1u);
    // Borrowed 60, then paid an instalment of 8 the same day.
    EXPECT_EQ(s.economy.loans.at(LoanId{0}).outstanding, 52);
    EXPECT_EQ(s.economy.accounts.balances.at(household_owner(HouseholdId{0})), 52);
    // 1000 - 60 + 8 = 948. With the household's 52 that makes 1000 again, so lending and repaying
    // neither create nor lose money.
    EXPECT_EQ(s.economy.accounts.balances.at(business_owner(bank)), 948);
}

// Day 0 is a normal day that ages everyone by one day, from 9000 to 9001. Day 1 is made to fail
// inside demography, to show which work survives the failure.
TEST(DayUpdate, DemographyAgesEveryoneDailyAndItsErrorIsLoggedBeforeTheClosingBookkeeping) {
    Day d{testing::goods_of({}), testing::kinds_of({})};
    Settlement s = town();
    d.run(s, 0);
    for (const auto& [id, c] : s.population.citizens) EXPECT_EQ(c.age_days, 9001) << id.value;

    // A citizen whose household is gone stops the step at its first pass.
    s.population.citizens.at(CitizenId{3}).household = HouseholdId{9};
    // Left for the closing purge to find. Without a successor household it must still be taken off
    // the list and lose its account.
    s.population.dissolved_households.push_back(DissolvedHousehold{HouseholdId{1}, std::nullopt});
    platform::log::Capture capture;
    d.run(s, 1);
    const auto errors = capture.with_message("Error updating population: Household HouseholdId(9) has no condition");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].target, "halvane::lib::settlement");
    ASSERT_NE(errors[0].field("settlement_id"), nullptr);
    EXPECT_EQ(errors[0].field("settlement_id")->text(), "1");
    // Aging ran before the failure; the closing bookkeeping ran after it.
    EXPECT_EQ(s.population.citizens.at(CitizenId{0}).age_days, 9002);
    EXPECT_TRUE(s.population.dissolved_households.empty());
    EXPECT_FALSE(s.economy.accounts.balances.contains(household_owner(HouseholdId{1})));
}

// A kind that asks the layout for a 6 by 8 parcel; `river` kinds also need a
// natural site by a river, which the all-land test world does not have.
pellmark::BusinessKindDef sited(std::string id, pellmark::LandUse use, bool river = false) {
    pellmark::BusinessKindDef k = works(std::move(id), std::nullopt, 0.0f, 0);
    k.site = pellmark::SiteRequirements{use, 6, 8};
    if (river) k.environment.river = true;
    return k;
}

// Puts a business straight into the economy and at the back of the site queue, without financing
// or a construction record. `kind` is the position in the test's kinds_of list, and the order of
// calls is the order in which the layout tries them.
BusinessId queue_business(Settlement& s, std::uint64_t kind) {
    const BusinessId id{s.economy.next_business_id++};
    Business b;
    b.id = id;
    b.kind = kind;
    b.owner = business_owner(id);
    s.economy.businesses[id] = b;
    s.economy.site_queue.push_back(id);
    return id;
}

TEST(DayUpdate, TheBuildingStepGivesQueuedBusinessesParcelsInTheTown) {
    // Room for the industrial district, which lies well outside the core.
    Day d{testing::goods_of({}),
          testing::kinds_of({sited("house", pellmark::LandUse::Residential), sited("smithy", pellmark::LandUse::Industrial)}),
          testing::small_world(16, 16, [](std::uint32_t, std::uint32_t) { return true; })};
    Settlement s = town();
    const BusinessId house = queue_business(s, 0);
    const BusinessId smithy = queue_business(s, 1);
    platform::log::Capture log;
    d.run(s, 0);
    // Walks all events and uses ADD_FAILURE, so every error is reported with its text rather than
    // just the first.
    for (const auto& e : log.events()) {
        if (e.level == platform::log::Level::Error) ADD_FAILURE() << e.message;
    }
    EXPECT_TRUE(s.economy.site_queue.empty());
    for (const BusinessId id : {house, smithy}) {
        const auto& parcel = s.economy.businesses.at(id).parcel;
        // ASSERT, because the next lines dereference the parcel. A placed business must be known
        // in three places: its own record, the layout's parcels and the economy's parcel owners.
        ASSERT_TRUE(parcel.has_value()) << id.value;
        EXPECT_TRUE(s.layout.parcels.contains(city_layout::ParcelId{*parcel})) << id.value;
        EXPECT_TRUE(s.economy.parcel_owners.contains(*parcel)) << id.value;
    }
    EXPECT_NE(s.economy.businesses.at(house).parcel, s.economy.businesses.at(smithy).parcel);
    // The next day's widths follow the parcels placed today.
    d.run(s, 1);
    std::uint32_t served = 0;
    // Takes the highest load of any road; at least one road must serve a parcel, whichever it is.
    for (const auto& [road, load] : s.layout.road_load) served = std::max(served, load);
    EXPECT_GE(served, 1u);
    EXPECT_EQ(testing::layout_invariant_faults(s.layout), "");
}

// Puts a failing step in the middle of the day and checks work on both sides of it: a later
// placement in the same step, and the loan service that follows.
TEST(DayUpdate, ALayoutErrorIsLoggedAndTheDayGoesOn) {
    Day d{testing::goods_of({}), testing::kinds_of({sited("mill", pellmark::LandUse::Industrial, true),
                                                    sited("house", pellmark::LandUse::Residential),
                                                    works("bank", std::nullopt, 0.0f, 0)})};
    Settlement s = town();
    const BusinessId bank = testing::add_operating_business(s, *d.kinds, "bank", government_owner(s.id));
    credit_account(s.economy.accounts, business_owner(bank), 1000, false);
    s.economy.accounts.balances[household_owner(HouseholdId{0})] = 0;
    // Queued before the house on purpose: the house is reached only if the mill's failure does not
    // end the placement loop.
    const BusinessId mill = queue_business(s, 0);
    const BusinessId house = queue_business(s, 1);
    platform::log::Capture log;
    d.run(s, 0);
    EXPECT_EQ(log.with_message("Error updating city layout: no valid unoccupied natural site remains for business `mill`")
                  .size(),
              1u);
    // The mill waits at the back of the queue; the house behind it is placed.
    EXPECT_EQ(s.economy.site_queue, (std::deque<BusinessId>{mill}));
    // One failure so far, on day 0, with the next try 30 days later.
    EXPECT_EQ(s.economy.site_waits.at(mill), (SiteWait{1, 30}));
    EXPECT_TRUE(s.economy.businesses.at(house).parcel.has_value());
    // Loans are serviced after the building step.
    ASSERT_EQ(s.economy.loans.size(), 1u);
    // The same sums as in the loan test: 60 borrowed less an instalment of 8.
    EXPECT_EQ(s.economy.loans.at(LoanId{0}).outstanding, 52);
}

TEST(DayUpdate, ABusinessThatFindsNoPlaceIsAnErrorOnItsFirstTryOnly) {
    Day d{testing::goods_of({}), testing::kinds_of({sited("mill", pellmark::LandUse::Industrial, true)})};
    Settlement s = town();
    queue_business(s, 0);
    platform::log::Capture log;
    // Tried on day 0, then after waits of 30 and 60 days.
    for (std::uint64_t day = 0; day <= 100; ++day) d.run(s, day);
    std::vector<std::pair<std::uint64_t, platform::log::Level>> said;
    for (const auto& e : log.with_message("Error updating city layout: no valid unoccupied natural site remains for "
                                          "business `mill`")) {
        // The size before the insertion numbers the messages 0, 1, 2, so the comparison below
        // checks their order as well as their levels.
        said.emplace_back(said.size(), e.level);
    }
    using L = platform::log::Level;
    EXPECT_EQ(said, (std::vector<std::pair<std::uint64_t, L>>{{0, L::Error}, {1, L::Debug}, {2, L::Debug}}));
}

// Everyone has gone: nothing is financed, built or placed, and nothing is
// said about it; the same town with people does all three.
TEST(DayUpdate, ATownWithoutPeopleBuildsFinancesAndPlacesNothing) {
    pellmark::BusinessKindDef house = sited("house", pellmark::LandUse::Residential);
    house.bootstrap = true;
    house.ownership = pellmark::OwnershipKind::Public;
    house.construction_labor = 10.0f;
    // Positions matter below: 0 is the house that financing may start, 1 the mill that finds no
    // site, 2 the hall created by hand.
    Day d{testing::goods_of({}), testing::kinds_of({house, sited("mill", pellmark::LandUse::Industrial, true),
                                                    sited("hall", pellmark::LandUse::Commercial)})};
    for (const bool peopled : {true, false}) {
        Settlement s = town();
        if (!peopled) {
            // The accounts go first, while the household ids are still at hand; afterwards no
            // balance is left without a household behind it.
            for (const auto& [id, h] : s.population.households) s.economy.accounts.balances.erase(household_owner(id));
            s.population = Population{};
        }
        const auto site = create_business(s.economy, 2, government_owner(s.id), {}, 10.0f);
        ASSERT_TRUE(site.has_value());
        queue_business(s, 1);  // can never be placed: no river
        // Read after the hall is created, so any later change comes from the days themselves.
        const std::int64_t treasury = balance_of(s.economy.accounts, government_owner(s.id));
        platform::log::Capture log;
        // Day 30 is included so that the mill's second try falls inside the run: two messages with
        // people, none without.
        for (std::uint64_t day = 0; day <= 30; ++day) d.run(s, day);
        const Business& started = s.economy.businesses.at(*site);
        EXPECT_EQ(started.parcel.has_value(), peopled);
        ASSERT_TRUE(started.construction.has_value());
        EXPECT_EQ(started.construction->labor_done > 0.0f, peopled);
        // The hall and the mill make 2 at the start; anything above that was added by financing.
        EXPECT_EQ(s.economy.businesses.size() > 2, peopled);  // a bootstrap house financed
        EXPECT_EQ(log.with_message("Error updating city layout: no valid unoccupied natural site remains for business "
                                   "`mill`")
                      .size(),
                  peopled ? 2u : 0u);
        if (!peopled) {
            // Both the hall and the mill still wait, since the layout step was never entered.
            EXPECT_EQ(s.economy.site_queue.size(), 2u);
            EXPECT_EQ(balance_of(s.economy.accounts, government_owner(s.id)), treasury);
            for (const auto& e : log.events()) {
                // Nothing at Info or above may be logged, whatever the text, so an empty town
                // stays quiet in an ordinary log.
                EXPECT_LT(e.level, platform::log::Level::Info) << e.message;
            }
        }
    }
}

// Runs every shipped civilisation past a full year, so the rules of each culture's institutions
// meet the audit.
TEST(DayUpdate, MoneyAuditHoldsForASettlementOfEveryRegime) {
    const auto& defs = testing::shipped_definitions();
    Day d{defs.goods, defs.business_kinds};
    for (const auto& civ : defs.civilisations) {
        Settlement s = testing::economy_settlement(300, *defs.business_kinds, SettlementId{3}, civ.culture);
        for (std::uint64_t day = 0; day < 400; ++day) {
            // Taken anew each day, because money_flows is cleared at the start of a day and
            // explains that day's change alone.
            const std::int64_t before = testing::money_in(s);
            d.run(s, day);
            const std::string fault = testing::audit_money(s, before, day);
            // Stops at the first fault, since each later day would start from a sum that is
            // already wrong.
            ASSERT_TRUE(fault.empty()) << civ.id << ": " << fault;
        }
    }
}

TEST(DayUpdate, FinancingStartsBusinessesAndTheirCostsLeaveTheEconomy) {
    const auto& defs = testing::shipped_definitions();
    Day d{defs.goods, defs.business_kinds};
    Settlement s = testing::economy_settlement(300, *defs.business_kinds, SettlementId{3}, market_culture());
    ASSERT_EQ(s.institutions.labor, LaborRegime::FreeWage);
    const std::size_t founded = s.economy.businesses.size();
    std::int64_t paid = 0;
    for (std::uint64_t day = 0; day < 60; ++day) {
        const std::int64_t before = testing::money_in(s);
        d.run(s, day);
        // Added up day by day: the next run clears the flows, so reading them once at the end
        // would show the last day only.
        paid += s.economy.money_flows.construction_costs;
        ASSERT_EQ(testing::audit_money(s, before, day), "");
    }
    EXPECT_GT(s.economy.businesses.size(), founded);
    EXPECT_GT(paid, 0);
    // Each business kind has its place in the financing order, including kinds that nobody
    // started.
    EXPECT_EQ(s.construction.financing_order.size(), defs.business_kinds->size());
}

// A big town (over a thousand households, with ids spread past the first
// thousand): the same state after its days on 1, 2 and 8 threads, with the
// money audit and the population invariants holding every day.
TEST(DayUpdate, ABigTownsDaysGiveTheSameStateOnOneTwoAndEightThreads) {
    const auto& defs = testing::shipped_definitions();
    Day d{defs.goods, defs.business_kinds, testing::small_world(64, 64, [](std::uint32_t, std::uint32_t) { return true; })};
    pellmark::Culture culture;  // free wage labour under private property
    culture.values.private_property = 0.9f;
    culture.values.collectivism = 0.1f;
    culture.values.openness = 0.5f;
    // Built once and copied for each thread count, so the runs differ in nothing but their
    // threads.
    const Settlement start = testing::economy_settlement(4400, *defs.business_kinds, SettlementId{0}, culture, 32, 32);
    ASSERT_GE(start.population.households.size(), 1024u);
    // The map is ordered by id, so its last entry has the highest. Both checks guard the setup: a
    // smaller town would pass without testing what the name promises.
    ASSERT_GE(start.population.households.rbegin()->first.value, 1024u);
    std::vector<std::string> states;
    for (const int threads : {1, 2, 8}) {
        Settlement s = start;
        platform::with_threads(threads, [&] {
            for (std::uint64_t day = 0; day < 12; ++day) {
                const std::int64_t before = testing::money_in(s);
                d.run(s, day);
                // Inside the lambda a failed ASSERT leaves only the lambda: the state is still
                // dumped and the next thread count still runs.
                ASSERT_EQ(testing::audit_money(s, before, day), "") << threads << " threads, day " << day;
                ASSERT_EQ(testing::population_faults(s, *defs.business_kinds), "") << threads << " threads, day " << day;
            }
        });
        states.push_back(testing::dump_settlement(s));
    }
    // Comparing dumps as text covers all that the dump writes, and a mismatch shows where the
    // states part. The run on one thread is the reference for both others.
    EXPECT_EQ(states[0], states[1]);
    EXPECT_EQ(states[0], states[2]);
}

}  // namespace
}  // namespace halvane
