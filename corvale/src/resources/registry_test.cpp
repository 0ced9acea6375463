/*
 * Exercises the registry build through small hand-made settings, along with the seed, norm and
 * index map helpers on their own. Most builds start from one valid baseline, which a test edits
 * before passing it through a helper that supplies a fixed biome table. Failures are compared by
 * their whole error chain, which pins the order of the checks as well as the wording. Successes
 * are compared by resolved indices, kept definitions and noise fields, including across seeds and
 * thread counts.
 */
#include "corvale/src/resources/registry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/resources/test_inputs.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

using testing::biome_table_of;
using testing::profile;
using testing::resource;

// Groups both input lists so that one edit function can change either or both.
struct Settings {
    std::vector<PlacementProfile> profiles;
    std::vector<ResourceDef> resources;
};

// The valid starting point. Profiles sit at 0 lakes, 1 rivers, 2 forests, and resources at 0 fish,
// 1 wood; expected indices in the tests rest on this order. The repeated taiga lets a test see
// that biome repeats survive.
Settings base_settings() {
    return {
        {profile("lakes"), profile("rivers"), profile("forests", {"taiga", "woodland", "taiga"})},
        {resource("fish", {"lakes", "rivers"}, 0.9f), resource("wood", {"forests"}, 1.0f)},
    };
}

// Indices follow the list, so taiga is 1 and woodland is 2 in the expectations below. Each call
// makes a new table.
std::shared_ptr<const BiomeTable> biomes() { return biome_table_of({"ocean", "taiga", "woodland", "desert"}); }

// Takes the settings by value, so a caller that passes an lvalue can build again from the same
// settings.
platform::Result<std::shared_ptr<const ResourceRegistry>> build(Settings s, std::uint64_t seed = 0) {
    return build_resource_registry(std::move(s.profiles), std::move(s.resources), biomes(), seed);
}

