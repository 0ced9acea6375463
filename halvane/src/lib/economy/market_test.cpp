/*
 * Runs one market day on small hand-built economies and checks the stocks, prices, accounts, money
 * flows and shortages it leaves behind. A test builds its goods and kinds, places any businesses
 * with add, calls run_market once per economy and reads the economy back. A good is known by its
 * position in the goods list, which is the key in stocks, prices and shortages, and a business
 * names its kind by position too, so reordering a list changes what the numbers mean. Spoilage
 * comes before the other steps, which is why expected values carry factors such as 1 - 0.0002 even
 * where spoilage is not the subject.
 */
#include "halvane/src/lib/economy/market.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using pellmark::GoodCategory;

constexpr SettlementId kTown{4};

// The baseline institutions; a test overrides the one field it is about. The freedom scales what
// producers are paid (0.5 halves it), and at 0 inputs are delivered free.
Institutions free_market(float freedom = 1.0f) {
    Institutions i;
    i.market_freedom = freedom;
    i.property = PropertyRegime::Private;
    i.labor = LaborRegime::FreeWage;
    return i;
}

pellmark::BusinessKindDef kind(std::string id, std::vector<pellmark::GoodQuantity> inputs,
                               std::optional<std::string> output) {
    pellmark::BusinessKindDef k;
    k.id = std::move(id);
    k.inputs = std::move(inputs);
    k.output_good = std::move(output);
    k.max_workers = 10;
    return k;
}

// Stores a copy and returns a reference to the stored business, so callers can fill its stock
// afterwards. Use an id once per economy: emplace keeps a business already there and would return
// that one instead.
Business& add(SettlementEconomy& e, std::uint16_t id, std::uint64_t kind_index, Owner owner, std::uint16_t workers = 0) {
    Business b;
    b.id = BusinessId{id};
    b.kind = kind_index;
    b.owner = owner;
    // Ids start at id * 100, so two businesses share no worker as long as neither has more than
    // 100.
    for (std::uint16_t w = 0; w < workers; ++w) b.workers.push_back(CitizenId{static_cast<std::uint16_t>(id * 100 + w)});
    return e.businesses.emplace(b.id, b).first->second;
}

TEST(Market, Spoilage) {
    const auto goods = testing::goods_of({testing::good_def("flour", GoodCategory::Intermediate, 1.0f),
                                          testing::good_def("stone", GoodCategory::Raw, 1.0f)});
    const auto kinds = testing::kinds_of({kind("shed", {}, std::nullopt)});
    SettlementEconomy e;
    e.stocks = {{0, 100.0f}, {1, 100.0f}};
    // The shed has no output good, so there is nothing for it to sell and spoilage alone changes
    // its stock.
    Business& b = add(e, 0, 0, government_owner(kTown));
    // The 1e-7 of flour is a remnant small enough to be dropped from the business's stock; the 50
    // of stone just shrinks to 49.99.
    b.stock = {{0, 1e-7f}, {1, 50.0f}};
    run_market(e, 0, free_market(), kTown, *goods, *kinds);
    EXPECT_FLOAT_EQ(e.stocks.at(0), 99.6f);
    EXPECT_FLOAT_EQ(e.stocks.at(1), 99.98f);
    const auto& stock = e.businesses.at(BusinessId{0}).stock;
    // The entry itself must be gone, not merely zero.
    EXPECT_FALSE(stock.contains(0));
    EXPECT_FLOAT_EQ(stock.at(1), 50.0f * (1.0f - 0.0002f));
}

// A quantity that is not a number leaves a business's stock with the
// spoiled remnants, and empties its entry of the common store.
TEST(Market, SpoilageClearsQuantitiesThatAreNotNumbers) {
    const auto goods = testing::goods_of({testing::good_def("flour", GoodCategory::Intermediate, 1.0f),
                                          testing::good_def("stone", GoodCategory::Raw, 1.0f)});
    const auto kinds = testing::kinds_of({kind("shed", {}, std::nullopt)});
    SettlementEconomy e;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    e.stocks = {{0, nan}, {1, 100.0f}};
    Business& b = add(e, 0, 0, government_owner(kTown));
    b.stock = {{0, nan}, {1, 50.0f}};
    run_market(e, 0, free_market(), kTown, *goods, *kinds);
    // The common store keeps the key with a zero, unlike the business's stock below, so at() still
    // finds it.
    EXPECT_EQ(e.stocks.at(0), 0.0f);
    EXPECT_FLOAT_EQ(e.stocks.at(1), 99.98f);
    const auto& stock = e.businesses.at(BusinessId{0}).stock;
    EXPECT_FALSE(stock.contains(0));
    EXPECT_FLOAT_EQ(stock.at(1), 50.0f * (1.0f - 0.0002f));
    // Prices are worked out from the stock, so a NaN that got past spoilage could reach them. The
    // check needs isnan because NaN compares unequal to everything, itself included.
    for (const auto& [good, price] : e.prices) EXPECT_FALSE(std::isnan(price)) << good;
}

