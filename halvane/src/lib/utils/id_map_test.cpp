/*
 * Checks IdMap by running it beside a std::map as the model. A step names an operation, an id and
 * a text; apply performs it on both maps and compares the immediate answers, then expect_same
 * compares the whole contents and the lookups. Scripts cover chosen cases, and a long
 * pseudo-random run mixes the operations over twelve ids. Two further tests work without the
 * model: one erases while iterating, the other covers at, equality, construction from a list and
 * moving.
 */
#include "halvane/src/lib/utils/id_map.hpp"

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {
namespace {

using Flat = IdMap<CitizenId, std::string>;
using Tree = std::map<CitizenId, std::string>;

// EraseOdd and Clear act on the whole map and ignore the step's id and value; the random run has
// neither in its table and applies EraseOdd at intervals instead.
enum class Op { Emplace, TryEmplace, Index, EraseKey, EraseFound, EraseAfterLowerBound, Hint, EraseOdd, Clear };

struct Step {
    Op op;
    std::uint16_t id;
    std::string value;
};

// Applies one step to both maps; the flat map must answer as the tree does.
void apply(const Step& s, Flat& flat, Tree& tree) {
    const CitizenId id{s.id};
    switch (s.op) {
        case Op::Emplace: {
            const auto [f, fi] = flat.emplace(id, s.value);
            const auto [t, ti] = tree.emplace(id, s.value);
            // False on both sides when the id was present; the value check below then shows that
            // the stored text survived, as 3 keeps a after emplacing b.
            EXPECT_EQ(fi, ti);
            EXPECT_EQ(f->first, t->first);
            EXPECT_EQ(f->second, t->second);
            break;
        }
        case Op::TryEmplace: {
            const auto [f, fi] = flat.try_emplace(id, s.value);
            const auto [t, ti] = tree.try_emplace(id, s.value);
            EXPECT_EQ(fi, ti);
            EXPECT_EQ(f->second, t->second);
            break;
        }
        case Op::Index:
            // A missing id starts as an empty string, so this covers both adding and reaching: x
            // then y under id 5 leaves xy.
            flat[id] += s.value;
            tree[id] += s.value;
            break;
        case Op::EraseKey:
            EXPECT_EQ(flat.erase(id), tree.erase(id));
            break;
        case Op::EraseFound: {
            const auto f = flat.find(id);
            const auto t = tree.find(id);
            // A fatal check, since past it only the tree iterator is tested before both are used.
            ASSERT_EQ(f == flat.end(), t == tree.end());
            if (t == tree.end()) break;
            // Erasing shifts the later entries, so f is dead after this line and only the returned
            // iterator may be used.
            const auto fn = flat.erase(f);
            const auto tn = tree.erase(t);
            ASSERT_EQ(fn == flat.end(), tn == tree.end());
            if (tn != tree.end()) { EXPECT_EQ(fn->first, tn->first); }
            break;
        }
        case Op::EraseAfterLowerBound: {
            // Erase the entry at lower_bound(id), if any.
            const auto f = flat.lower_bound(id);
            const auto t = tree.lower_bound(id);
            ASSERT_EQ(f == flat.end(), t == tree.end());
            if (t == tree.end()) break;
            EXPECT_EQ(f->first, t->first);
            flat.erase(f);
            tree.erase(t);
            break;
        }
        case Op::Hint: {
            // Hinted at the start, which is right only for a new smallest id.
            const auto f = flat.emplace_hint(flat.begin(), id, s.value);
            // The flat map can use the hint for 2 before 5 but must search for 9; an id already
            // present keeps its old value in both maps.
            const auto t = tree.emplace_hint(tree.begin(), id, s.value);
            EXPECT_EQ(f->first, t->first);
            EXPECT_EQ(f->second, t->second);
            break;
        }
        case Op::EraseOdd: {
            // Generic because the two entry types differ: the tree's id is const, the flat map's
            // is not.
            const auto odd = [](const auto& e) { return e.first.value % 2 == 1; };
            EXPECT_EQ(erase_if(flat, odd), std::erase_if(tree, odd));
            break;
        }
        case Op::Clear:
            flat.clear();
            tree.clear();
            break;
    }
}

void expect_same(const Flat& flat, const Tree& tree) {
    // Must stop on a size mismatch: the loop below advances t without testing it against the
    // tree's end.
    ASSERT_EQ(flat.size(), tree.size());
    EXPECT_EQ(flat.empty(), tree.empty());
    auto t = tree.begin();
    for (const auto& [id, value] : flat) {
        EXPECT_EQ(id, t->first);
        EXPECT_EQ(value, t->second);
        ++t;
    }
    if (!tree.empty()) { EXPECT_EQ(flat.rbegin()->first, tree.rbegin()->first); }
    // The ids in use lie in 0 to 11, so the probes hit stored ids, gaps and the space beyond the
    // largest entry.
    for (std::uint16_t probe = 0; probe < 12; ++probe) {
        const CitizenId id{probe};
        EXPECT_EQ(flat.contains(id), tree.contains(id)) << probe;
        EXPECT_EQ(flat.count(id), tree.count(id)) << probe;
        const auto fl = flat.lower_bound(id);
        const auto tl = tree.lower_bound(id);
        ASSERT_EQ(fl == flat.end(), tl == tree.end()) << probe;
        if (tl != tree.end()) { EXPECT_EQ(fl->first, tl->first) << probe; }
        const auto fu = flat.upper_bound(id);
        const auto tu = tree.upper_bound(id);
        ASSERT_EQ(fu == flat.end(), tu == tree.end()) << probe;
        if (tu != tree.end()) { EXPECT_EQ(fu->first, tu->first) << probe; }
    }
}

struct Script {
    const char* name;
    std::vector<Step> steps;
};

TEST(IdMapTest, FollowsStdMapThroughEachScript) {
    const std::vector<Script> scripts = {
        {"appends in id order", {{Op::Emplace, 1, "a"}, {Op::Emplace, 2, "b"}, {Op::Emplace, 5, "c"}}},
        {"insert in the middle and at the front",
         {{Op::Emplace, 4, "a"}, {Op::Emplace, 8, "b"}, {Op::Emplace, 6, "c"}, {Op::Emplace, 0, "d"}}},
        {"an existing id keeps its value",
         {{Op::Emplace, 3, "a"}, {Op::Emplace, 3, "b"}, {Op::TryEmplace, 3, "c"}, {Op::TryEmplace, 2, "d"}}},
        {"operator[] adds a default value or reaches the entry",
         {{Op::Index, 5, "x"}, {Op::Index, 5, "y"}, {Op::Index, 1, "z"}}},
        {"erase by id, present or not",
         {{Op::Emplace, 1, "a"}, {Op::Emplace, 2, "b"}, {Op::EraseKey, 1, ""}, {Op::EraseKey, 7, ""}}},
        {"erase returns the next entry",
         {{Op::Emplace, 1, "a"}, {Op::Emplace, 2, "b"}, {Op::Emplace, 3, "c"}, {Op::EraseFound, 2, ""},
          {Op::EraseFound, 3, ""}, {Op::EraseFound, 9, ""}}},
        {"erase at lower_bound", {{Op::Emplace, 2, "a"}, {Op::Emplace, 6, "b"}, {Op::EraseAfterLowerBound, 3, ""}}},
        {"a wrong hint still places the entry by id",
         {{Op::Emplace, 5, "a"}, {Op::Hint, 2, "b"}, {Op::Hint, 9, "c"}, {Op::Hint, 5, "d"}, {Op::Hint, 7, "e"}}},
        {"erase_if in one pass",
         {{Op::Emplace, 1, "a"}, {Op::Emplace, 2, "b"}, {Op::Emplace, 3, "c"}, {Op::Emplace, 4, "d"},
          {Op::EraseOdd, 0, ""}, {Op::Emplace, 3, "e"}}},
        {"clear, then fill again", {{Op::Emplace, 4, "a"}, {Op::Clear, 0, ""}, {Op::Emplace, 2, "b"}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        Flat flat;
        Tree tree;
        for (const auto& step : script.steps) {
            apply(step, flat, tree);
            expect_same(flat, tree);
        }
    }
}

// A long mixed run over few ids, so that inserts land in the middle as often
// as at the end, as after the id counter wraps.
TEST(IdMapTest, FollowsStdMapThroughALongMixedRun) {
    std::mt19937 rng(31);
    // Inclusive bounds that index the eight entries of pick; Emplace fills two of them, so it is
    // drawn about twice as often as another operation.
    std::uniform_int_distribution<int> op(0, 7);
    std::uniform_int_distribution<int> id(0, 11);
    Flat flat;
    Tree tree;
    for (int i = 0; i < 3000; ++i) {
        const Op pick[] = {Op::Emplace, Op::Emplace, Op::TryEmplace, Op::Index,
                           Op::EraseKey, Op::EraseFound, Op::Hint, Op::EraseAfterLowerBound};
        apply({pick[op(rng)], static_cast<std::uint16_t>(id(rng)), std::to_string(i)}, flat, tree);
        // Runs after steps 499, 999 and so on to 2999, thinning the map to even ids.
        if (i % 500 == 499) apply({Op::EraseOdd, 0, ""}, flat, tree);
        // A fatal check inside expect_same leaves only that function; this wrapper ends the run
        // too.
        ASSERT_NO_FATAL_FAILURE(expect_same(flat, tree)) << "step " << i;
    }
}

TEST(IdMapTest, ErasingWhileIteratingVisitsEveryOtherEntryOnce) {
    Flat flat;
    for (std::uint16_t i = 0; i < 10; ++i) flat.emplace(CitizenId{i}, std::to_string(i));
    std::vector<std::uint16_t> visited;
    for (auto it = flat.begin(); it != flat.end();) {
        visited.push_back(it->first.value);
        if (it->first.value % 3 == 0) {
            // The result is already the entry after the removed one, so advancing as well would
            // skip an entry: erasing 0 leaves it on 1.
            it = flat.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(visited, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::vector<std::uint16_t> kept;
    for (const auto& [id, value] : flat) kept.push_back(id.value);
    EXPECT_EQ(kept, (std::vector<std::uint16_t>{1, 2, 4, 5, 7, 8}));
}

TEST(IdMapTest, AtThrowsForAMissingIdAndEqualityComparesEntries) {
    // The list gives 2 before 1, yet iteration starts at 1: the constructor inserts by id.
    Flat a{{CitizenId{2}, "b"}, {CitizenId{1}, "a"}};
    EXPECT_EQ(a.begin()->first, CitizenId{1});
    EXPECT_EQ(a.at(CitizenId{2}), "b");
    EXPECT_THROW(a.at(CitizenId{3}), std::out_of_range);
    const Flat& ca = a;
    EXPECT_THROW(ca.at(CitizenId{3}), std::out_of_range);

    Flat b;
    b.emplace(CitizenId{1}, "a");
    b.emplace(CitizenId{2}, "b");
    // Equal though a was filled in descending order, because both vectors end up sorted by id.
    EXPECT_EQ(a, b);
    b.at(CitizenId{2}) = "c";
    EXPECT_NE(a, b);
    Flat moved = std::move(b);
    EXPECT_EQ(moved.at(CitizenId{2}), "c");
}

}  // namespace
}  // namespace halvane
