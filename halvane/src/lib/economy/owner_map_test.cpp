/*
 * Checks that OwnerMap behaves like an ordered map while its entries keep their addresses. The
 * tests compare whole walks against expected lists, hold references and iterators across inserts,
 * erasures and moves of the map, and finally run the map beside a std::map. Many ids are picked
 * around the block size of 64, since the walk changes block there and a block is freed once its
 * last entry goes.
 */
#include "halvane/src/lib/economy/owner_map.hpp"

#include <cstdint>
#include <map>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/economy/accounts.hpp"

namespace halvane {
namespace {

using Entries = std::vector<std::pair<Owner, std::int64_t>>;

// Flattens a walk into a vector, so that one comparison covers both the contents and the order. It
// takes the map as const and so goes through the const iterators.
Entries entries_of(const OwnerMap<std::int64_t>& map) {
    Entries out;
    for (const auto& [owner, value] : map) out.emplace_back(owner, value);
    return out;
}

// Keys are the id plus 65536 for a business or 131072 for the government. Ids 63 and 64 are the
// last slot of one block and the first of the next, and household 65535 has the key just before
// business 0, so the walk must cross from one kind to the next there.
TEST(OwnerMap, WalksInLedgerOrderAcrossKindsAndBlockEdges) {
    OwnerMap<std::int64_t> map;
    // Inserted out of order; ids on both sides of a block edge and at the top.
    const Entries inserted = {{government_owner(SettlementId{3}), 1},     {business_owner(BusinessId{64}), 2},
                              {household_owner(HouseholdId{65535}), 3}, {household_owner(HouseholdId{63}), 4},
                              {business_owner(BusinessId{0}), 5},         {household_owner(HouseholdId{0}), 6},
                              {household_owner(HouseholdId{64}), 7},      {business_owner(BusinessId{65535}), 8}};
    for (const auto& [owner, value] : inserted) EXPECT_TRUE(map.try_emplace(owner, value).second);
    const Entries want = {{household_owner(HouseholdId{0}), 6},     {household_owner(HouseholdId{63}), 4},
                          {household_owner(HouseholdId{64}), 7},    {household_owner(HouseholdId{65535}), 3},
                          {business_owner(BusinessId{0}), 5},       {business_owner(BusinessId{64}), 2},
                          {business_owner(BusinessId{65535}), 8}, {government_owner(SettlementId{3}), 1}};
    EXPECT_EQ(entries_of(map), want);
    EXPECT_EQ(map.size(), want.size());
    EXPECT_EQ(map.lower_bound(household_owner(HouseholdId{1}))->first, household_owner(HouseholdId{63}));
    // The search starts in the block of 64 to 127, finds no later entry in it and skips the blocks
    // that were never made up to the last one.
    EXPECT_EQ(map.lower_bound(business_owner(BusinessId{65})), map.find(business_owner(BusinessId{65535})));
    // Nothing follows in the last kind, so the search runs out at the end key.
    EXPECT_EQ(map.lower_bound(government_owner(SettlementId{4})), map.end());
    EXPECT_FALSE(map.try_emplace(household_owner(HouseholdId{63}), 99).second) << "an owner is in the map once";
    EXPECT_EQ(map.at(household_owner(HouseholdId{63})), 4);
    // Id 62 shares a block with 0 and 63, so this reaches an empty slot in an existing block
    // rather than a missing block.
    EXPECT_THROW(map.at(household_owner(HouseholdId{62})), std::out_of_range);
}

TEST(OwnerMap, EntriesStayPutWhileOthersComeAndGo) {
    OwnerMap<std::int64_t> map;
    auto kept = map.try_emplace(household_owner(HouseholdId{5}), 50).first;
    // The loops below add blocks around this entry. Growing the list of blocks moves the pointers
    // to them, not the blocks, so the reference holds.
    std::int64_t& value = kept->second;
    for (std::uint16_t id = 0; id < 300; ++id) {
        if (id != 5) map[household_owner(HouseholdId{id})] = id;
    }
    // This empties the block of ids 128 to 191 completely, so it is freed, while the blocks on
    // either side keep some entries.
    for (std::uint16_t id = 100; id < 200; ++id) map.erase(household_owner(HouseholdId{id}));
    value += 1;
    EXPECT_EQ(kept->first, household_owner(HouseholdId{5}));
    EXPECT_EQ(map.at(household_owner(HouseholdId{5})), 51);
    // erase returns the next entry, across the gap left above.
    auto next = map.erase(map.find(household_owner(HouseholdId{99})));
    EXPECT_EQ(next->first, household_owner(HouseholdId{200}));
    // 300 inserted, less the 100 erased in the loop and the one just now.
    EXPECT_EQ(map.size(), 199u);
    // Emptying whole blocks (ids 64 to 191 and more) leaves the walk whole.
    for (std::uint16_t id = 0; id < 300; ++id) {
        if (id != 5 && id != 250) map.erase(household_owner(HouseholdId{id}));
    }
    EXPECT_EQ(entries_of(map), (Entries{{household_owner(HouseholdId{5}), 51}, {household_owner(HouseholdId{250}), 250}}));
    // Id 130 falls in a block that was freed, so the insert has to make it anew, and the walk must
    // find it between 5 and 250.
    map[household_owner(HouseholdId{130})] = 3;
    EXPECT_EQ(std::next(map.begin())->first, household_owner(HouseholdId{130}));
}

TEST(OwnerMap, CopiesAreDeepMovesEmptyTheSourceAndEqualityIsByEntries) {
    OwnerMap<std::int64_t> a{{household_owner(HouseholdId{1}), 10}, {business_owner(BusinessId{7}), 20}};
    OwnerMap<std::int64_t> b = a;
    b[household_owner(HouseholdId{1})] = 11;
    EXPECT_EQ(a.at(household_owner(HouseholdId{1})), 10);
    // Sizes and owners agree here, so the difference has to be found in a value.
    EXPECT_FALSE(a == b);
    b[household_owner(HouseholdId{1})] = 10;
    EXPECT_TRUE(a == b);
    // Equal entries, whatever blocks were once made and emptied.
    b[household_owner(HouseholdId{900})] = 1;
    // The erase frees the block but the copy's list of blocks stays longer than the original's, so
    // equality must not compare the storage.
    b.erase(household_owner(HouseholdId{900}));
    EXPECT_TRUE(a == b);
    OwnerMap<std::int64_t> c = std::move(b);
    EXPECT_TRUE(c == a);
    // Reading the source after the move is allowed here because the move constructor clears it and
    // sets its size to zero.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.begin(), b.end());
    // An emptied source can also be assigned to again. This is a deep copy, so clearing c
    // afterwards does not reach it.
    b = c;
    EXPECT_TRUE(b == a);
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.begin(), c.end());
    EXPECT_FALSE(c.contains(business_owner(BusinessId{7})));
}

// A town's ledger moves when the list of towns grows: references to its
// entries name the same entries afterwards, and iterators found again in
// the map moved to walk and erase as before.
TEST(OwnerMap, ReferencesSurviveAMoveOfTheMapAndIteratorsAreFoundAgain) {
    // std::vector moves its elements on growth if their move cannot throw; otherwise it copies
    // those that can be copied. A copy has blocks of its own, and references held into the old
    // ones would dangle.
    static_assert(std::is_nothrow_move_constructible_v<OwnerMap<std::int64_t>>);
    static_assert(std::is_nothrow_move_constructible_v<Accounts>);
    std::vector<Accounts> towns(1);
    Accounts& first = towns.front();
    for (std::uint16_t id = 0; id < 200; id += 7) credit_account(first, household_owner(HouseholdId{id}), id, true);
    credit_account(first, government_owner(SettlementId{0}), 5, false);
    std::int64_t& held = first.balances.at(household_owner(HouseholdId{70}));
    // Together with the reference above this covers two kinds of owner, whose blocks are kept in
    // separate lists.
    const std::int64_t* government = &first.balances.at(government_owner(SettlementId{0}));
    const Entries before = entries_of(first.balances);
    const auto* const old_storage = towns.data();
    while (towns.data() == old_storage) towns.emplace_back();
    // The reference to the first town died with the old storage and must be taken again; those to
    // the ledger entries did not, as the entries live in heap blocks.
    Accounts& moved = towns.front();
    EXPECT_EQ(entries_of(moved.balances), before);
    held += 1;
    EXPECT_EQ(moved.balances.at(household_owner(HouseholdId{70})), 71);
    EXPECT_EQ(*government, 5);
    EXPECT_EQ(&moved.balances.at(government_owner(SettlementId{0})), government);
    // An iterator holds the address of its map, so it has to be looked up in the map at its new
    // place.
    auto it = moved.balances.find(household_owner(HouseholdId{63}));
    ASSERT_NE(it, moved.balances.end());
    it = moved.balances.erase(it);
    EXPECT_EQ(it->first, household_owner(HouseholdId{70}));
    // Same address, not just an equal value: the entry was never rebuilt.
    EXPECT_EQ(&it->second, &held);
    EXPECT_EQ(std::next(it)->first, household_owner(HouseholdId{77}));
    // A move assignment hands the entries over the same way.
    OwnerMap<std::int64_t> taken;
    taken = std::move(moved.balances);
    EXPECT_EQ(&taken.at(household_owner(HouseholdId{70})), &held);
    EXPECT_TRUE(moved.balances.empty());
    EXPECT_EQ(moved.balances.find(household_owner(HouseholdId{70})), moved.balances.end());
}

// The same inserts, credits and erasures on the ledger and on an ordered
// tree leave the same entries in the same order.
TEST(OwnerMap, AgreesWithAnOrderedTreeOverManyChanges) {
    // The fixed seed makes a run repeatable, so a failure comes back at the same step.
    std::mt19937 rng(7);
    OwnerMap<std::int64_t> map;
    // Ordered by the same key as the map, so the two walks can be compared entry by entry.
    std::map<Owner, std::int64_t, OwnerLess> tree;
    auto random_owner = [&]() -> Owner {
        // 700 ids span 11 blocks, few enough that owners recur and that erasures hit existing
        // entries.
        const auto id = static_cast<std::uint16_t>(rng() % 700);
        switch (rng() % 5) {
            case 0: return business_owner(BusinessId{id});
            case 1: return government_owner(SettlementId{static_cast<std::uint16_t>(id % 3)});
            default: return household_owner(HouseholdId{id});
        }
    };
    for (int step = 0; step < 20000; ++step) {
        const Owner owner = random_owner();
        switch (rng() % 4) {
            case 0: ASSERT_EQ(map.erase(owner), tree.erase(owner)); break;
            case 1: {
                auto at = tree.lower_bound(owner);
                auto got = map.lower_bound(owner);
                // Both must agree on whether there is an entry at or after the owner before either
                // iterator is dereferenced.
                ASSERT_EQ(got == map.end(), at == tree.end());
                if (at != tree.end()) {
                    ASSERT_EQ(got->first, at->first);
                    // Erasing at the bound returns the same next entry in both.
                    auto after_tree = tree.erase(at);
                    auto after_map = map.erase(got);
                    ASSERT_EQ(after_map == map.end(), after_tree == tree.end());
                    if (after_tree != tree.end()) {
                        ASSERT_EQ(after_map->first, after_tree->first);
                    }
                }
                break;
            }
            default: {
                const auto amount = static_cast<std::int64_t>(rng() % 100);
                // An absent owner starts from zero in both, so adding an amount of 0 still creates
                // an entry in both.
                map[owner] += amount;
                tree[owner] += amount;
            }
        }
        // Checked after each step, so the test stops close to the change that made the two differ;
        // the contents are compared once at the end.
        ASSERT_EQ(map.size(), tree.size());
    }
    EXPECT_EQ(entries_of(map), (Entries(tree.begin(), tree.end())));
}

}  // namespace
}  // namespace halvane
