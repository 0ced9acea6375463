// The definition set shipped in the source tree's data folder: it loads, it
// passes every load check, and it holds what the simulation looks up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "pellmark/src/business_kinds.hpp"
#include "pellmark/src/civilisations.hpp"
#include "pellmark/src/data_dir.hpp"
#include "pellmark/src/goods.hpp"

namespace pellmark {
namespace {

namespace fs = std::filesystem;

// TARNHOLLOW_SOURCE_DIR, when set and not empty, names a source tree whose data folder is used;
// otherwise source_tree_data_dir() decides.
fs::path shipped_data_dir() {
    if (const char* root = std::getenv("TARNHOLLOW_SOURCE_DIR"); root != nullptr && *root != '\0')
        return fs::path(root) / "data";
    return source_tree_data_dir();
}

// The resources and biomes of the generator's built-in documents.
const std::set<std::string> kResourceIds = {"fish", "wood", "wild_food", "fertile_soil", "stone", "iron",
                                            "copper", "coal",  "clay",     "salt",         "gold"};
// Restated here rather than read from the generator, so a biome that the data starts to name must
// be added here too, or KindsCoverEveryRole fails.
const std::set<std::string> kBiomeIds = {"deep_ocean", "ocean",   "shore",    "lake",       "peak",
                                         "mountain",   "beach",   "marsh",    "tundra",     "cold_desert",
                                         "taiga",      "steppe",  "temperate_forest", "woodland", "grassland",
                                         "desert",     "tropical_forest", "savanna"};

// Loads the three definition sets afresh for each test, so the tests below start from data that
// has already loaded without error.
class ShippedData : public ::testing::Test {
protected:
    void SetUp() override {
        // The asserts stop SetUp at the first failed load, and GoogleTest then skips the test
        // body, so no test reads a member that was never filled.
        auto g = load_goods_from(shipped_data_dir());
        ASSERT_TRUE(g) << g.error().full();
        goods = std::move(*g);
        auto k = load_business_kinds_from(shipped_data_dir());
        ASSERT_TRUE(k) << k.error().full();
        kinds = std::move(*k);
        auto c = load_civilisations_from(shipped_data_dir());
        ASSERT_TRUE(c) << c.error().full();
        civs = std::move(*c);
    }
    // Returns the first match in iteration order, or null. output_good is optional and an empty
    // optional never equals a string, so kinds that make nothing are passed over. The pointer goes
    // into `kinds` and must not outlive it.
    const BusinessKindDef* kind_producing(std::string_view good) const {
        for (const auto& k : kinds)
            if (k.output_good == good) return &k;
        return nullptr;
    }
    DefinitionSet<GoodDef> goods;
    DefinitionSet<BusinessKindDef> kinds;
    std::vector<CivilisationDef> civs;
};

// The loaders without arguments find the folder themselves. Comparing whole contents, not just
// success, shows that they end up with the same definitions as shipped_data_dir().
TEST_F(ShippedData, LoadsThroughTheResolvedDataFolderToo) {
    auto g = load_goods();
    auto k = load_business_kinds();
    auto c = load_civilisations();
    ASSERT_TRUE(g) << g.error().full();
    ASSERT_TRUE(k) << k.error().full();
    ASSERT_TRUE(c) << c.error().full();
    EXPECT_EQ(g->items, goods.items);
    EXPECT_EQ(k->items, kinds.items);
    EXPECT_EQ(*c, civs);
}

TEST_F(ShippedData, GoodsNamedByKindsExist) {
    EXPECT_TRUE(check_business_kinds_against_goods(kinds, goods));
}

TEST_F(ShippedData, GoodsCoverEveryRole) {
    EXPECT_GE(goods.size(), 12u);
    for (const char* id : {"food", "grain", "flour", "wood", "tools", "weapons", "armor", "security"})
        EXPECT_TRUE(goods.contains(id)) << id;
    // Collected over the loop and judged after it: these rules concern the set as a whole, while
    // the expectations inside the loop hold for each good and print its id.
    std::set<GoodCategory> categories;
    int construction = 0;
    int demanded = 0;
    for (const GoodDef& g : goods) {
        EXPECT_FALSE(g.name.empty()) << g.id;
        EXPECT_GT(g.base_price, 0.0f) << g.id;
        EXPECT_GT(g.transport_bulk, 0.0f) << g.id;
        categories.insert(g.category);
        construction += g.construction_demand ? 1 : 0;
        demanded += g.daily_demand_per_capita > 0.0f ? 1 : 0;
        // Whatever is stocked or wanted can also be made somewhere.
        EXPECT_NE(kind_producing(g.id), nullptr) << g.id;
    }
    // Exactly three, so a good in a further category fails here just as a lost category does.
    EXPECT_EQ(categories.size(), 3u);
    EXPECT_GE(construction, 3);
    EXPECT_GE(demanded, 3);
    EXPECT_GT(goods.get("food").starting_stock_per_settlement, 0.0f);
}

TEST_F(ShippedData, KindsCoverEveryRole) {
    EXPECT_GE(kinds.size(), 15u);
    for (const char* id : {"bank", "builder_guild", "trading_hall"}) EXPECT_TRUE(kinds.contains(id)) << id;

    std::set<LandUse> uses;
    std::set<OwnershipKind> owners;
    // Counts kinds per diversity group. Kinds without a group are left out, so they can't pass for
    // a group of their own.
    std::map<std::string, int> groups;
    int bootstrap_food = 0, essential = 0, residential = 0, natural = 0, with_affinities = 0, security = 0;
    for (const BusinessKindDef& k : kinds) {
        EXPECT_FALSE(k.name.empty()) << k.id;
        uses.insert(k.site.land_use);
        owners.insert(k.ownership);
        if (k.diversity_group) ++groups[*k.diversity_group];
        if (k.bootstrap && k.output_good == "food") ++bootstrap_food;
        essential += k.essential ? 1 : 0;
        residential += k.residential_capacity > 0 ? 1 : 0;
        security += k.output_good == "security" ? 1 : 0;
        if (k.development && !k.development->cultural_affinities.empty()) ++with_affinities;
        // Each alternative of each clause must be a known id, so one good alternative does not
        // hide a mistyped one beside it.
        if (has_requirements(k.environment)) {
            ++natural;
            for (const auto& clause : k.environment.resource_clauses)
                for (const auto& id : clause.any_of) EXPECT_TRUE(kResourceIds.contains(id)) << k.id << ": " << id;
            for (const auto& id : k.environment.any_biomes) EXPECT_TRUE(kBiomeIds.contains(id)) << k.id << ": " << id;
        }
    }
    EXPECT_EQ(uses.size(), 6u);
    EXPECT_EQ(owners.size(), 3u);
    // Exactly one bootstrap kind makes food: a second fails the test as surely as none.
    EXPECT_EQ(bootstrap_food, 1);
    EXPECT_GE(essential, 2);
    EXPECT_GE(residential, 2);
    EXPECT_GE(security, 1);
    EXPECT_GE(natural, 4);
    EXPECT_GE(with_affinities, 4);
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g.second >= 2; }));
    EXPECT_TRUE(kinds.get("trading_hall").intersettlement);
}

