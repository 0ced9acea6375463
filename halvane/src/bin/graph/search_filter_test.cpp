#include "halvane/src/bin/graph/search_filter.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/graph/graph_fixture_test.hpp"

namespace halvane::viewer {
namespace {

TEST(LowerCaseUtf8, MapsEveryLetterNotOnlyAscii) {
    EXPECT_EQ(lower_case_utf8("MILL"), "mill");
    EXPECT_EQ(lower_case_utf8("\xc3\x84RZTEHAUS"), "\xc3\xa4rztehaus");           // ÄRZTEHAUS
    EXPECT_EQ(lower_case_utf8("\xd0\x9a\xd0\x97\xd0\x9d\xd0\x98\xd0\xa6\xd0\x90"),  // КУЗНИЦА-like capitals
              "\xd0\xba\xd0\xb7\xd0\xbd\xd0\xb8\xd1\x86\xd0\xb0");
    EXPECT_EQ(lower_case_utf8("\xce\xa3\xce\x99\xce\xa4\xce\x9f"), "\xcf\x83\xce\xb9\xcf\x84\xce\xbf");  // ΣΙΤΟ
    // Ill-formed bytes pass through, the rest is still mapped.
    EXPECT_EQ(lower_case_utf8("A\xff" "B"), "a\xff" "b");
}

TEST(BuildingSearch, MatchesNameOrIdAnywhereWhateverTheCase) {
    auto k = testing::kind("grain_farm", {}, std::nullopt);
    k.name = "M\xc3\xbchle am Bach";  // Mühle am Bach
    struct Case {
        const char* search;
        bool passes;
    };
    const Case cases[] = {
        {"", true},
        {"M\xc3\x9cHLE", true},     // MÜHLE: capitals outside ASCII
        {"am b", true},             // spaces are kept
        {"FARM", true},             // through the id
        {"muhle", false},           // no folding of accents
        {"  am", false},
    };
    for (const Case& c : cases) EXPECT_EQ(building_passes_search(k, c.search), c.passes) << c.search;
}

}  // namespace
}  // namespace halvane::viewer