// The price is the base price times a ratio held between 0.5 and 3. The stocks are chosen to land
// above, inside and below that range.
TEST(Market, PricesFollowDemandOverStockWithinTheClamp) {
    // Nobody lives here: the ratio is 5 / max(stock, 1).
    const auto goods = testing::goods_of({testing::good_def("a", GoodCategory::Raw, 2.0f),
                                          testing::good_def("b", GoodCategory::Raw, 2.0f),
                                          testing::good_def("c", GoodCategory::Raw, 2.0f),
                                          testing::good_def("d", GoodCategory::Final, 10.0f, 0.5f)});
    const auto kinds = testing::kinds_of({});
    SettlementEconomy e;
    e.stocks = {{0, 0.5f}, {1, 4.0f}, {2, 1000.0f}};
    run_market(e, 0, free_market(), kTown, *goods, *kinds);
    EXPECT_FLOAT_EQ(e.prices.at(0), 6.0f);   // 5 / 1 clamped to 3
    // The one good inside the range: 4 spoils to 3.9992, the ratio is about 1.25 and the price
    // about 2.5.
    EXPECT_FLOAT_EQ(e.prices.at(1), 2.0f * (5.0f / (4.0f * (1.0f - 0.0002f))));
    EXPECT_FLOAT_EQ(e.prices.at(2), 1.0f);   // clamped to 0.5
    EXPECT_FLOAT_EQ(e.prices.at(3), 30.0f);  // no stock, 5 / 1 clamped
    // With 10 citizens demanding 5 a day of "d" and 40 in store: 70 / 40,
    // the stock taken before the citizens consume.
    SettlementEconomy f;
    f.stocks = {{3, 40.0f}};
    run_market(f, 10, free_market(), kTown, *goods, *kinds);
    // 40 spoils to 39.992, so the ratio is about 1.75, inside the range, and the price about 17.5.
    // Had the day's consumption of 5 come first, the ratio would be about 2.
    EXPECT_FLOAT_EQ(f.prices.at(3), (70.0f / (40.0f * (1.0f - 0.0002f))) * 10.0f);
}

TEST(Market, ProducerSalesFillTheShortfallInIdOrderAtThePreviousPrice) {
    const auto goods = testing::goods_of({testing::good_def("clay", GoodCategory::Raw, 2.0f)});
    const auto kinds = testing::kinds_of({kind("pit", {}, "clay")});
    SettlementEconomy e;
    // Differs from the base price of 2, so a sale made at the base price would show up in the
    // payments.
    e.prices[0] = 3.0f;
    add(e, 1, 0, household_owner(HouseholdId{1})).stock = {{0, 30.0f}};
    // Target 100 of a raw good with no demand: the second pit sells what is left.
    add(e, 2, 0, household_owner(HouseholdId{2})).stock = {{0, 90.0f}};
    run_market(e, 0, free_market(0.5f), kTown, *goods, *kinds);
    const float first = 30.0f * (1.0f - 0.0002f);
    // The first pit sells all of its 29.994, which leaves 70.006 of the 100 for the second; that
    // one keeps about 19.976 of its 89.982.
    const float second = 100.0f - first;
    EXPECT_FLOAT_EQ(e.stocks.at(0), 100.0f);
    EXPECT_EQ(e.accounts.balances.at(household_owner(HouseholdId{1})), std::llround(first * 3.0f * 0.5f));
    EXPECT_EQ(e.accounts.income.at(household_owner(HouseholdId{1})), std::llround(first * 3.0f * 0.5f));
    EXPECT_EQ(e.accounts.balances.at(household_owner(HouseholdId{2})), std::llround(second * 3.0f * 0.5f));
    EXPECT_NEAR(e.businesses.at(BusinessId{2}).stock.at(0), 90.0f * (1.0f - 0.0002f) - second, 1e-4);
    // Payments are rounded per sale and then added: 29.994 * 1.5 becomes 45 and 70.006 * 1.5
    // becomes 105, so 150 in total.
    EXPECT_EQ(e.money_flows.producer_sales, std::llround(first * 1.5f) + std::llround(second * 1.5f));
}

