/*
 * Checks what building an engine accepts, refuses and sets up. Small all-land worlds without goods
 * or kinds isolate the civilisation, tile range and generator rules, while one test runs the
 * shipped definitions on a generated world. The relation tests compare whole maps keyed by ordered
 * id pairs, so a missing, extra or wrongly clamped pair shows. Failures are compared by full
 * message, which also pins down which check came first.
 */
#include "halvane/src/lib/engine/engine.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "halvane/src/lib/diplomacy/relations.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using testing::civilisation_def;

// A square world of `side` by `side` chunks; the defaults give 20 chunks of 16 tiles, 320 tiles a
// side, far inside the i32 range.
std::shared_ptr<const corvale::GeneratedWorld> land_world(std::uint32_t side = 20, std::uint32_t chunk = 16) {
    return testing::small_world(side, side, [](std::uint32_t, std::uint32_t) { return true; }, {}, chunk);
}

// With no kinds there is nothing for the goods and site checks to refuse, so a failure here comes
// from duplicate civilisation ids or the tile range.
platform::Result<HalvaneEngine> engine_with(const std::vector<pellmark::CivilisationDef>& civs,
                                            std::shared_ptr<const corvale::GeneratedWorld> world = land_world()) {
    return new_engine(std::move(world), testing::no_goods(), testing::kinds_of({}), civs, 42);
}

TEST(CheckBusinessSites, FirstMissNamesKindAndId) {
    const auto world = land_world();  // no resources; the built-in biome table
    auto fish = testing::residential_kind("fishing_wharf", 0);
    // This kind misses on both counts. The biome is set first here, yet the resource is expected
    // in the error, because the check looks at resources before biomes.
    fish.environment.any_biomes = {"no_such_biome"};
    fish.environment.resource_clauses = {{{"fish"}}};
    auto grove = testing::residential_kind("grove", 0);
    // The first biome is taken from the world's own table, so the check has to go past a known id
    // to reach the unknown one.
    grove.environment.any_biomes = {world->biome_table->biome_index.begin()->first, "swampland_x"};
    const auto plain = testing::residential_kind("cottage", 0);

    const auto r = check_business_sites(*testing::kinds_of({plain, fish, grove}), *world);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(),
              "invalid business site requirements: business `fishing_wharf` references unknown world resource `fish`");
    // The same kinds in another order: `grove` now comes before `fishing_wharf`, so its biome is
    // the first miss.
    const auto b = check_business_sites(*testing::kinds_of({plain, grove, fish}), *world);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().full(), "invalid business site requirements: business `grove` references unknown biome `swampland_x`");
    EXPECT_TRUE(check_business_sites(*testing::kinds_of({plain}), *world));

    // The same error must come out of `new_engine`, which shows that construction runs the site
    // check and passes its error on.
    const auto e = new_engine(world, testing::no_goods(), testing::kinds_of({fish}), {}, 1);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().full(),
              "invalid business site requirements: business `fishing_wharf` references unknown world resource `fish`");
}

TEST(NewEngine, ShippedKindsPassOnAGeneratedWorld) {
    const auto& defs = testing::shipped_definitions();
    const auto e = new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 1);
    ASSERT_TRUE(e) << e.error().full();
    EXPECT_EQ(e->civilisations.size(), defs.civilisations.size());
    const std::size_t n = defs.civilisations.size();
    // Relations are directed and nobody has one with itself, so n civilisations give n * (n - 1)
    // entries; three would give 6.
    EXPECT_EQ(e->diplomacy.relations.size(), n * (n - 1));
}

TEST(NewEngine, EmptyAndSingleCivilisation) {
    const auto none = engine_with({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->civilisations.empty());
    EXPECT_TRUE(none->diplomacy.relations.empty());
    EXPECT_TRUE(none->settlements.empty());
    EXPECT_EQ(none->day, 0u);
    EXPECT_EQ(none->seed, 42u);

    const auto one = engine_with({civilisation_def("a", "human")});
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->diplomacy.relations.empty());
}

