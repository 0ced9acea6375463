/*
 * Checks how settings documents are read: which keys may be missing and what replaces them, how
 * numbers, nulls and unknown keys are treated, and the exact wording and position of errors. Most
 * whole-document tests start from the built-in settings text, change one thing, read it back and
 * compare with a fixture struct. Smaller records are read directly from short literals. Expected
 * messages contain field counts, field order and columns, so a change to a schema table usually
 * needs a matching change here.
 */
#include "corvale/src/settings/settings_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/expected_defaults_test.hpp"

namespace {

using namespace corvale;
using nlohmann::ordered_json;
namespace json = platform::json;

// The built-in document as a tree, for edits.
ordered_json builtin_tree() { return ordered_json::parse(builtin_default_settings_text()); }

// Runs an edit on the built-in document and reads the result.
template <class Edit>
platform::Result<WorldSettings> read_edited(Edit edit) {
    // The edit works on a parsed tree and the result is written out again, so the text differs in
    // layout from the built-in document. Tests that check error positions therefore edit the raw
    // text instead of using this helper.
    ordered_json doc = builtin_tree();
    edit(doc);
    return world_settings_from_json(doc.dump(2));
}

// The position suffix of the end of `needle` in `text`.
std::string position_after(const std::string& text, const std::string& needle) {
    // The first occurrence counts, so a needle must be long enough not to match earlier in the
    // text.
    const auto at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    const std::size_t end = at + needle.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

// Removes defaulted keys at several depths and checks the replacement, from a whole section down
// to a single number.
TEST(WorldSettingsJson, MissingSectionsWithDefaults) {
    const WorldSettings builtin = fixtures::expected_world_settings();

    // Comparing the complete struct as well shows that dropping the section leaves the rest of the
    // settings untouched and that the default equals what the built-in document spells out.
    auto no_biome = read_edited([](ordered_json& d) { d.erase("biome"); });
    ASSERT_TRUE(no_biome) << no_biome.error().full();
    EXPECT_EQ(no_biome->biome, default_biome_settings());
    EXPECT_EQ(no_biome->biome.defs.size(), 18u);
    EXPECT_EQ(*no_biome, builtin);

    auto no_thinning = read_edited([](ordered_json& d) { d["hydrology"].erase("river_thinning_radius"); });
    ASSERT_TRUE(no_thinning);
    EXPECT_EQ(no_thinning->hydrology.river_thinning_radius, 2u);

    // The whole section is gone here, so the values come from the struct's initializers; the next
    // case keeps the section and so exercises the default in the droplet table. Both must arrive
    // at 1024.
    auto no_droplet = read_edited([](ordered_json& d) { d["hydrology"].erase("droplet"); });
    ASSERT_TRUE(no_droplet);
    EXPECT_EQ(no_droplet->hydrology.droplet, builtin.hydrology.droplet);
    EXPECT_EQ(no_droplet->hydrology.droplet.surface_memory_budget_mb, 1024u);

    // max_lifetime is changed as well, to prove that the section was really read and not swapped
    // for the default one because a key was missing.
    auto no_budget = read_edited([](ordered_json& d) {
        d["hydrology"]["droplet"].erase("surface_memory_budget_mb");
        d["hydrology"]["droplet"]["max_lifetime"] = 50;
    });
    ASSERT_TRUE(no_budget);
    EXPECT_EQ(no_budget->hydrology.droplet.surface_memory_budget_mb, 1024u);
    EXPECT_EQ(no_budget->hydrology.droplet.max_lifetime, 50u);

    // Together with the next case this separates a missing list, which gets the default
    // definitions, from an empty list, which stays empty.
    auto no_defs = read_edited([](ordered_json& d) { d["biome"].erase("defs"); });
    ASSERT_TRUE(no_defs);
    EXPECT_EQ(no_defs->biome.defs, default_biome_defs());

    auto empty_defs = read_edited([](ordered_json& d) { d["biome"]["defs"] = ordered_json::array(); });
    ASSERT_TRUE(empty_defs);
    EXPECT_TRUE(empty_defs->biome.defs.empty());

    // A resources section in the document replaces the built-in one.
    auto own_resources = read_edited([](ordered_json& d) {
        d["resources"] = {{"placement_profiles", ordered_json::array()}, {"resources", ordered_json::array()}};
    });
    ASSERT_TRUE(own_resources);
    // The 55 comes from the row default, since the section above does not give
    // tectonic_margin_width. The empty lists show that built-in resources are not merged in.
    EXPECT_EQ(own_resources->resources, (ResourceSettings{55.0f, {}, {}}));
}

// Reads single sections that hold just their required keys and compares them with the fixture,
// which pins the schema defaults to the values of the built-in settings.
TEST(WorldSettingsJson, SectionsWithOnlyTheirRequiredKeys) {
    auto h = json::from_json<HydrologySettings>(R"({
  "base_flow": 0.05, "lake_epsilon": 0.001, "min_lake_size": 6,
  "hydraulic_erosion_strength": 0.075, "hydraulic_erosion_area_exponent": 0.5,
  "hydraulic_erosion_slope_exponent": 1.0, "thermal_talus_angle": 0.5,
  "thermal_erosion_strength": 0.3, "erosion_iterations": 3, "elapsed_time_factor": 2.0
})");
    ASSERT_TRUE(h) << h.error().full();
    // The radius is set by hand so that this check rests on the schema default of 2, whatever the
    // fixture holds for that field.
    HydrologySettings expected = fixtures::expected_world_settings().hydrology;
    expected.river_thinning_radius = 2;
    EXPECT_EQ(*h, expected);

    auto t = json::from_json<TectonicPlatesSettings>(
        R"({"minimal_distance_between_plate_seeds": 46, "land_gen_poisson_samples_per_seed": 30,
            "num_plates": 70, "use_seed_count_for_plates": false})");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, fixtures::expected_world_settings().tectonic_plates);

