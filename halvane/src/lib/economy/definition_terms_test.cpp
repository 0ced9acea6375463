/*
 * Checks the lookup of definition ids on small hand-made sets, then the cache built on top of it.
 * The lookup tests compare positions and quantities with values worked out by hand, including ids
 * that no set defines. The cache tests use a fresh definition_terms result as the expected value
 * and compare addresses to tell kept terms from rebuilt ones.
 */
#include "halvane/src/lib/economy/definition_terms.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/economy/market.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using pellmark::GoodCategory;

// Builds a kind with just the fields that definition_terms reads; the rest keep their defaults.
pellmark::BusinessKindDef kind_def(std::string id, std::vector<pellmark::GoodQuantity> inputs,
                                   std::optional<std::string> output) {
    pellmark::BusinessKindDef kind;
    kind.id = std::move(id);
    kind.inputs = std::move(inputs);
    kind.output_good = std::move(output);
    return kind;
}

TEST(DefinitionTerms, LooksUpEveryNamedGoodAndKindOnce) {
    // Goods: 0 "grain", 1 "food", 2 "tools", 3 "flour"; "ghost" is not a good.
    const auto goods = testing::goods_of({testing::good_def("grain", GoodCategory::Raw, 1.0f),
                                          testing::good_def("food", GoodCategory::Final, 1.0f),
                                          testing::good_def("tools", GoodCategory::Final, 1.0f),
                                          testing::good_def("flour", GoodCategory::Intermediate, 1.0f)});
    const auto kinds = testing::kinds_of({
        kind_def("bakery", {{"flour", 1.0f}, {"ghost", 2.0f}, {"grain", 0.5f}, {"flour", 3.0f}}, "food"),
        kind_def("bank", {}, std::nullopt),
        kind_def("smithy", {{"grain", 1.0f}}, "nails"),
        kind_def("builder_guild", {}, "tools"),
    });

    const DefinitionTerms t = definition_terms(*goods, *kinds);

    ASSERT_EQ(t.kinds.size(), 4u);
    const KindGoods& bakery = t.kinds[0];
    // The ghost entry at index 1 is gone, the others keep their order, and flour (position 3)
    // still appears twice.
    EXPECT_EQ(bakery.inputs, (std::vector<KindInput>{{3, 1.0f}, {0, 0.5f}, {3, 3.0f}}));
    // The second flour entry, with quantity 3, is left out rather than summed to 4.
    EXPECT_EQ(bakery.firsts, (std::vector<KindInput>{{3, 1.0f}, {0, 0.5f}}));
    // One unknown name among four inputs is enough to clear the flag.
    EXPECT_FALSE(bakery.inputs_known);
    EXPECT_TRUE(bakery.names_output);
    EXPECT_EQ(bakery.output, std::optional<std::size_t>(1));
    EXPECT_TRUE(bakery.makes_food);

    const KindGoods& bank = t.kinds[1];
    EXPECT_TRUE(bank.inputs.empty());
    // With no inputs at all the flag keeps its initial true, since no lookup failed.
    EXPECT_TRUE(bank.inputs_known);
    EXPECT_FALSE(bank.names_output);
    EXPECT_FALSE(bank.output.has_value());
    EXPECT_FALSE(bank.makes_food);

    const KindGoods& smithy = t.kinds[2];
    EXPECT_TRUE(smithy.inputs_known);
    EXPECT_TRUE(smithy.names_output);  // names a good that is not defined
    EXPECT_FALSE(smithy.output.has_value());
    EXPECT_FALSE(smithy.makes_food);

    // The output is a good position and so independent of the kind's own position, which is 3
    // here.
    EXPECT_EQ(t.kinds[3].output, std::optional<std::size_t>(2));

    ASSERT_EQ(t.spoilage.size(), 4u);
    // Spoilage is looked up by good id, so each slot must match the rate of the good at the same
    // position.
    for (std::size_t g = 0; g < goods->size(); ++g) EXPECT_EQ(t.spoilage[g], spoilage_rate((*goods)[g].id));
    EXPECT_EQ(t.food, std::optional<std::size_t>(1));
    EXPECT_EQ(t.tools, std::optional<std::size_t>(2));
    EXPECT_EQ(t.bank, std::optional<std::size_t>(1));
    EXPECT_EQ(t.builder_guild, std::optional<std::size_t>(3));
}

