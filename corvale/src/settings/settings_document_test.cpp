/*
 * Fixes the exact text of both settings documents and how they read back. Key order is checked by
 * parsing the text with a library that keeps it, number spelling by searching for exact pieces,
 * and completeness by parsing the text again and comparing the structs. The remaining tests follow
 * numbers that are not finite: they are written as null, the result does not load, and the search
 * function must give the path of the first one.
 */
#include "corvale/src/settings/settings_document.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/expected_defaults_test.hpp"
#include "corvale/src/settings/settings_json.hpp"

namespace {

using namespace corvale;
using nlohmann::ordered_json;

// Works only with ordered_json. The library's default json type sorts its keys itself, so a check
// on it would pass whatever order the text had.
std::vector<std::string> keys_of(const ordered_json& o) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : o.items()) keys.push_back(key);
    return keys;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(SettingsDocument, KeyOrderOfBothDocuments) {
    const std::string settings = *default_settings_document(load_default_world_settings());
    const std::string resources = *resources_document(load_default_resource_settings());
    EXPECT_EQ(keys_of(ordered_json::parse(settings)),
              (std::vector<std::string>{"biome", "chunk_size", "elevation", "hydrology", "land_value",
                                        "max_generation_dimension", "rainfall", "regions", "seed", "tectonic_plates",
                                        "temperature", "water_level_threshold", "world_height", "world_width", "zoom"}));
    const ordered_json r = ordered_json::parse(resources);
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"tectonic_margin_width", "placement_profiles", "resources"}));
    EXPECT_EQ(keys_of(r["resources"][0]),
              (std::vector<std::string>{"id", "name", "color", "placement", "frequency", "richness", "noise"}));
    EXPECT_EQ(keys_of(r["resources"][0]["noise"]), (std::vector<std::string>{"scale", "octaves", "lacunarity", "persistence"}));
    // Shows the order of the resource rule's set calls, with the two lists between the flags and
    // the bounds. Bounds this profile does not set, such as temperature_max, have no key.
    EXPECT_EQ(keys_of(r["placement_profiles"][5]["when"]),
              (std::vector<std::string>{"land", "biomes", "geology", "elevation_max", "temperature_min", "humidity_min"}));
    // Every object of the settings document is sorted, nested ones included.
    const ordered_json s = ordered_json::parse(settings);
    EXPECT_EQ(keys_of(s["biome"]["defs"][7]), (std::vector<std::string>{"color", "id", "sea", "spawnable", "water", "when"}));
    EXPECT_EQ(keys_of(s["biome"]["defs"][7]["when"]),
              (std::vector<std::string>{"elevation_max", "humidity_min", "river"}));
    // These two together show that nested sections are sorted, since the builder sets droplet
    // last.
    EXPECT_EQ(keys_of(s["hydrology"]).front(), "base_flow");
    EXPECT_EQ(keys_of(s["hydrology"])[1], "droplet");
}