    auto temp = json::from_json<TemperatureSettings>(R"({"elevation_strength": 0.3})");
    ASSERT_TRUE(temp);
    EXPECT_EQ(*temp, fixtures::expected_world_settings().temperature);

    // An empty object goes through the row defaults, a missing section through
    // default_biome_settings(); this keeps the two in step.
    auto biome = json::from_json<BiomeSettings>("{}");
    ASSERT_TRUE(biome);
    EXPECT_EQ(*biome, default_biome_settings());

    // One key is given and the other four must come from the row defaults, not be zeroed.
    auto mosaic = json::from_json<SoilMosaicSettings>(R"({"octaves": 5})");
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(*mosaic, (SoilMosaicSettings{20.0, 5, 2.0, 0.5, 0.07f}));
}

// Checks the defaults of a minimal biome definition, then how rule conditions tell null, false and
// absent apart.
TEST(WorldSettingsJson, BiomeDefinitionsAndRules) {
    auto def = json::from_json<BiomeDef>(R"({"id": "x", "color": [1, 2, 3]})");
    ASSERT_TRUE(def) << def.error().full();
    EXPECT_EQ(def->id, "x");
    EXPECT_EQ(def->color, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_FALSE(def->water);
    EXPECT_FALSE(def->sea);
    EXPECT_TRUE(def->spawnable);
    EXPECT_EQ(def->when, BiomeRule{});

    struct Case {
        const char* text;
        std::optional<bool> land;
        std::optional<float> elevation_max;
    };
    // An explicit null gives the same empty optional as a missing key, whereas false is a real
    // value. The last row also shows that an unknown key beside a null condition does no harm.
    const Case cases[] = {
        {R"({"land": null})", std::nullopt, std::nullopt},
        {R"({"land": false})", false, std::nullopt},
        {R"({"land": true, "elevation_max": -0.08})", true, -0.08f},
        {R"({"elevation_max": null, "comment": "ignored"})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto rule = json::from_json<BiomeRule>(c.text);
        ASSERT_TRUE(rule) << c.text;
        EXPECT_EQ(rule->land, c.land) << c.text;
        EXPECT_EQ(rule->elevation_max, c.elevation_max) << c.text;
        // None of the texts mentions lake, so it must stay empty in each case.
        EXPECT_FALSE(rule->lake.has_value());
    }
}

TEST(WorldSettingsJson, NumbersAndKeys) {
    // The long literal is the float nearest to 0.15 written out as a double. Both spellings have
    // to land on the same float, so exact equality is intended here.
    auto a = json::from_json<TemperatureSettings>(R"({"elevation_strength": 0.15000000596046448})");
    auto b = json::from_json<TemperatureSettings>(R"({"elevation_strength": 0.15})");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->elevation_strength, b->elevation_strength);
    EXPECT_EQ(a->elevation_strength, 0.15f);

    // An integer literal is accepted for a floating-point field.
    auto zoom = read_edited([](ordered_json& d) { d["zoom"] = 1; });
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->zoom, 1.0);

    // This is the largest unsigned 64-bit value, 2^64 - 1. Routing the number through a double
    // would round it, so equality shows that it is read as an integer.
    auto big_seed = read_edited([](ordered_json& d) { d["seed"] = 18446744073709551615ull; });
    ASSERT_TRUE(big_seed);
    EXPECT_EQ(big_seed->seed, 18446744073709551615ull);

    // Unknown keys anywhere are dropped; a key differing only in case is
    // unknown, so the field keeps its default.
    auto extra = read_edited([](ordered_json& d) {
        d["comment"] = {{"nested", {1, 2, {{"x", nullptr}}}}};
        d["hydrology"]["River_thinning_radius"] = 99;
        d["hydrology"].erase("river_thinning_radius");
        d["biome"]["defs"][0]["note"] = "deep";
    });
    ASSERT_TRUE(extra);
    WorldSettings expected = fixtures::expected_world_settings();
    expected.hydrology.river_thinning_radius = 2;
    EXPECT_EQ(*extra, expected);
}