TEST(Market, GovernmentProducersAreUnpaidOnlyOutsideFreeWage) {
    const auto goods = testing::goods_of({testing::good_def("clay", GoodCategory::Raw, 2.0f)});
    const auto kinds = testing::kinds_of({kind("pit", {}, "clay")});
    for (LaborRegime labor : {LaborRegime::FreeWage, LaborRegime::Corvee, LaborRegime::Communal}) {
        SettlementEconomy e;
        add(e, 0, 0, government_owner(kTown)).stock = {{0, 10.0f}};
        Institutions i = free_market();
        i.labor = labor;
        run_market(e, 0, i, kTown, *goods, *kinds);
        // With no earlier price the base price of 2 applies: 9.998 left after spoilage is worth
        // 19.996, rounded to 20.
        const std::int64_t paid = labor == LaborRegime::FreeWage ? 20 : 0;
        EXPECT_EQ(e.money_flows.producer_sales, paid) << static_cast<int>(labor);
    }
}

TEST(Market, InputPurchasesChargeTheBuyerAndDeliverWhatItPaysFor) {
    // A mill of 4 workers needing 1 grain each; with plenty in store the
    // price falls to half the base: 2.5 a unit.
    const auto goods = testing::goods_of({testing::good_def("grain", GoodCategory::Raw, 5.0f)});
    const auto kinds = testing::kinds_of({kind("mill", {{"grain", 1.0f}}, std::nullopt)});
    SettlementEconomy e;
    e.stocks[0] = 500.0f;
    add(e, 0, 0, household_owner(HouseholdId{9}), 4);
    credit_account(e.accounts, household_owner(HouseholdId{9}), 5, false);
    run_market(e, 0, free_market(), kTown, *goods, *kinds);
    // Cost 10 for 4 units, balance 5: pays 5 and receives 2.
    EXPECT_FLOAT_EQ(e.prices.at(0), 2.5f);
    EXPECT_EQ(e.accounts.balances.at(household_owner(HouseholdId{9})), 0);
    EXPECT_FLOAT_EQ(e.businesses.at(BusinessId{0}).stock.at(0), 2.0f);
    EXPECT_EQ(e.money_flows.input_purchases, 5);
    // 500 spoils to 499.6, and the 2 units paid for are taken from that.
    EXPECT_FLOAT_EQ(e.stocks.at(0), 500.0f * (1.0f - 0.0008f) - 2.0f);
    // The shortage of a fully stocked input decays from 0 and stays 0.
    EXPECT_EQ(e.shortages.at(0), 0.0f);
}

// One owner's money goes good by good in index order, and within a good to
// its businesses in id order; a kind that names a good twice buys only its
// first entry, though both count towards the demand.
TEST(Market, InputPurchasesGoGoodByGoodThenByBusinessId) {
    const auto goods = testing::goods_of(
        {testing::good_def("grain", GoodCategory::Raw, 5.0f), testing::good_def("salt", GoodCategory::Raw, 5.0f)});
    // Salt is listed first but has the higher good index, so buying in the order of this list
    // would spend the money on salt and fail below.
    const auto kinds =
        testing::kinds_of({kind("mill", {{"salt", 1.0f}, {"grain", 1.0f}, {"grain", 3.0f}}, std::nullopt)});
    SettlementEconomy e;
    e.stocks = {{0, 500.0f}, {1, 500.0f}};
    const Owner owner = household_owner(HouseholdId{9});
    // Added in descending id order on purpose, so that insertion order and id order give different
    // results.
    add(e, 1, 0, owner, 2);
    add(e, 0, 0, owner, 2);
    credit_account(e.accounts, owner, 7, false);
    run_market(e, 0, free_market(), kTown, *goods, *kinds);
    // 2.5 a unit: mill 0 pays 5 for 2 grain, mill 1 the remaining 2 for 0.8;
    // nothing is left for salt.
    EXPECT_FLOAT_EQ(e.prices.at(0), 2.5f);
    EXPECT_FLOAT_EQ(e.businesses.at(BusinessId{0}).stock.at(0), 2.0f);
    EXPECT_FLOAT_EQ(e.businesses.at(BusinessId{1}).stock.at(0), 0.8f);
    // A purchase that could not be paid for still leaves a zero entry, which at() relies on here.
    for (const std::uint16_t id : {0, 1}) EXPECT_EQ(e.businesses.at(BusinessId{id}).stock.at(1), 0.0f) << id;
    EXPECT_EQ(e.accounts.balances.at(owner), 0);
    EXPECT_EQ(e.money_flows.input_purchases, 7);
    EXPECT_FLOAT_EQ(e.stocks.at(0), 500.0f * (1.0f - 0.0008f) - 2.8f);
}