TEST(DefinitionTerms, NamesNothingTheDefinitionsLack) {
    const auto goods = testing::goods_of({testing::good_def("grain", GoodCategory::Raw, 1.0f)});
    const auto kinds = testing::kinds_of({kind_def("farm", {}, "grain")});
    const DefinitionTerms t = definition_terms(*goods, *kinds);
    EXPECT_FALSE(t.food.has_value());
    EXPECT_FALSE(t.tools.has_value());
    EXPECT_FALSE(t.bank.has_value());
    EXPECT_FALSE(t.builder_guild.has_value());
    // Position 0 is a valid result, so a found good must be told from a missing one by has_value
    // and not by comparing with zero.
    EXPECT_EQ(t.kinds[0].output, std::optional<std::size_t>(0));
}

TEST(DefinitionTermsCache, KeepsTheTermsOfTheDefinitionsItWasLastAsked) {
    const auto goods = testing::goods_of({testing::good_def("grain", GoodCategory::Raw, 1.0f),
                                          testing::good_def("food", GoodCategory::Final, 1.0f)});
    const auto kinds = testing::kinds_of({kind_def("farm", {}, "grain"), kind_def("mill", {{"grain", 1.0f}}, "food")});
    const auto other_goods = testing::goods_of({testing::good_def("food", GoodCategory::Final, 1.0f)});
    const auto other_kinds = testing::kinds_of({kind_def("bank", {}, std::nullopt)});

    DefinitionTermsCache cache;
    const DefinitionTerms& first = cache.terms_for(*goods, *kinds);
    EXPECT_EQ(first, definition_terms(*goods, *kinds));
    // A rebuild allocates the new terms before it frees the old ones, so an equal address shows
    // that the same object was kept.
    EXPECT_EQ(&cache.terms_for(*goods, *kinds), &first);  // not built again

    // Changing one of the two sets is enough to force a rebuild. `first` dangles from here on and
    // is not used again.
    EXPECT_EQ(cache.terms_for(*other_goods, *kinds), definition_terms(*other_goods, *kinds));
    EXPECT_EQ(cache.terms_for(*other_goods, *other_kinds), definition_terms(*other_goods, *other_kinds));
    // Only the last pair is remembered, so going back to the first sets builds their terms once
    // more.
    EXPECT_EQ(cache.terms_for(*goods, *kinds), definition_terms(*goods, *kinds));
}

TEST(DefinitionTermsCache, IsNotStateACopyStartsEmptyAndAnyTwoAreEqual) {
    const auto goods = testing::goods_of({testing::good_def("food", GoodCategory::Final, 1.0f)});
    const auto kinds = testing::kinds_of({kind_def("bakery", {}, "food")});
    const auto other_goods = testing::goods_of({testing::good_def("grain", GoodCategory::Raw, 1.0f)});

    DefinitionTermsCache cache;
    const DefinitionTerms& built = cache.terms_for(*goods, *kinds);
    DefinitionTermsCache copy(cache);
    // The copy holds no terms yet while the cache does, and they still compare equal; a type that
    // contains a cache can therefore default its own comparison without the cache affecting it.
    EXPECT_TRUE(copy == cache);
    EXPECT_EQ(copy.terms_for(*goods, *kinds), built);
    // Both objects are alive at this point, so different addresses show that the copy built its
    // own terms instead of sharing. `built` stays valid because `cache` is not asked for other
    // sets.
    EXPECT_NE(&copy.terms_for(*goods, *kinds), &built);

    DefinitionTermsCache assigned;
    // Fills the target first, so that the assignment has terms for other goods to drop.
    assigned.terms_for(*other_goods, *kinds);
    assigned = cache;
    // Food is at position 0 in these goods but absent from the other ones, so leftover terms would
    // differ here.
    EXPECT_EQ(assigned.terms_for(*goods, *kinds), definition_terms(*goods, *kinds));
    EXPECT_TRUE(assigned == DefinitionTermsCache());
}

}  // namespace
}  // namespace halvane