// Replaces one piece of the raw built-in text per case and compares the complete error, message
// and position together.
TEST(WorldSettingsJson, FieldFaultsInTheWholeDocument) {
    struct Case {
        const char* from;  // text of the built-in document to replace
        const char* to;
        const char* message;
        const char* after;  // the error's position is the end of this text
    };
    // The position depends on the kind of fault. A bad scalar is reported at its last character, a
    // duplicate at the end of the second key, a wrong sequence right after its opening bracket,
    // and a missing field at the brace that closes its object. The two large numbers are 2^64 and
    // 2^32, one past the range of their fields. The regions case renames the old section to "x" so
    // that the text stays well-formed JSON and only the type is wrong.
    const Case cases[] = {
        {"\"seed\": 0", "\"seed\": -1", "invalid value: integer `-1`, expected u64", "\"seed\": -1"},
        {"\"seed\": 0", "\"seed\": 1.5", "invalid type: floating point `1.5`, expected u64", "\"seed\": 1.5"},
        {"\"seed\": 0", "\"seed\": 18446744073709551616",
         "invalid value: integer `18446744073709551616`, expected u64", "\"seed\": 18446744073709551616"},
        {"\"world_width\": 16000", "\"world_width\": 4294967296",
         "invalid value: integer `4294967296`, expected u32", "\"world_width\": 4294967296"},
        {"\"seed\": 0", "\"seed\": 0, \"seed\": 0", "duplicate field `seed`", "\"seed\": 0, \"seed\""},
        {"\"seed\": 0", "\"seed\": null", "invalid type: null, expected u64", "\"seed\": null"},
        {"\"chunk_size\": 32", "\"chunk_size\": \"32\"", "invalid type: string \"32\", expected u32",
         "\"chunk_size\": \"32\""},
        {"\"normalize_land_rainfall\": true", "\"normalize_land_rainfall\": 1", "invalid type: integer `1`, expected a boolean",
         "\"normalize_land_rainfall\": 1"},
        {"\"edge_biome\": \"deep_ocean\"", "\"edge_biome\": null", "invalid type: null, expected a string",
         "\"edge_biome\": null"},
        {"\"zoom\": 1.0", "\"zoom\": [1.0]", "invalid type: sequence, expected f64", "\"zoom\": ["},
        {"\"inertia\": 0.4000000059604645,", "", "missing field `inertia`", "\"surface_memory_budget_mb\": 1024\n    }"},
        {"\"regions\": {", "\"regions\": 5, \"x\": {", "invalid type: integer `5`, expected struct RegionsSettings",
         "\"regions\": 5"},
    };
    const std::string builtin(builtin_default_settings_text());
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so edits do not add up. The assertion below stops
        // the test if the built-in text no longer contains the piece to replace, instead of
        // letting a case run unedited.
        std::string text = builtin;
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        auto s = world_settings_from_json(text);
        ASSERT_FALSE(s) << c.to;
        // The position is worked out on the edited text, because the replacement may shift what
        // follows it.
        EXPECT_EQ(s.error().root(), c.message + position_after(text, c.after)) << c.to;
    }
}