// Looks for pieces of the text together with their commas and line breaks, so that a longer number
// starting with the same digits does not match.
TEST(SettingsDocument, ValueForms) {
    WorldSettings ws = load_default_world_settings();
    ws.tectonic_plates.boundary_warp_strength = 1e-6;
    ResourceSettings rs = load_default_resource_settings();
    // The same size as the value above, but in 32 bits. The two forms differ in spelling: the
    // double is written 1e-6, the float 0.000001.
    rs.resources[0].frequency = 0.000001f;
    const std::string settings = *default_settings_document(ws);
    const std::string resources = *resources_document(rs);

    // The float nearest to 0.15, with the digits of its double. The resource document writes 0.08
    // as it stands, because its floats are not widened.
    EXPECT_TRUE(contains(settings, "\"ocean_moisture_gain\": 0.15000000596046448,"));
    EXPECT_TRUE(contains(settings, "\"beach_height\": 0.00009999999747378752,"));
    EXPECT_TRUE(contains(settings, "\"river_land_fraction\": 0.015,"));
    // Sorting puts zoom last, hence no comma before the closing brace. A whole floating-point
    // number keeps its ".0", while integers such as the seed have none.
    EXPECT_TRUE(contains(settings, "\"zoom\": 1.0\n}"));
    EXPECT_TRUE(contains(settings, "\"seed\": 0,"));
    EXPECT_TRUE(contains(settings, "\"boundary_warp_strength\": 1e-6,"));
    EXPECT_TRUE(contains(settings, "\"world_width\": 16000,"));
    EXPECT_TRUE(contains(resources, "\"frequency\": 0.08,"));
    EXPECT_TRUE(contains(resources, "\"frequency\": 0.000001,"));
    EXPECT_TRUE(contains(resources, "\"tectonic_margin_width\": 55.0,"));
    EXPECT_TRUE(contains(resources, "\"lacunarity\": 2.15,"));

    // A colour takes five lines; a rule without bounds is {}; deep_ocean's
    // rule lists elevation_max before land.
    EXPECT_TRUE(contains(settings, "\"color\": [\n          16,\n          40,\n          110\n        ],"));
    EXPECT_TRUE(contains(settings, "\"id\": \"savanna\",\n        \"sea\": false,\n        \"spawnable\": true,\n"
                                   "        \"water\": false,\n        \"when\": {}\n      }"));
    EXPECT_TRUE(contains(settings, "\"when\": {\n          \"elevation_max\": -0.07999999821186066,\n"
                                   "          \"land\": false\n        }"));
    // An unset bound must be missing from the text; if it were written as null it would show up
    // here.
    EXPECT_FALSE(contains(settings, "null"));
    EXPECT_FALSE(contains(settings, "resources"));

    EXPECT_EQ(settings.back(), '}');
    EXPECT_EQ(resources.back(), '}');
    EXPECT_EQ(settings.substr(0, 2), "{\n");
}

// Compares the complete text, so it fixes indentation and empty lists as well as the keys. Unset
// bounds disappear while "biomes" and "geology" stay as empty lists, unlike a biome rule, which
// shrinks to {}.
TEST(SettingsDocument, ResourceRuleWithoutBoundsKeepsItsLists) {
    ResourceSettings rs;
    rs.placement_profiles.push_back(PlacementProfile{"p", ResourceRule{}});
    EXPECT_EQ(*resources_document(rs),
              "{\n"
              "  \"tectonic_margin_width\": 55.0,\n"
              "  \"placement_profiles\": [\n"
              "    {\n"
              "      \"id\": \"p\",\n"
              "      \"when\": {\n"
              "        \"biomes\": [],\n"
              "        \"geology\": []\n"
              "      }\n"
              "    }\n"
              "  ],\n"
              "  \"resources\": []\n"
              "}");
}

// The values are picked to break a writer that rounds, drops or fails to escape something.
TEST(SettingsDocument, WrittenSettingsReadBackBitForBit) {
    WorldSettings ws = load_default_world_settings();
    // The largest 64-bit number; a trip through a double would round it up to a value that no
    // longer fits.
    ws.seed = 18446744073709551615ull;
    // This sum is 0.30000000000000004, so writing fewer than 17 digits would lose it.
    ws.zoom = 0.1 + 0.2;
    // The float directly above 0.5, about 0.00000006 away, which shows that the last bit survives.
    ws.water_level_threshold = std::nextafter(0.5f, 1.0f);
    ws.elevation.curve_p1 = {-0.0f, 1e-30f};
    ws.land_value.noise.scale = 1e300;
    ws.hydrology.droplet.min_capacity = 3e-8f;
    // Mixes a two-byte UTF-8 letter with quotes, a tab and a control character, the last three of
    // which JSON allows only in escaped form.
    ws.biome.defs[3].id = "l\xC3\xA4ke \"q\"\t\x01";
    ws.biome.defs[17].when.temperature_min = 0.1f;
    // An optional that holds false has to come back as false, not as unset.
    ws.biome.defs[17].when.lake = false;
    // The text carries no resources, so the comparison below holds only if both sides have the
    // built-in ones.
    ws.resources = load_default_resource_settings();
    auto text = default_settings_document(ws);
    ASSERT_TRUE(text);
    auto back = parse_world_settings(*text, "written");
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(*back, ws);
    // Needs its own check, because -0.0 and 0.0 compare equal and the line above would not notice
    // a lost sign.
    EXPECT_TRUE(std::signbit(back->elevation.curve_p1[0]));

    ResourceSettings rs = load_default_resource_settings();
    // One third has no exact decimal form, so this tests that the short 32-bit digits lead back to
    // the same float.
    rs.tectonic_margin_width = 1.0f / 3.0f;
    // Classes are saved by name, so this tests both directions of the name table and the order of
    // the list.
    rs.placement_profiles[0].when.geology = {GeologyClass::OceanicCrust, GeologyClass::TransformFault};
    rs.placement_profiles[0].when.land = false;
    rs.placement_profiles[0].when.coast_distance_max = 1e20f;
    rs.resources[1].noise.octaves = 18446744073709551615ull;
    rs.resources[2].color = {0, 255, 7};
    auto rtext = resources_document(rs);
    ASSERT_TRUE(rtext);
    auto rback = resource_settings_from_json(*rtext);
    ASSERT_TRUE(rback) << rback.error().full();
    EXPECT_EQ(*rback, rs);
}