TEST(NewEngine, SeedsEveryOrderedPair) {
    // The names are not in alphabetical order, so the ids 0, 1, 2 can only come from the order of
    // the list.
    auto a = civilisation_def("zed", "human");
    a.natural_relations["bee"] = 0.4f;
    a.natural_relations["cat"] = 1.7f;
    auto b = civilisation_def("bee", "elf");
    b.natural_relations["zed"] = -3.0f;
    auto c = civilisation_def("cat", "human");
    const auto e = engine_with({a, b, c});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->civilisations.size(), 3u);
    for (CivilisationId i = 0; i < 3; ++i) EXPECT_EQ(e->civilisations[i].civilisation_id, i);
    EXPECT_EQ(e->civilisations[1].id, "bee");
    EXPECT_EQ(e->civilisations[0].parent_civilisation, std::nullopt);
    // The first number is the opinion, clamped to [-1, 1]: 1.7 becomes 1 and -3 becomes -1. An
    // opinion not given counts as 0, and each direction is separate, so zed likes bee at 0.4 while
    // bee holds -1. The other two numbers start at 0.
    const std::map<std::pair<CivilisationId, CivilisationId>, CivRelation> want = {
        {{0, 1}, {0.4f, 0, 0}}, {{0, 2}, {1.0f, 0, 0}}, {{1, 0}, {-1.0f, 0, 0}},
        {{1, 2}, {0, 0, 0}},    {{2, 0}, {0, 0, 0}},    {{2, 1}, {0, 0, 0}},
    };
    EXPECT_EQ(e->diplomacy.relations, want);
}

TEST(SeedRelations, ReseedKeepsHistoryAndStrategy) {
    auto e = *engine_with({civilisation_def("a", "human"), civilisation_def("b", "human")});
    // The last two numbers are set away from 0 so that a reseed which overwrote them would show.
    e.diplomacy.relations[{0, 1}] = CivRelation{0.0f, 0.3f, -0.2f};
    // Only the civilisation's own opinion changes here; the stored relation stays at 0 until a
    // seeding covers this pair.
    e.civilisations[0].natural_relations["b"] = 0.5f;
    // A newcomer seeds its own pairs and leaves the others as they are.
    register_civilisation(e, civilisation_def("c", "human"));
    EXPECT_EQ(e.diplomacy.relations.at({0, 1}), (CivRelation{0.0f, 0.3f, -0.2f}));
    EXPECT_EQ(e.diplomacy.relations.size(), 6u);
    EXPECT_EQ(e.civilisations[2].civilisation_id, 2);
    // Reseeding the civilisation whose opinion changed takes the new opinion.
    seed_relations_of(e.diplomacy, e.civilisations, 0);
    EXPECT_EQ(e.diplomacy.relations.at({0, 1}), (CivRelation{0.5f, 0.3f, -0.2f}));
    // Seeding all pairs again must change nothing: the opinion is already 0.5, and the other two
    // numbers are kept.
    seed_relations(e.diplomacy, e.civilisations);
    EXPECT_EQ(e.diplomacy.relations.at({0, 1}), (CivRelation{0.5f, 0.3f, -0.2f}));
    EXPECT_EQ(e.diplomacy.relations.size(), 6u);
}