// Covers records written as arrays: short ones that defaults can complete, short ones that fail,
// and ones that are too long.
TEST(WorldSettingsJson, ArrayForms) {
    struct Case {
        // A plain function pointer with a common result type lets one table hold cases for
        // different record types.
        platform::Result<bool> (*read)(std::string_view);
        const char* text;
        const char* error;  // nullptr: reads
    };
    // Turns a record type into such a function. The unary plus converts the lambda, which captures
    // nothing, to a function pointer; the record itself is dropped, and just success or the error
    // is passed on.
    auto reader = []<class T>(json::Tag<T>) {
        return +[](std::string_view text) -> platform::Result<bool> {
            auto r = json::from_json<T>(text);
            if (!r) return platform::fail(r.error());
            return true;
        };
    };
    // The reported length is the index of the first required field without a value, not the number
    // of elements written. TemperatureSettings skips two defaults and reports 2 for an empty
    // array; HydrologySettings gets two values, fills three more and reports 5. These errors point
    // at the closing bracket, so "[46, 30]" gives column 8. An array that is too long is reported
    // at the first extra element, such as the tenth value at column 46. The element counts include
    // defaulted fields, so adding a row to a table changes them.
    const Case cases[] = {
        {reader(json::Tag<WorldSettings>{}), "[]", "invalid length 0, expected struct WorldSettings with 16 elements at line 1 column 2"},
        {reader(json::Tag<WorldSettings>{}), "[0, 16000, 16000]", "invalid length 3, expected struct WorldSettings with 16 elements at line 1 column 17"},
        {reader(json::Tag<TectonicPlatesSettings>{}), "[46, 30]", "invalid length 2, expected struct TectonicPlatesSettings with 9 elements at line 1 column 8"},
        {reader(json::Tag<TectonicPlatesSettings>{}), "[46, 30, 70, false]", nullptr},
        {reader(json::Tag<TectonicPlatesSettings>{}), "[46, 30, 70, false, 0.04, 0.15, 3, 2.0, 0.5]", nullptr},
        {reader(json::Tag<TectonicPlatesSettings>{}), "[46, 30, 70, false, 0.04, 0.15, 3, 2.0, 0.5, 1]", "trailing characters at line 1 column 46"},
        {reader(json::Tag<LandValueSettings>{}), "[]", "invalid length 0, expected struct LandValueSettings with 8 elements at line 1 column 2"},
        {reader(json::Tag<PerlinNoiseConfig>{}), "[1.9, 0.5]", "invalid length 2, expected struct PerlinNoiseConfig with 4 elements at line 1 column 10"},
        {reader(json::Tag<PerlinNoiseConfig>{}), "[1.9, 0.5, 10, 200]", nullptr},
        {reader(json::Tag<LandMask>{}), "[true]", "invalid length 1, expected struct LandMask with 8 elements at line 1 column 6"},
        {reader(json::Tag<ElevationSettings>{}), "[]", "invalid length 0, expected struct ElevationSettings with 15 elements at line 1 column 2"},
        {reader(json::Tag<RainfallSettings>{}), "[90, 0.15, 4]", "invalid length 6, expected struct RainfallSettings with 13 elements at line 1 column 13"},
        {reader(json::Tag<HydrologySettings>{}), "[0.05, 0.015]", "invalid length 5, expected struct HydrologySettings with 18 elements at line 1 column 13"},
        {reader(json::Tag<DropletErosionSettings>{}), "[]", "invalid length 0, expected struct DropletErosionSettings with 15 elements at line 1 column 2"},
        {reader(json::Tag<TemperatureSettings>{}), "[]", "invalid length 2, expected struct TemperatureSettings with 6 elements at line 1 column 2"},
        {reader(json::Tag<TemperatureSettings>{}), "[0.15, 0.9, 0.3]", nullptr},
        {reader(json::Tag<RegionsSettings>{}), "[40]", "invalid length 1, expected struct RegionsSettings with 11 elements at line 1 column 4"},
        {reader(json::Tag<BiomeDef>{}), "[\"x\"]", "invalid length 1, expected struct BiomeDef with 6 elements at line 1 column 5"},
        {reader(json::Tag<BiomeDef>{}), "[\"x\", [1, 2, 3]]", nullptr},
        {reader(json::Tag<BiomeSettings>{}), "[]", nullptr},
        {reader(json::Tag<SoilMosaicSettings>{}), "[]", nullptr},
        {reader(json::Tag<BiomeRule>{}), "[null, true]", nullptr},
        {reader(json::Tag<BiomeRule>{}), "[null, null, null, 0, 0, 0, 0, 0, 0, 0, 0]", "trailing characters at line 1 column 41"},
    };
    for (const auto& c : cases) {
        auto r = c.read(c.text);
        if (c.error) {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().root(), c.error) << c.text;
        } else {
            EXPECT_TRUE(r) << c.text << ": " << r.error().full();
        }
    }
    // The table above checks only that this text reads. Here the value is checked too: the second
    // element must reach lake, the second row of the table.
    auto rule = json::from_json<BiomeRule>("[null, true]");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->lake, std::optional<bool>(true));
}