// Saving succeeds and loading fails, which is why a separate search for such values exists.
TEST(SettingsDocument, NonFiniteValuesBecomeNullAndDoNotReload) {
    WorldSettings ws = load_default_world_settings();
    ws.water_level_threshold = std::numeric_limits<float>::quiet_NaN();
    ws.zoom = std::numeric_limits<double>::infinity();
    const std::string text = *default_settings_document(ws);
    EXPECT_TRUE(contains(text, "\"water_level_threshold\": null,"));
    EXPECT_TRUE(contains(text, "\"zoom\": null\n"));
    auto back = parse_world_settings(text, "saved.json");
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().outermost(), "failed to parse saved.json");
    // The error says f32, so it is about water_level_threshold: that key comes before zoom, which
    // is 64-bit, and parsing stops at the first fault. Only the start is compared, since the
    // position that follows depends on the length of the document.
    EXPECT_TRUE(back.error().root().starts_with("invalid type: null, expected f32 at line ")) << back.error().root();

    ResourceSettings rs = load_default_resource_settings();
    rs.resources[0].richness = -std::numeric_limits<float>::infinity();
    EXPECT_TRUE(contains(*resources_document(rs), "\"richness\": null,"));
}

TEST(SettingsDocument, FirstNonFiniteSettingIsNamedByItsKeyPath) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    WorldSettings ws = load_default_world_settings();
    // With finite defaults both searches must find nothing, which also shows that unset bounds are
    // not taken for nulls.
    EXPECT_EQ(first_non_finite_setting(ws), std::nullopt);
    EXPECT_EQ(first_non_finite_resource_setting(ws.resources), std::nullopt);

    struct Case {
        std::function<void(WorldSettings&)> edit;
        const char* path;
    };
    const std::vector<Case> cases{
        {[&](WorldSettings& s) { s.water_level_threshold = nan; }, "water_level_threshold"},
        {[&](WorldSettings& s) { s.zoom = -std::numeric_limits<double>::infinity(); }, "zoom"},
        {[&](WorldSettings& s) { s.elevation.curve_p2[1] = inf; }, "elevation.curve_p2[1]"},
        {[&](WorldSettings& s) { s.land_value.land_mask.radius = std::nan(""); }, "land_value.land_mask.radius"},
        {[&](WorldSettings& s) { s.biome.defs[2].when.elevation_max = nan; },
         nullptr},  // named below by the definition's id
        // Keys are sorted: biome comes before elevation.
        {[&](WorldSettings& s) {
             // Set first but not reported, since the search follows the sorted document and not
             // the order of the edits.
             s.elevation.ocean_depth = nan;
             s.biome.aridity_base = inf;
         },
         "biome.aridity_base"},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that a value from an earlier case cannot be found before the one under
        // test.
        WorldSettings s = ws;
        c.edit(s);
        // The id is read from the defaults when the test runs, so this case does not depend on
        // which biome stands at index 2.
        const std::string expected =
            c.path != nullptr ? c.path : "biome.defs[" + ws.biome.defs[2].id + "].when.elevation_max";
        EXPECT_EQ(first_non_finite_setting(s), expected);
    }

    ResourceSettings rs = ws.resources;
    rs.resources[1].noise.scale = std::nan("");
    // The path starts at the resource document's own top level, and the entry's id replaces index
    // 1.
    EXPECT_EQ(first_non_finite_resource_setting(rs), "resources[" + rs.resources[1].id + "].noise.scale");
    // Resets the noise scale, so that only the margin width is left to be found.
    rs = ws.resources;
    rs.tectonic_margin_width = inf;
    EXPECT_EQ(first_non_finite_resource_setting(rs), "tectonic_margin_width");
}

}  // namespace