// Construction, and registering one civilisation after another (each
// seeding only the newcomer's pairs), leave the map as seeding every pair
// after every registration did, for any count.
TEST(NewEngine, RegistrationSeedsWhatSeedingEveryPairDoes) {
    for (const std::size_t n : {0u, 1u, 2u, 3u, 7u, 40u}) {
        SCOPED_TRACE(n);
        std::vector<pellmark::CivilisationDef> defs;
        for (std::size_t i = 0; i < n; ++i) {
            // Names count down while ids count up: for n = 3 they are civ3, civ2, civ1. Code that
            // ordered by name instead of by id would give a different result.
            auto d = civilisation_def(fmt::format("civ{}", n - i), i % 3 ? "human" : "elf");
            defs.push_back(std::move(d));
        }
        // Opinions toward earlier and later civilisations, some past the
        // [-1, 1] clamp.
        for (std::size_t i = 0; i < n; ++i) {
            // A second loop, because an opinion may name a later civilisation, whose id must exist
            // by then. The step of 1, 2 or 3 leaves some opinions out. Values run from -1.2 to 1.2
            // in steps of 0.3: i = 0, j = 7 gives 35 % 9 = 8, so 1.2, which is clamped to 1.
            for (std::size_t j = 0; j < n; j += 1 + i % 3) {
                if (i != j) defs[i].natural_relations[defs[j].id] = static_cast<float>((i * 13 + j * 5) % 9) * 0.3f - 1.2f;
            }
        }
        const auto e = engine_with(defs);
        ASSERT_TRUE(e);
        // The reference result: the list grows by one civilisation at a time, and all its pairs
        // are seeded again after each.
        DiplomacyState every_pair;
        std::vector<Civilisation> so_far;
        for (const Civilisation& c : e->civilisations) {
            so_far.push_back(c);
            seed_relations(every_pair, so_far);
        }
        EXPECT_EQ(e->diplomacy.relations, every_pair.relations);
        EXPECT_EQ(e->diplomacy.relations.size(), n * (n ? n - 1 : 0));
        // The second path starts from an empty engine and registers the same definitions singly;
        // relations and civilisations must both match.
        auto one_by_one = *engine_with({});
        for (const auto& d : defs) register_civilisation(one_by_one, d);
        EXPECT_EQ(one_by_one.diplomacy.relations, every_pair.relations);
        EXPECT_EQ(one_by_one.civilisations, e->civilisations);
    }
}

TEST(NewEngine, RefusesDuplicateCivilisationIds) {
    // The two entries named `a` differ in species and are not neighbours, so the id alone must
    // decide, wherever it stands in the list.
    const auto e = engine_with({civilisation_def("a", "human"), civilisation_def("b", "elf"), civilisation_def("a", "elf")});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().full(), "duplicate definition id `a`");
}

TEST(NewEngine, RefusesWorldsPastTheI32TileRange) {
    // 20 chunks of 107374183 tiles is 2147483660 tiles.
    const auto wide = engine_with({}, land_world(20, 107374183));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().full(), "a world of 20 chunks of 107374183 tiles exceeds the i32 tile range");
    // One past the i32 maximum of 2147483647. With a side of 1 the product would be too large as
    // well, so the message shows that the chunk size is checked first.
    const auto huge = engine_with({}, land_world(1, 2147483648u));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().full(), "chunk size 2147483648 exceeds i32");
    // The largest chunk that fits: 20 * 107374182 is 2147483640, seven below the maximum.
    EXPECT_TRUE(engine_with({}, land_world(20, 107374182)));
}

TEST(NewEngine, GeneratorFollowsTheSeed) {
    auto a = *engine_with({});
    auto b = *engine_with({});
    auto c = *new_engine(land_world(), testing::no_goods(), testing::kinds_of({}), {}, 43);
    bool differs = false;
    for (int i = 0; i < 8; ++i) {
        const auto x = a.rng.stream.next_u32();
        EXPECT_EQ(x, b.rng.stream.next_u32());
        // `|=` does not short-circuit, so the third generator is drawn from on each turn and stays
        // in step with the others. One difference in eight draws is enough, since single draws
        // from different seeds may agree.
        differs |= x != c.rng.stream.next_u32();
    }
    EXPECT_TRUE(differs);
    SimRng direct = sim_rng(42);
    // A fresh engine, because `a` and `b` have already been drawn from. Its first draw must equal
    // that of a bare generator with the same seed, so construction may not use up any draws.
    auto d = *engine_with({});
    EXPECT_EQ(d.rng.stream.next_u64(), direct.stream.next_u64());
}

}  // namespace
}  // namespace halvane