TEST(Market, FreeMarketZeroDeliversInputsFree) {
    const auto goods = testing::goods_of({testing::good_def("grain", GoodCategory::Raw, 2.5f)});
    const auto kinds = testing::kinds_of({kind("mill", {{"grain", 1.0f}}, std::nullopt), kind("pit", {}, "grain")});
    SettlementEconomy e;
    e.stocks[0] = 2.0f;
    // No money is credited to this owner, so the delivery cannot depend on a balance.
    add(e, 0, 0, household_owner(HouseholdId{9}), 4);
    add(e, 1, 1, household_owner(HouseholdId{8})).stock = {{0, 0.0f}};
    run_market(e, 0, free_market(0.0f), kTown, *goods, *kinds);
    // The store holds 1.9984 against a need of 4 workers * 1 grain, so the mill gets about 0.4996
    // of its need and the store is the limit.
    const float fill = 2.0f * (1.0f - 0.0008f) / 4.0f;
    EXPECT_FLOAT_EQ(e.businesses.at(BusinessId{0}).stock.at(0), 4.0f * fill);
    EXPECT_EQ(e.money_flows.input_purchases, 0);
    // The average starts from 0, so one day adds the weight times the unmet share: about 0.05 *
    // 0.5004 = 0.025.
    EXPECT_FLOAT_EQ(e.shortages.at(0), kShortageWeight * (1.0f - fill));
    // An exact comparison: the literal 0.05f is a different float, and using it would shift the
    // smoothed shortages.
    EXPECT_EQ(kShortageWeight, 0.050000012f);
}

TEST(Market, CitizensConsumeEverythingButFood) {
    const auto goods = testing::goods_of({testing::good_def("food", GoodCategory::Final, 3.0f, 0.0f),
                                          testing::good_def("ale", GoodCategory::Final, 2.0f, 0.1f)});
    const auto kinds = testing::kinds_of({});
    SettlementEconomy e;
    e.stocks = {{0, 50.0f}, {1, 1.0f}};
    run_market(e, 20, free_market(), kTown, *goods, *kinds);
    // 20 people at 0.25 a day would eat 5, but the market takes none of it: 50 falls to 49.9
    // through spoilage alone.
    EXPECT_FLOAT_EQ(e.stocks.at(0), 50.0f * (1.0f - 0.002f));
    EXPECT_EQ(e.stocks.at(1), 0.0f);
    // Demand 2, 1 - 0.0002 consumed: the shortage sees the unmet part.
    EXPECT_FLOAT_EQ(e.shortages.at(1), kShortageWeight * (1.0f - (1.0f - 0.0002f) / 2.0f));
    // Food gets no entry at all, so code reading the shortages must not expect one for it.
    EXPECT_FALSE(e.shortages.contains(0));
}

TEST(Market, StateOwnedSettlementSellsHalfItsSurplus) {
    const auto goods = testing::goods_of({testing::good_def("wood", GoodCategory::Raw, 1.5f)});
    const auto kinds = testing::kinds_of({});
    SettlementEconomy e;
    e.stocks[0] = 500.0f / (1.0f - 0.00005f);  // 500 after spoilage
    Institutions i = free_market();
    i.property = PropertyRegime::StateOwned;
    run_market(e, 0, i, kTown, *goods, *kinds);
    EXPECT_NEAR(e.stocks.at(0), 375.0f, 1e-3);
    // 125 * 1.5 is 187.5, a tie that llround takes away from zero to 188. The 1.5 is the base
    // price, not the 0.75 that so large a stock gives as the day's new price.
    EXPECT_EQ(e.accounts.balances.at(government_owner(kTown)), std::llround(125.0f * 1.5f));
    EXPECT_EQ(e.money_flows.surplus_sales, 188);
    // The money raises the balance without being entered as income, whereas a producer's sale is
    // entered in both.
    EXPECT_FALSE(e.accounts.income.contains(government_owner(kTown)));
}

}  // namespace
}  // namespace halvane
