/*
 * Tests the range checks for world and resource settings by starting from the built-in defaults,
 * changing one or two fields and comparing the complete error text. A table pairs each edit with
 * the message it must cause, and each case works on its own copy of the defaults, so edits do not
 * add up. The last test changes the JSON text instead of the struct, to show that a number too
 * large for 32 bits gets through the parser and is then refused by the range check.
 */
#include "corvale/src/settings/setting_ranges.hpp"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/settings_json.hpp"

namespace {

using namespace corvale;

// The label that errors start with: the expected text is this path, a colon and a space, then the
// message of the case.
constexpr const char* kDoc = "data/corvale/default_settings.json";

// A range narrowed past a built-in value fails here. The other tests depend on this, since a
// default that is already out of range could be reported in place of the field they edit.
TEST(SettingRanges, BuiltInDocumentsKeepToThem) {
    EXPECT_TRUE(check_world_setting_ranges(load_default_world_settings(), kDoc));
    EXPECT_TRUE(check_resource_setting_ranges(load_default_resource_settings(), "resources.json"));
}

// Covers three outcomes: a value outside its own range, a lower bound above its upper bound, and
// values on or inside the limits, which pass.
TEST(SettingRanges, RefuseAValueThePanelCannotMake) {
    // Infinity is what a number too large for its type becomes when it is read from text, so these
    // cases match such a document.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(WorldSettings&)> edit;
        std::string message;  // empty: accepted
    } cases[] = {
        {"erosion passes by the million", [](WorldSettings& s) { s.hydrology.erosion_iterations = 1000000; },
         "`hydrology.erosion_iterations` is 1000000, outside its range 0 to 30"},
        {"the most erosion passes", [](WorldSettings& s) { s.hydrology.erosion_iterations = 30; }, ""},
        {"a million droplets per cell", [](WorldSettings& s) { s.hydrology.droplet.droplets_per_cell = 1e6f; },
         "`hydrology.droplet.droplets_per_cell` is 1000000, outside its range 0 to 8"},
        {"plate seeds 0 apart", [](WorldSettings& s) { s.tectonic_plates.minimal_distance_between_plate_seeds = 0; },
         "`tectonic_plates.minimal_distance_between_plate_seeds` is 0, outside its range 1 to 4294967295"},
        {"region seeds 0 apart", [](WorldSettings& s) { s.regions.minimal_distance_between_region_seeds = 0; },
         "`regions.minimal_distance_between_region_seeds` is 0, outside its range 1 to 4294967295"},
        {"a mountain height beyond f32", [&](WorldSettings& s) { s.elevation.mountain_height = -inf; },
         "`elevation.mountain_height` is a number beyond the 32-bit float range (±3.4028235e38), outside its range "
         "0 to 10"},
        {"a fraction below its range", [](WorldSettings& s) { s.elevation.falloff_radius = 0.0005f; },
         "`elevation.falloff_radius` is 0.0005, outside its range 0.001 to 0.5"},
        {"no plates asked for", [](WorldSettings& s) { s.tectonic_plates.num_plates = 0; },
         "`tectonic_plates.num_plates` is 0, outside its range 1 to 18446744073709551615"},
        {"every plate there can be", [](WorldSettings& s) { s.tectonic_plates.num_plates = ~std::uint64_t{0}; }, ""},
        {"a zoom beyond f64", [](WorldSettings& s) { s.zoom = std::numeric_limits<double>::infinity(); },
         "`zoom` is a number beyond the 64-bit float range (±1.7976931348623157e308), outside its range 0.05 to 8"},
        {"a generation limit of 0", [](WorldSettings& s) { s.max_generation_dimension = 0; },
         "`max_generation_dimension` is 0, outside its range 1 to 16384"},
        {"a curve point off the plot", [](WorldSettings& s) { s.elevation.curve_p2[1] = 1.5f; },
         "`elevation.curve_p2[1]` is 1.5, outside its range 0 to 1"},
        {"crossed inland spans",
         [](WorldSettings& s) {
             // Neither 0.2 nor 0.1 draws a range message of its own, so the fault reported is the
             // order of the pair.
             s.land_value.inland_sea_max_span = 0.2;
             s.land_value.inland_lake_max_span = 0.1;
         },
         "`land_value.inland_sea_max_span` (0.2) is above `land_value.inland_lake_max_span` (0.1)"},
        {"equal climate ends", [](WorldSettings& s) { s.temperature.climate_maximum = s.temperature.climate_minimum; },
         ""},
        {"a crossed mountain band",
         [](WorldSettings& s) {
             // Neither number is exact in 32 bits, yet the message must show 0.3 and 0.2, not
             // their widened digits.
             s.elevation.mountain_coast_start = 0.3f;
             s.elevation.mountain_coast_full = 0.2f;
         },
         "`elevation.mountain_coast_start` (0.3) is above `elevation.mountain_coast_full` (0.2)"},
        {"a biome bound off its slider", [](WorldSettings& s) { s.biome.defs[0].when.elevation_max = -0.5f; },
         "`biome.defs[deep_ocean].when.elevation_max` is -0.5, outside its range -0.2 to 1.2"},
        {"a crossed biome band",
         [](WorldSettings& s) {
             // Only the lower bound is edited; the crossing comes from the default upper bound.
             // The index and the id in the message tie this case to the order of the default
             // definitions.
             s.biome.defs[9].when.humidity_min = 0.5f;  // cold_desert: humidity_max 0.3
         },
         "`biome.defs[cold_desert].when.humidity_min` (0.5) is above `biome.defs[cold_desert].when.humidity_max` "
         "(0.3)"},
        {"the first fault in document order",
         [](WorldSettings& s) {
             // The regions fault is set first, yet the tectonic_plates one must be reported.
             // Sorted keys would put regions first as well, so the order meant here is neither
             // that of the edits nor the alphabet.
             s.regions.water_cost_multiplier = 0.5f;
             s.tectonic_plates.boundary_warp_octaves = 9;
         },
         "`tectonic_plates.boundary_warp_octaves` is 9, outside its range 1 to 8"},
        {"a setting without an editor is the stage's",
         [](WorldSettings& s) { s.hydrology.river_thinning_radius = 1u << 30; }, ""},
    };
    for (const auto& c : cases) {
        WorldSettings s = load_default_world_settings();
        c.edit(s);
        const platform::Status st = check_world_setting_ranges(s, kDoc);
        if (c.message.empty()) {
            // The streamed text is evaluated only if the expectation fails, so error() is not
            // called on a success.
            EXPECT_TRUE(st) << c.name << ": " << st.error().full();
        } else {
            // An assertion, not an expectation, because the next line reads the error and there is
            // none if the value was accepted.
            ASSERT_FALSE(st) << c.name;
            EXPECT_EQ(st.error().full(), std::string(kDoc) + ": " + c.message) << c.name;
        }
    }
}

