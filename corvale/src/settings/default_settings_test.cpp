/*
 * Checks the built-in default documents from several sides: their parsed values against the
 * fixtures and the defaults built in code, their text against the source files and the JSON
 * writer, the independence of repeated loads, and the program stop on broken text. A changed
 * default therefore has to be made in the document and the fixtures and, for biomes, in the
 * code-built section as well.
 */
#include "corvale/src/settings/default_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/settings/expected_defaults_test.hpp"
#include "corvale/src/settings/settings_document.hpp"
#include "platform/pool.hpp"

namespace {

using namespace corvale;

// A file of the source tree (tests run in their source folder).
std::optional<std::string> read_source_file(const std::string& relative) {
    const char* root = std::getenv("TARNHOLLOW_SOURCE_DIR");
    // The fallback climbs three levels, from corvale/src/settings to the root of the source tree.
    const std::string path = std::string(root ? root : "../../..") + "/" + relative;
    // Binary mode keeps line endings as they are, since the text is compared exactly with the
    // compiled-in one.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DefaultSettings, EqualTheBuiltInValues) {
    const WorldSettings s = load_default_world_settings();
    const WorldSettings expected = fixtures::expected_world_settings();
    // Section by section first, for readable failures.
    EXPECT_EQ(s.tectonic_plates, expected.tectonic_plates);
    EXPECT_EQ(s.land_value, expected.land_value);
    EXPECT_EQ(s.elevation, expected.elevation);
    EXPECT_EQ(s.rainfall, expected.rainfall);
    EXPECT_EQ(s.hydrology, expected.hydrology);
    EXPECT_EQ(s.temperature, expected.temperature);
    EXPECT_EQ(s.regions, expected.regions);
    EXPECT_EQ(s.biome, expected.biome);
    EXPECT_EQ(s.resources, expected.resources);
    EXPECT_EQ(s, expected);

    EXPECT_EQ(s.hydrology.river_thinning_radius, 8u);  // the document's value, not the reader's 2
    // Ties the document to the defaults built in code: the biome values exist in both and must
    // change together.
    EXPECT_EQ(s.biome, default_biome_settings());
    EXPECT_EQ(s.biome.defs, default_biome_defs());
    EXPECT_EQ(default_biome_defs(), fixtures::expected_biome_defs());
    EXPECT_EQ(s.resources, load_default_resource_settings());
    EXPECT_EQ(load_default_resource_settings(), fixtures::expected_resource_settings());
}

TEST(DefaultSettings, CallsShareNothing) {
    WorldSettings a = load_default_world_settings();
    const WorldSettings b = load_default_world_settings();
    ASSERT_EQ(a, b);
    // The edits reach into nested vectors and strings, where shared storage would show up in `b`
    // or in the next load.
    a.biome.defs[0].id = "changed";
    a.biome.defs.pop_back();
    a.resources.resources[0].placement.push_back("x");
    a.seed = 9;
    EXPECT_EQ(b, fixtures::expected_world_settings());
    EXPECT_EQ(load_default_world_settings(), b);

    ResourceSettings r = load_default_resource_settings();
    r.placement_profiles.clear();
    EXPECT_EQ(load_default_resource_settings(), fixtures::expected_resource_settings());
}

TEST(DefaultSettings, SameOnEveryThreadCount) {
    // Written out once before the thread runs, so each run is compared both as values and as text.
    const std::string reference = *default_settings_document(load_default_world_settings());
    for (int threads : {1, 2, 8}) {
        platform::with_threads(threads, [&] {
            const WorldSettings s = load_default_world_settings();
            EXPECT_EQ(s, fixtures::expected_world_settings()) << threads;
            EXPECT_EQ(*default_settings_document(s), reference) << threads;
        });
    }
}

TEST(DefaultSettings, DocumentsAreWhatTheWriterProduces) {
    const auto settings_read = read_source_file("data/corvale/default_settings.json");
    const auto resources_read = read_source_file("data/corvale/resources.json");
    ASSERT_TRUE(settings_read && resources_read) << "run from the source folder or set TARNHOLLOW_SOURCE_DIR";
    const std::string& settings_file = *settings_read;
    const std::string& resources_file = *resources_read;
    // Compiled in unchanged.
    EXPECT_EQ(builtin_default_settings_text(), settings_file);
    EXPECT_EQ(builtin_resources_text(), resources_file);

    auto settings_doc = default_settings_document(load_default_world_settings());
    auto resources_doc = resources_document(load_default_resource_settings());
    ASSERT_TRUE(settings_doc && resources_doc);
    // The files hold the writer's text plus one final newline.
    EXPECT_EQ(*settings_doc + "\n", settings_file);
    EXPECT_EQ(*resources_doc + "\n", resources_file);
}

TEST(DefaultSettingsDeathTest, BrokenBuiltInDocumentsStopTheProgram) {
    // The threadsafe style starts the test binary anew for the dying child rather than just
    // forking, so the child does not depend on threads that a fork would leave behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string no_seed(builtin_default_settings_text());
    // Cuts the 10 characters of the `seed` entry; the missing field is noticed at the closing
    // brace, hence column 1. The search text must match the document's spelling, or find gives
    // npos and replace throws.
    no_seed.replace(no_seed.find("\"seed\": 0,"), 10, "");
    EXPECT_DEATH(world_settings_from_builtin_text(no_seed),
                 "default_settings.json must contain valid world settings: failed to parse "
                 "data/corvale/default_settings.json: missing field `seed` at line [0-9]+ column 1");
    // An array is accepted as a form of the struct, with one element per field, so an empty one
    // fails on its length and not on its type.
    EXPECT_DEATH(world_settings_from_builtin_text("[]"),
                 "default_settings.json must contain valid world settings: failed to parse "
                 "data/corvale/default_settings.json: invalid length 0, expected struct WorldSettings with 16 "
                 "elements at line 1 column 2");
    EXPECT_DEATH(resource_settings_from_builtin_text("{}"),
                 "resources.json must contain valid resource settings: failed to parse data/corvale/resources.json: "
                 "missing field `placement_profiles` at line 1 column 2");
    // The document ends with a newline, so the extra brace stands at column 1 of a new line.
    EXPECT_DEATH(resource_settings_from_builtin_text(std::string(builtin_resources_text()) + "}"),
                 "resources.json must contain valid resource settings: failed to parse data/corvale/resources.json: "
                 "trailing characters at line [0-9]+ column 1");
}

TEST(DefaultSettingsDeathTest, OutOfRangeBuiltInValuesStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string settings(builtin_default_settings_text());
    // The 23 characters replaced are the key, colon, space and 3. The result is still readable
    // JSON, so parsing passes and the range check stops the program; the message has the path but
    // no "failed to parse".
    settings.replace(settings.find("\"erosion_iterations\": 3"), 23, "\"erosion_iterations\": 1000000");
    EXPECT_DEATH(world_settings_from_builtin_text(settings),
                 "default_settings.json must contain valid world settings: data/corvale/default_settings.json: "
                 "`hydrology.erosion_iterations` is 1000000, outside its range 0 to 30");
    std::string resources(builtin_resources_text());
    // Here 29 characters cover the entry up to `55.0`; 0.5 reads well but lies below the lower
    // limit of 1.
    resources.replace(resources.find("\"tectonic_margin_width\": 55.0"), 29, "\"tectonic_margin_width\": 0.5");
    EXPECT_DEATH(resource_settings_from_builtin_text(resources),
                 "resources.json must contain valid resource settings: data/corvale/resources.json: "
                 "`tectonic_margin_width` is 0.5, outside its range 1 to 300");
}

}  // namespace