TEST(ResourceRegistry, ChecksReportTheFirstFailureWithTheRegistryContext) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    // The edit damages a fresh baseline, and message is the innermost error expected. Cases with
    // two faults show which check comes first.
    struct Case {
        const char* name;
        std::function<void(Settings&)> edit;
        std::string message;
    };
    // Picks wood, the second resource, so fish has already passed every check when the damaged
    // entry is reached. The edit functions capture this helper by reference, so it must outlive
    // the case list.
    auto res = [](Settings& s) -> ResourceDef& { return s.resources[1]; };
    const std::vector<Case> cases = {
        {"no resources, valid profiles", [](Settings& s) { s.resources.clear(); },
         "resource settings must define at least one resource"},
        {"no resources, bad profiles", [](Settings& s) { s.resources.clear(); s.profiles[0].id.clear(); },
         "resource settings must define at least one resource"},
        {"too many profiles", [](Settings& s) { s.profiles.resize(65536, profile("same")); },
         "resource settings define too many placement profiles"},
        {"too many resources", [](Settings& s) { s.resources.resize(65536, resource("same", {"x"})); },
         "resource settings define too many resources"},
        {"too many of both", [](Settings& s) {
             // 65536 is one more than the limit. Both lists are too long here, and the profile
             // count is the one reported. The copies also share an id, so a duplicate error would
             // show that the entries were read before the sizes were checked.
             s.profiles.resize(65536, profile("same"));
             s.resources.resize(65536, resource("same", {"x"}));
         },
         "resource settings define too many placement profiles"},
        {"list sizes before profiles", [](Settings& s) {
             // An oversized resource list is reported ahead of the empty profile id, though
             // profiles are compiled before resources.
             s.resources.resize(65536, resource("same", {"x"}));
             s.profiles[0].id.clear();
         },
         "resource settings define too many resources"},
        {"no profiles", [](Settings& s) { s.profiles.clear(); },
         "resource `fish` references unknown placement profile `lakes`"},
        {"empty profile id", [](Settings& s) { s.profiles[1].id.clear(); }, "placement profile id cannot be empty"},
        {"duplicate profile id", [](Settings& s) { s.profiles.push_back(profile("rivers")); },
         "duplicate placement profile id `rivers`"},
        {"unknown biome", [](Settings& s) { s.profiles[2].when.biomes = {"taiga", "Woodland", "jungle"}; },
         "profile `forests` references unknown biome `Woodland`"},
        {"unknown biome before any resource", [](Settings& s) {
             // The whole profile pass finishes before the resource pass starts, so the unknown
             // biome hides the empty id of the first resource.
             s.profiles[2].when.biomes = {"jungle"};
             s.resources[0].id.clear();
         },
         "profile `forests` references unknown biome `jungle`"},
        {"empty resource id", [&](Settings& s) { res(s).id.clear(); }, "resource id cannot be empty"},
        {"empty name", [&](Settings& s) { res(s).name.clear(); }, "resource `wood` name cannot be empty"},
        {"empty name before duplicate id", [&](Settings& s) { res(s).name.clear(); res(s).id = "fish"; },
         "resource `fish` name cannot be empty"},
        {"duplicate resource id", [&](Settings& s) { res(s).id = "fish"; res(s).frequency = nan; },
         "duplicate resource id `fish`"},
        {"frequency nan", [&](Settings& s) { res(s).frequency = nan; }, "resource `wood` frequency must be in [0, 1]"},
        {"frequency above 1", [&](Settings& s) { res(s).frequency = std::nextafter(1.0f, 2.0f); },
         "resource `wood` frequency must be in [0, 1]"},
        {"frequency negative", [&](Settings& s) { res(s).frequency = -0.01f; },
         "resource `wood` frequency must be in [0, 1]"},
        {"richness negative", [&](Settings& s) { res(s).richness = -1.0f; },
         "resource `wood` richness must be finite and non-negative"},
        {"richness infinite", [&](Settings& s) { res(s).richness = inf; },
         "resource `wood` richness must be finite and non-negative"},
        {"richness nan", [&](Settings& s) { res(s).richness = nan; },
         "resource `wood` richness must be finite and non-negative"},
        {"scale zero", [&](Settings& s) { res(s).noise.scale = 0.0; },
         "resource `wood` noise scale must be finite and positive"},
        {"scale nan", [&](Settings& s) { res(s).noise.scale = dnan; },
         "resource `wood` noise scale must be finite and positive"},
        {"scale infinite", [&](Settings& s) { res(s).noise.scale = dinf; },
         "resource `wood` noise scale must be finite and positive"},
        {"lacunarity negative", [&](Settings& s) { res(s).noise.lacunarity = -2.0; },
         "resource `wood` noise lacunarity must be finite and positive"},
        {"lacunarity infinite", [&](Settings& s) { res(s).noise.lacunarity = dinf; },
         "resource `wood` noise lacunarity must be finite and positive"},
        {"persistence above 1", [&](Settings& s) { res(s).noise.persistence = 1.5; },
         "resource `wood` noise persistence must be in [0, 1]"},
        {"persistence nan", [&](Settings& s) { res(s).noise.persistence = dnan; },
         "resource `wood` noise persistence must be in [0, 1]"},
        {"octaves 17", [&](Settings& s) { res(s).noise.octaves = 17; },
         "resource `wood` noise octaves must be at most 16"},
        {"octaves before placement", [&](Settings& s) { res(s).noise.octaves = 17; res(s).placement.clear(); },
         "resource `wood` noise octaves must be at most 16"},
        {"empty placement", [&](Settings& s) { res(s).placement.clear(); },
         "resource `wood` must reference at least one placement profile"},
        {"second placement unknown", [&](Settings& s) { res(s).placement = {"forests", "hills", "nowhere"}; },
         "resource `wood` references unknown placement profile `hills`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new baseline per case keeps one edit from leaking into the next.
        Settings s = base_settings();
        c.edit(s);
        const auto r = build(std::move(s));
        // Stops before error() is read on a successful result. It ends the whole test, so later
        // cases do not run after this failure.
        ASSERT_FALSE(r.has_value());
        // The chain lists the outer context first and the cause second. Comparing all of it also
        // catches a context added twice or left out.
        EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"building the resource registry", c.message}));
    }
}