// Paths start at the top of the resource document and name list entries by id, while the edits use
// indexes. Index 5 must therefore stay iron, 0 fish and 10 gold in the defaults.
TEST(SettingRanges, ResourceDocumentsToo) {
    const struct {
        std::function<void(ResourceSettings&)> edit;
        std::string message;
    } cases[] = {
        {[](ResourceSettings& s) { s.tectonic_margin_width = 0.0f; },
         "`tectonic_margin_width` is 0, outside its range 1 to 300"},
        {[](ResourceSettings& s) { s.resources[5].frequency = 2.0f; },
         "`resources[iron].frequency` is 2, outside its range 0 to 1"},
        {[](ResourceSettings& s) { s.resources[0].richness = 6.0f; },
         "`resources[fish].richness` is 6, outside its range 0 to 5"},
        {[](ResourceSettings& s) { s.resources[10].noise.scale = 0.5; },
         "`resources[gold].noise.scale` is 0.5, outside its range 1 to 500"},
    };
    for (const auto& c : cases) {
        ResourceSettings s = load_default_resource_settings();
        c.edit(s);
        const platform::Status st = check_resource_setting_ranges(s, "/src/data/corvale/resources.json");
        ASSERT_FALSE(st) << c.message;
        EXPECT_EQ(st.error().full(), "/src/data/corvale/resources.json: " + c.message);
    }
}

TEST(SettingRanges, AValueWrittenBeyondF32ReadsAsOneThatIsNamed) {
    // The document keeps the text's reading: -1e308 is an f32 of -inf.
    std::string text(builtin_default_settings_text());
    // The value starts right after this key and ends at the next comma. That needs the exact
    // spacing of the built-in text and another member after this one.
    const std::string key = "\"mountain_height\": ";
    const std::size_t at = text.find(key) + key.size();
    text.replace(at, text.find(',', at) - at, "-1e308");
    auto settings = parse_world_settings(text, kDoc);
    // The parser must accept the number; refusing it is left to the range check.
    ASSERT_TRUE(settings);
    const platform::Status st = check_world_setting_ranges(*settings, kDoc);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().full().find("`elevation.mountain_height` is a number beyond the 32-bit float range"),
              std::string::npos);
    // The document says -1e308, so a message that spoke of "inf" would show a value its writer
    // never typed.
    EXPECT_EQ(st.error().full().find("inf"), std::string::npos);
}

}  // namespace
