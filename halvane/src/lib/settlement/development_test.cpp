/*
 * Checks the desire formula against worked numbers, then the supply chain search on small
 * economies. The helpers build rules, kinds and businesses. Businesses name their kind by its
 * position in the list given to the kind set, and goods are numbered the same way, so reordering
 * those lists changes what the tests mean.
 */
#include "halvane/src/lib/settlement/development.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using pellmark::DevelopmentRule;

// The arguments start with the base desire, while the struct takes the two population fields
// first, so the order is switched here.
DevelopmentRule rule(float base, float min_population, float per_instance,
                     std::vector<pellmark::NameWeight> affinities = {}) {
    return DevelopmentRule{min_population, per_instance, base, std::move(affinities)};
}

TEST(DevelopmentDesire, Examples) {
    struct Case {
        DevelopmentRule rule;
        std::uint64_t population;
        std::uint64_t want;
    };
    // At 160 people e is 64 and floor(44 / 50) + 1 gives 1; at 180 it is 72 and floor(52 / 50) + 1
    // gives 2. The last row overflows 64 bits, so it must stay at the maximum and not wrap to 0.
    const Case cases[] = {
        {rule(0.4f, 20.0f, 50.0f), 100, 1},   // e = 40
        {rule(0.4f, 20.0f, 50.0f), 160, 1},   // e = 64
        {rule(0.4f, 20.0f, 50.0f), 180, 2},   // e = 72
        {rule(0.4f, 20.0f, 50.0f), 49, 0},    // e = 19.6, below the minimum
        {rule(0.5f, 50.0f, 50.0f), 100, 1},   // e equal to the minimum passes
        {rule(0.4f, 20.0f, 0.0f), 1000, 0},   // no population per instance
        {rule(0.4f, 20.0f, -5.0f), 1000, 0},
        {rule(-0.3f, 10.0f, 50.0f), 100000, 0},  // negative desire: e = 0
        {rule(-0.3f, -100.0f, 50.0f), 100000, 3},  // floor(100 / 50) + 1
        {rule(3.0f, 0.0f, 100.0f), 250, 3},   // desire clamped to 1
        {rule(1.0f, 0.0f, 1e-30f), std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(development_desire(c.rule, c.population, pellmark::Culture{}), c.want)
            << c.rule.base_desire << " " << c.rule.min_population << " " << c.rule.population_per_instance << " "
            << c.population;
    }
}

TEST(DevelopmentDesire, AffinitiesReadCultureAndCentralization) {
    pellmark::Culture culture;
    culture.values.militarism = 0.5f;
    culture.values.monumentalism = 0.25f;
    culture.government.centralization = 1.0f;
    // 0.1 + 0.5 * 0.4 + 0.25 * 0.8 + 1 * 0.2 = 0.7; e = 70 at 100 citizens.
    const DevelopmentRule r =
        rule(0.1f, 15.0f, 20.0f, {{"militarism", 0.4f}, {"monumentalism", 0.8f}, {"centralization", 0.2f}});
    EXPECT_EQ(development_desire(r, 100, culture), 3u);  // floor(55 / 20) + 1
    EXPECT_EQ(development_desire(r, 100, pellmark::Culture{}), 0u);  // e = 100 * 0.1 < 15
}

pellmark::BusinessKindDef maker(std::string id, std::string output, std::vector<pellmark::GoodQuantity> inputs = {}) {
    pellmark::BusinessKindDef k;
    k.id = std::move(id);
    k.output_good = std::move(output);
    k.inputs = std::move(inputs);
    return k;
}

BusinessId add(SettlementEconomy& e, std::uint64_t kind, bool operating = true, bool ruined = false) {
    const BusinessId id = *create_business(e, kind, government_owner(SettlementId{0}), {}, 1.0f);
    // A created business starts under construction, and clearing that state is what makes it count
    // as operating.
    if (operating) e.businesses.at(id).construction.reset();
    e.businesses.at(id).ruined = ruined;
    return id;
}

TEST(FoodProducible, ChainOfOperatingBusinesses) {
    using pellmark::GoodCategory;
    auto goods = testing::goods_of({testing::good_def("food", GoodCategory::Final, 1.0f),
                                    testing::good_def("grain", GoodCategory::Raw, 1.0f)});
    auto kinds = testing::kinds_of({maker("bakery", "food", {{"grain", 1.0f}}), maker("farm", "grain")});
    struct Case {
        const char* name;
        bool farm_operating;
        bool farm_ruined;
        bool want;
    };
    // The bakery works in each case, so the farm's state alone decides whether there is grain, and
    // with it food.
    for (const Case c : {Case{"operating", true, false, true}, Case{"under construction", false, false, false},
                         Case{"ruined", true, true, false}}) {
        SettlementEconomy e;
        add(e, 0);
        add(e, 1, c.farm_operating, c.farm_ruined);
        EXPECT_EQ(food_producible(*kinds, *goods, e), c.want) << c.name;
    }
    // With no farm, no kind that operates has grain as its output, so the bakery's input fails.
    SettlementEconomy bakery_only;
    add(bakery_only, 0);
    EXPECT_FALSE(food_producible(*kinds, *goods, bakery_only));
    // A second farm that works makes up for a ruined first one.
    SettlementEconomy two_farms;
    add(two_farms, 0);
    add(two_farms, 1, true, true);
    add(two_farms, 1);
    EXPECT_TRUE(food_producible(*kinds, *goods, two_farms));
}

TEST(FoodProducible, CyclesUnknownGoodsAndNoFood) {
    using pellmark::GoodCategory;
    auto goods = testing::goods_of({testing::good_def("food", GoodCategory::Final, 1.0f),
                                    testing::good_def("a", GoodCategory::Raw, 1.0f),
                                    testing::good_def("b", GoodCategory::Raw, 1.0f)});
    // Kitchen needs a, a needs b, and b needs a again. The odd kind also makes food, but its input
    // is not in the goods set, so it must not rescue the result.
    auto kinds = testing::kinds_of({maker("kitchen", "food", {{"a", 1.0f}}), maker("ma", "a", {{"b", 1.0f}}),
                                    maker("mb", "b", {{"a", 1.0f}}), maker("odd", "food", {{"mystery", 1.0f}}),
                                    maker("forage", "b")});
    SettlementEconomy e;
    for (std::uint64_t k : {0u, 1u, 2u, 3u}) add(e, k);
    EXPECT_FALSE(food_producible(*kinds, *goods, e)) << "a and b need each other";
    std::vector<std::uint64_t> path;
    // Good 1 is a. The search puts a and then b on the path, meets a again and fails, and both
    // must be off the path afterwards.
    EXPECT_FALSE(good_producible(1, *kinds, *goods, e, path));
    EXPECT_TRUE(path.empty());
    add(e, 4);  // b from nothing breaks the cycle
    // For b, the kind mb still fails because a is on the path, but forage has no inputs and so
    // succeeds, which makes a and then food producible.
    EXPECT_TRUE(food_producible(*kinds, *goods, e));

    auto no_food = testing::goods_of({testing::good_def("a", GoodCategory::Raw, 1.0f)});
    EXPECT_FALSE(food_producible(*kinds, *no_food, e));
}

}  // namespace
}  // namespace halvane