// Covers what may follow the record and how the document label is added to a failure.
TEST(WorldSettingsJson, DocumentLevelRules) {
    const std::string builtin(builtin_default_settings_text());
    auto trailing = world_settings_from_json(builtin + "x");
    ASSERT_FALSE(trailing);
    // The whole text serves as the needle, so the expected position is that of the final x, the
    // very character that is out of place.
    EXPECT_EQ(trailing.error().root(), "trailing characters" + position_after(builtin + "x", builtin + "x"));
    EXPECT_TRUE(world_settings_from_json(builtin + " \t\r\n"));

    // The path is used only as text in the message. The label and the original fault are checked
    // separately, since the label must not overwrite the root error, whose column 2 is the closing
    // brace.
    auto named = parse_world_settings("{}", "/tmp/settings.json");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().outermost(), "failed to parse /tmp/settings.json");
    EXPECT_EQ(named.error().root(), "missing field `seed` at line 1 column 2");

    auto good = parse_world_settings(builtin, "x");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, fixtures::expected_world_settings());
}

// Checks the exact errors for faulty resource documents, then a document that uses the permitted
// shortcuts.
TEST(ResourceSettingsJson, ReadingRules) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Faults in nested records keep their position in the whole text: the profile without an id is
    // reported at its own closing brace, column 36. An empty array at the top fails with length 1
    // because the width before placement_profiles has a default. In the case with "noise": []] the
    // empty array itself is valid, as ResourceNoise has only defaults; the extra bracket after it
    // is the fault. Empty text is reported at column 0, before a first character exists.
    const Case failures[] = {
        {R"({"resources": []})", "missing field `placement_profiles` at line 1 column 17"},
        {"{}", "missing field `placement_profiles` at line 1 column 2"},
        {R"({"placement_profiles": [{"when": {}}], "resources": []})", "missing field `id` at line 1 column 36"},
        {R"({"placement_profiles": [{"id": "p", "when": {"geology": ["continental"]}}], "resources": []})",
         "unknown variant `continental`, expected one of `continental_interior`, `oceanic_crust`, `convergent_margin`, "
         "`divergent_rift`, `transform_fault` at line 1 column 70"},
        {R"({"placement_profiles": [], "resources": [{"id": "a", "name": "A", "color": [1, 2], "placement": [], "frequency": 1}]})",
         "invalid length 2, expected an array of length 3 at line 1 column 81"},
        {R"({"placement_profiles": [], "resources": [{"id": "a", "name": "A", "color": "red", "placement": [], "frequency": 1}]})",
         "invalid type: string \"red\", expected an array of length 3 at line 1 column 80"},
        {R"({"placement_profiles": [], "resources": [["a", "A", [1, 2, 3], ["p"]]]})",
         "invalid length 4, expected struct ResourceDef with 7 elements at line 1 column 69"},
        {R"({"placement_profiles": [], "resources": [5]})",
         "invalid type: integer `5`, expected struct ResourceDef at line 1 column 42"},
        {R"({"placement_profiles": [["p", {}, 1]], "resources": []})", "trailing characters at line 1 column 35"},
        {R"({"placement_profiles": [[]], "resources": []})",
         "invalid length 0, expected struct PlacementProfile with 2 elements at line 1 column 26"},
        {"[]", "invalid length 1, expected struct ResourceSettings with 3 elements at line 1 column 2"},
        {R"({"placement_profiles": [{"id": "p", "when": 1}], "resources": []})",
         "invalid type: integer `1`, expected struct ResourceRule at line 1 column 45"},
        {R"({"placement_profiles": [], "resources": [{"id": "a", "name": "A", "color": [1, 2, 3], "placement": [], "frequency": 1, "noise": {"octaves": -1}}]})",
         "invalid value: integer `-1`, expected u64 at line 1 column 142"},
        {R"({"placement_profiles": [], "resources": [{"id": "a", "name": "A", "color": [1, 2, 3], "placement": [], "frequency": 1, "noise": []]})",
         "expected `,` or `}` at line 1 column 131"},
        {R"({"placement_profiles": [], "resources": [{"id": "a", "name": "A", "color": [1, 2, 3], "placement": [], "frequency": 1, "noise": 2}]})",
         "invalid type: integer `2`, expected struct ResourceNoise at line 1 column 129"},
        {R"({"placement_profiles": [], "resources": []} {})", "trailing characters at line 1 column 45"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : failures) {
        auto r = resource_settings_from_json(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().root(), c.error) << c.text;
    }

    // The whitespace is a separate ordinary literal because escapes are not interpreted inside a
    // raw string.
    auto empty = resource_settings_from_json(R"({"placement_profiles": [], "resources": []})" "\n\t ");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (ResourceSettings{55.0f, {}, {}}));

    // Mixes the accepted forms in one document: unknown keys, an integer for a float field, null
    // conditions, repeated placement names and a resource written as an array.
    auto lenient = resource_settings_from_json(R"({
  "comment": "ignored",
  "tectonic_margin_width": 40,
  "placement_profiles": [
    {"id": "anywhere"},
    {"id": "dry", "when": {"land": null, "lake": false, "geology": ["transform_fault", {"oceanic_crust": null}],
                           "coast_distance_max": 2, "extra": [1]}}
  ],
  "resources": [
    {"id": "a", "name": "A", "color": [1, 2, 3], "placement": ["anywhere"], "frequency": 0.5},
    {"id": "b", "name": "B", "color": [4, 5, 6], "placement": ["dry", "dry"], "frequency": 1, "noise": {"octaves": 5}},
    ["c", "C", [7, 8, 9], ["anywhere"], 0.25]
  ]
})");
    ASSERT_TRUE(lenient) << lenient.error().full();
    EXPECT_EQ(lenient->tectonic_margin_width, 40.0f);
    ASSERT_EQ(lenient->placement_profiles.size(), 2u);
    EXPECT_EQ(lenient->placement_profiles[0].when, ResourceRule{});
    const ResourceRule& dry = lenient->placement_profiles[1].when;
    EXPECT_FALSE(dry.land.has_value());
    EXPECT_EQ(dry.lake, std::optional<bool>(false));
    // An enum value may be a bare string or an object with the name as its only key and null as
    // its value. Both forms appear in the input, and the list keeps their order.
    EXPECT_EQ(dry.geology, (std::vector<GeologyClass>{GeologyClass::TransformFault, GeologyClass::OceanicCrust}));
    EXPECT_EQ(dry.coast_distance_max, std::optional<float>(2.0f));
    ASSERT_EQ(lenient->resources.size(), 3u);
    EXPECT_EQ(lenient->resources[0].richness, 1.0f);
    EXPECT_EQ(lenient->resources[0].noise, (ResourceNoise{45.0, 3, 2.0, 0.5}));
    // Only octaves is given for this resource, so the remaining three numbers come from the noise
    // table, while the resource before it has no noise block at all and takes ResourceNoise{}.
    EXPECT_EQ(lenient->resources[1].noise, (ResourceNoise{45.0, 5, 2.0, 0.5}));
    EXPECT_EQ(lenient->resources[1].placement, (std::vector<std::string>{"dry", "dry"}));
    // Five elements cover the required fields, so richness and noise are filled in just as they
    // are for an object that omits them.
    EXPECT_EQ(lenient->resources[2],
              (ResourceDef{"c", "C", {7, 8, 9}, {"anywhere"}, 0.25f, 1.0f, ResourceNoise{45.0, 3, 2.0, 0.5}}));
}

TEST(ResourceSettingsJson, DeserializeLeavesTheRestToTheCaller) {
    // The text after the record would make the whole-text entry point fail. Here the read
    // succeeds, and the leftover is noticed only when finish() is called, which shows that the
    // check is up to the caller.
    json::Reader reader(R"({"placement_profiles": [], "resources": []} trailing)");
    auto r = deserialize_resource_settings(reader);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_FALSE(reader.finish());
}

}  // namespace