// Both ends of the closed ranges must pass, as must zero octaves and a scale barely above zero.
// Together with the failure cases this fixes the octave limit between 16 and 17.
TEST(ResourceRegistry, AcceptsTheLimitsOfEveryRange) {
    struct Case {
        const char* name;
        std::function<void(ResourceDef&)> edit;
    };
    const std::vector<Case> cases = {
        {"frequency 0", [](ResourceDef& r) { r.frequency = 0.0f; }},
        {"frequency 1", [](ResourceDef& r) { r.frequency = 1.0f; }},
        {"richness -0", [](ResourceDef& r) { r.richness = -0.0f; }},
        {"richness 0", [](ResourceDef& r) { r.richness = 0.0f; }},
        {"persistence 0", [](ResourceDef& r) { r.noise.persistence = 0.0; }},
        {"persistence 1", [](ResourceDef& r) { r.noise.persistence = 1.0; }},
        {"octaves 16", [](ResourceDef& r) { r.noise.octaves = 16; }},
        {"octaves 0", [](ResourceDef& r) { r.noise.octaves = 0; }},
        {"tiny scale", [](ResourceDef& r) { r.noise.scale = 1e-300; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = base_settings();
        c.edit(s.resources[1]);
        // Copied before the settings are moved into the build, to compare with the definition that
        // comes out.
        const ResourceDef expected = s.resources[1];
        const auto r = build(std::move(s));
        ASSERT_TRUE(r.has_value()) << r.error().full();
        EXPECT_EQ((*r)->resources[1].def, expected);
    }
}

TEST(ResourceRegistry, AcceptsTheLargestProfileCount) {
    Settings s = base_settings();
    // Starts at 3, after the baseline profiles, so the number in each id equals its position: p3
    // is at 3 and p65534 at 65534, for 65535 entries in total.
    for (std::size_t i = s.profiles.size(); i < 65535; ++i) s.profiles.push_back(profile("p" + std::to_string(i)));
    s.resources[0].placement = {"p65534", "lakes"};
    const auto r = build(std::move(s));
    ASSERT_TRUE(r.has_value()) << r.error().full();
    EXPECT_EQ((*r)->profiles.size(), 65535u);
    // The highest index comes back unwrapped, and lakes, named second, stays second although its
    // index is 0.
    EXPECT_EQ((*r)->resources[0].profile_indices, (std::vector<std::uint16_t>{65534, 0}));
}

TEST(ResourceRegistry, ResolvesNamesInOrder) {
    Settings s = base_settings();
    // Resolves step by step to rivers 1, lakes 0, two repeats dropped, forests 2, which gives {1,
    // 0, 2}. Sorted indices would give {0, 1, 2}, so this input tells the two orders apart.
    s.resources.push_back(resource("clay", {"rivers", "lakes", "lakes", "rivers", "forests"}));
    s.resources.push_back(resource("peat", {"lakes", "lakes", "rivers"}));
    const auto r = build(std::move(s));
    ASSERT_TRUE(r.has_value()) << r.error().full();
    const ResourceRegistry& reg = **r;

    ASSERT_EQ(reg.profiles.size(), 3u);
    // A profile without biome names gets an empty index list and is not an error.
    EXPECT_TRUE(reg.profiles[0].biome_indices.empty());
    // Repeats are kept, in list order.
    EXPECT_EQ(reg.profiles[2].biome_indices, (std::vector<std::uint16_t>{1, 2, 1}));
    // The rule keeps the original names next to the resolved indices.
    EXPECT_EQ(reg.profiles[2].rule.biomes, (std::vector<std::string>{"taiga", "woodland", "taiga"}));

    ASSERT_EQ(reg.resources.size(), 4u);
    EXPECT_EQ(reg.resources[0].profile_indices, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(reg.resources[2].profile_indices, (std::vector<std::uint16_t>{1, 0, 2}));
    EXPECT_EQ(reg.resources[3].profile_indices, (std::vector<std::uint16_t>{0, 1}));
    // The definition is kept as written, repeats included.
    EXPECT_EQ(reg.resources[3].def.placement, (std::vector<std::string>{"lakes", "lakes", "rivers"}));

    EXPECT_EQ(reg.resource_index.size(), 4u);
    // The map holds positions in the final list, so the appended peat is at 3. Lookup is
    // case-sensitive, and a missing id gives an empty optional instead of a default index.
    EXPECT_EQ(resource_index_of(reg, "fish"), std::optional<std::uint16_t>(0));
    EXPECT_EQ(resource_index_of(reg, "peat"), std::optional<std::uint16_t>(3));
    EXPECT_EQ(resource_index_of(reg, "Fish"), std::nullopt);
    EXPECT_EQ(resource_index_of(reg, "gold"), std::nullopt);
}

TEST(ResourceRegistry, KeepsAReferenceToTheBiomeTable) {
    const auto table = biomes();
    Settings s = base_settings();
    // Calls the builder directly because the build helper creates its own table, which would leave
    // no pointer to compare with.
    const auto r = build_resource_registry(s.profiles, s.resources, table, 0);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)->biome_table.get(), table.get());
    // One owner is the local variable and the other is the registry; a higher count would mean
    // that the build kept an extra reference.
    EXPECT_EQ(table.use_count(), 2);
}

TEST(ResourceRegistry, NoiseSeedIsTheFnvHashOfTheIdMixedWithTheWorldSeed) {
    // Fixed values pin the seed, since a change to the hash would give every resource different
    // noise for the same world.
    EXPECT_EQ(resource_noise_seed("fish", 0), 0x0ccf8b492190622cull);
    // XOR with the same constant undoes the last mixing step and leaves the plain hash of the id,
    // as the world seed is 0 here.
    EXPECT_EQ(resource_noise_seed("fish", 0) ^ 0xa6b49d31ce72508full, 0xaa7b1678efe232a3ull);
    // The world seed enters by XOR alone, so 0x1234 flips just its own set bits in the result.
    EXPECT_EQ(resource_noise_seed("fish", 0x1234), 0x0ccf8b492190622cull ^ 0x1234);
    // FNV-1a of the empty string is the offset basis.
    EXPECT_EQ(resource_noise_seed("", 0), 0xcbf29ce484222325ull ^ 0xa6b49d31ce72508full);
    // Bytes above 0x7f hash as unsigned.
    EXPECT_EQ(resource_noise_seed("\xff", 0), ((0xcbf29ce484222325ull ^ 0xffull) * 0x100000001b3ull) ^ 0xa6b49d31ce72508full);
}

TEST(ResourceRegistry, NormIsTheSumOfTheOctaveAmplitudes) {
    struct Case {
        std::uint64_t octaves;
        double persistence;
        double norm;
    };
    // These sums are exact in binary floating point, so plain equality works. Zero octaves at
    // persistence 0 still give 1, because the single term is 0^0, taken as 1.
    const std::vector<Case> cases = {
        {3, 0.5, 1.75}, {1, 0.5, 1.0}, {0, 0.5, 1.0}, {0, 0.0, 1.0}, {4, 0.0, 1.0}, {16, 1.0, 16.0}, {2, 0.25, 1.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resource_noise_norm(c.octaves, c.persistence), c.norm) << c.octaves << " " << c.persistence;
    }
}

TEST(ResourceRegistry, NoiseFieldsDependOnSeedIdAndNoiseSettings) {
    Settings s = base_settings();
    // The values are scale 38, 4 octaves, lacunarity 2.1 and persistence 0.52. The scale is absent
    // from the expected field below because the builder does not pass it to the noise.
    s.resources[1].noise = {38.0, 4, 2.1, 0.52};
    const auto a = build(s, 7);
    ASSERT_TRUE(a.has_value());
    const ResourceEntry& wood = (*a)->resources[1];
    // Repeats the builder's steps by hand, with the same seed and the same setters, so the whole
    // field can be compared at once.
    FractalPerlin expected = new_perlin_noise(resource_noise_seed("wood", 7));
    expected.set_octaves(4);
    expected.set_lacunarity(2.1);
    expected.set_persistence(0.52);
    EXPECT_EQ(wood.noise_field, expected);
    EXPECT_EQ(wood.noise_field.octave_table.size(), 4u);
    // Adds 1 + 0.52 + 0.2704 + 0.140608 = 1.931008. These terms are rounded, and the builder may
    // round them differently from this expression, so a small tolerance is needed.
    EXPECT_DOUBLE_EQ(wood.norm, 1.0 + 0.52 + 0.52 * 0.52 + 0.52 * 0.52 * 0.52);

    const auto same = build(s, 7);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ((*same)->resources[1].noise_field, wood.noise_field);

    Settings renamed = s;
    // Just the id changes, so a different permutation must come from the hash of the id. The
    // permutation is compared alone because it carries the seed, while the octave settings are
    // equal in both builds.
    renamed.resources[1].id = "timber";
    const auto other_id = build(renamed, 7);
    ASSERT_TRUE(other_id.has_value());
    EXPECT_NE((*other_id)->resources[1].noise_field.permutation, wood.noise_field.permutation);

    // Now the id stays the same and the world seed moves from 7 to 8, which isolates the other
    // input of the noise seed.
    const auto other_seed = build(s, 8);
    ASSERT_TRUE(other_seed.has_value());
    EXPECT_NE((*other_seed)->resources[1].noise_field.permutation, wood.noise_field.permutation);
}

TEST(ResourceRegistry, SameRegistryWithAnyThreadCount) {
    std::vector<std::shared_ptr<const ResourceRegistry>> built;
    for (int threads : {1, 2, 8}) {
        platform::with_threads(threads, [&] {
            auto r = build(base_settings(), 42);
            ASSERT_TRUE(r.has_value());
            // Copies the shared pointer, which keeps the registry alive after the local result is
            // gone.
            built.push_back(*r);
        });
    }
    // Needed because a failed assertion in the lambda does not end the test; it also guards the
    // access to built[0].
    ASSERT_EQ(built.size(), 3u);
    for (std::size_t i = 1; i < built.size(); ++i) {
        // Equal sizes are required first, since the loop indexes both lists with one counter.
        ASSERT_EQ(built[i]->resources.size(), built[0]->resources.size());
        for (std::size_t r = 0; r < built[0]->resources.size(); ++r) {
            EXPECT_EQ(built[i]->resources[r].noise_field, built[0]->resources[r].noise_field);
            EXPECT_EQ(built[i]->resources[r].profile_indices, built[0]->resources[r].profile_indices);
            // Exact equality on a double is intended: the same additions in the same order must
            // give the same bits for any thread count.
            EXPECT_EQ(built[i]->resources[r].norm, built[0]->resources[r].norm);
        }
    }
}

TEST(IndexMapInsert, ReportsAnExistingIdAndOverwritesIt) {
    std::unordered_map<std::string, std::uint16_t> map;
    // The first insert of a key returns false, and "A" counts as a different key from "a". The
    // second insert of "a" returns true and replaces 3 with 9, leaving two entries.
    EXPECT_FALSE(index_map_insert(map, "a", 3));
    EXPECT_FALSE(index_map_insert(map, "A", 4));
    EXPECT_TRUE(index_map_insert(map, "a", 9));
    EXPECT_EQ(map.at("a"), 9);
    EXPECT_EQ(map.at("A"), 4);
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace
}  // namespace corvale
