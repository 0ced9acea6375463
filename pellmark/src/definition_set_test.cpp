/*
 * Checks that DefinitionSet keeps its list and its id index in step, both when inserts succeed and
 * when a repeated id is refused.
 */
#include "pellmark/src/definition_set.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellmark {
namespace {

// The set needs only an `id` member from its records; `value` tells apart two records with the
// same id.
struct Item {
    std::string id;
    int value = 0;
};

TEST(DefinitionSet, InsertKeepsOrderAndIndexesEveryId) {
    DefinitionSet<Item> set;
    EXPECT_TRUE(set.empty());
    ASSERT_TRUE(set.insert({"mill", 1}));
    ASSERT_TRUE(set.insert({"bakery", 2}));
    ASSERT_TRUE(set.insert({"farm", 3}));

    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set.index.size(), 3u);
    // Each id must lead back to the place where its record was appended.
    for (std::size_t p = 0; p < set.size(); ++p) EXPECT_EQ(set.position(set[p].id), p);
    EXPECT_EQ(set.get("bakery").value, 2);
    EXPECT_EQ(set.position("quarry"), std::nullopt);
    EXPECT_FALSE(set.contains("quarry"));

    std::string order;
    for (const Item& item : set) order += item.id + ";";
    EXPECT_EQ(order, "mill;bakery;farm;");
}

TEST(DefinitionSet, DuplicateIdFailsAndKeepsTheFirst) {
    DefinitionSet<Item> set;
    ASSERT_TRUE(set.insert({"mill", 1}));
    auto st = set.insert({"mill", 2});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().full(), "duplicate definition id `mill`");
    EXPECT_EQ(set.size(), 1u);
    // Still 1, not 2: the refused record neither replaced the first nor moved the index.
    EXPECT_EQ(set.get("mill").value, 1);
}

}  // namespace
}  // namespace pellmark
