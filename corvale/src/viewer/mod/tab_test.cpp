/*
 * Checks the tab table against a second copy written out here, so a changed id, stem, label or
 * number has to be changed in both places. The second test covers texts that come close to an id
 * but must not parse.
 */
#include "corvale/src/viewer/mod/tab.hpp"

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

struct TabRow {
    Tab tab;
    int number;
    const char* id;
    const char* stem;
    const char* label;
};

// Listed in tab order, since the loop compares row i with kAllTabs[i] and with the i-th value
// name.
constexpr TabRow kRows[] = {
    {Tab::TectonicPlates, 0, "tectonic-plates", "tectonic_plates", "Tectonic plates"},
    {Tab::LandValue, 1, "land-value", "land_value", "Land values"},
    {Tab::Elevation, 2, "elevation", "elevation", "Elevation"},
    {Tab::Rainfall, 3, "rainfall", "rainfall", "Rainfall"},
    {Tab::Hydrology, 4, "hydrology", "hydrology", "Hydrology"},
    {Tab::Temperature, 5, "temperature", "temperature", "Temperature"},
    {Tab::Regions, 6, "regions", "regions", "Regions"},
    {Tab::Biome, 7, "biome", "biome", "Biome"},
    {Tab::Resources, 8, "resources", "resources", "Resources"},
    {Tab::Upscale, 9, "upscale", "upscale", "Upscale"},
};

TEST(Tab, NamesNumbersAndOrder) {
    // The sizes are asserted first so that a missing tab ends the test before the loop indexes
    // past an array's end.
    ASSERT_EQ(kAllTabs.size(), std::size(kRows));
    const auto names = tab_value_names();
    ASSERT_EQ(names.size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const TabRow& r = kRows[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(kAllTabs[i], r.tab);
        EXPECT_EQ(static_cast<int>(r.tab), r.number);
        EXPECT_EQ(tab_id(r.tab), r.id);
        EXPECT_EQ(tab_file_stem(r.tab), r.stem);
        EXPECT_EQ(tab_label(r.tab), r.label);
        EXPECT_EQ(names[i], r.id);
        EXPECT_EQ(parse_tab_arg(r.id), r.tab);
    }
}

TEST(Tab, ParseIsExact) {
    // Each text differs from an id by case, a space, a list or the separator; "land_value" is a
    // file stem, while the id is "land-value".
    for (const char* text : {"Elevation", "elevation,rainfall", " elevation", "elevation ", "land_value", "", "ELEVATION"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_tab_arg(text).has_value());
    }
}

}  // namespace
}  // namespace corvale::viewer