TEST_F(ShippedData, FoodIsReachedThroughAChainOfGoods) {
    // grain -> flour -> food, each step made by a kind that consumes the one before.
    const BusinessKindDef* mill = kind_producing("flour");
    ASSERT_NE(mill, nullptr);
    EXPECT_EQ(mill->inputs.front().first, "grain");
    bool flour_to_food = false;
    // Several kinds may make food, so the inputs of each are searched, and one that uses flour is
    // enough.
    for (const auto& k : kinds)
        if (k.output_good == "food")
            for (const auto& [good, quantity] : k.inputs) flour_to_food |= good == "flour";
    EXPECT_TRUE(flour_to_food);
}

TEST_F(ShippedData, CivilisationsReachWarPactsAndTrade) {
    ASSERT_GE(civs.size(), 4u);
    // The pointers go into civs, which stays unchanged here. A repeated id overwrites its earlier
    // entry and leaves the map smaller than civs, which the size comparison below catches.
    std::map<std::string, const CivilisationDef*> by_id;
    int humans = 0;
    for (const auto& c : civs) {
        by_id[c.id] = &c;
        humans += c.species == "human" ? 1 : 0;
        for (const auto& id : c.preferred_resources) EXPECT_TRUE(kResourceIds.contains(id)) << c.id << ": " << id;
    }
    EXPECT_EQ(by_id.size(), civs.size()) << "civilisation ids repeat";
    EXPECT_GE(humans, 3);
    EXPECT_LT(humans, static_cast<int>(civs.size()));

    // Only human civilisations found settlements, so only their opinions
    // drive the contact scan.
    int war = 0, pact = 0, praise = 0;
    for (const auto& c : civs) {
        if (c.species != "human") continue;
        const CulturalValues& v = c.culture.values;
        for (const auto& [target, opinion] : c.natural_relations) {
            // at() throws for a target that is no shipped civilisation, so a human civilisation's
            // relation to an unknown id fails the test.
            if (by_id.at(target)->species != "human") continue;
            // Each opinion is judged with the values of the civilisation that holds it. An opinion
            // of 0.6 counts as a pact with collectivism 0.7, but as praise with collectivism 0.4
            // and openness 0.5; an opinion of 0.3 with that openness is praise whatever the
            // collectivism. Strictly between -0.55 and 0.15 nothing is counted.
            if (opinion <= -0.55f && v.militarism >= 0.7f && v.expansionism >= 0.7f) ++war;
            if (opinion >= 0.55f && v.collectivism >= 0.6f) ++pact;
            if (opinion >= 0.15f && opinion < 0.55f && v.openness >= 0.5f) ++praise;
            if (opinion >= 0.55f && v.collectivism < 0.6f && v.openness >= 0.5f) ++praise;
        }
    }
    EXPECT_GE(war, 1);
    EXPECT_GE(pact, 1);
    EXPECT_GE(praise, 1);
}

}  // namespace
}  // namespace pellmark
