/*
 * Checks the key-to-tab rule as a table, one row per situation, without ImGui: the key state is
 * passed in directly and the result compared with the expected tab or none.
 */
#include "corvale/src/viewer/window/tab_stepping.hpp"

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

TEST(TabStepping, ArrowKeys) {
    struct Case {
        const char* name;
        Tab current;
        ArrowKeys keys;
        std::optional<Tab> next;
    };
    // The braces hold left presses, right presses and text focus in that order, so {0, 3, false}
    // is three right presses and still moves only from Elevation to Rainfall.
    const std::vector<Case> cases = {
        {"right steps forward", Tab::TectonicPlates, {0, 1, false}, Tab::LandValue},
        {"left steps back", Tab::Biome, {1, 0, false}, Tab::Regions},
        {"left on the first tab", Tab::TectonicPlates, {1, 0, false}, std::nullopt},
        {"right on the last tab", Tab::Upscale, {0, 1, false}, std::nullopt},
        {"both keys", Tab::Elevation, {1, 1, false}, std::nullopt},
        {"several presses are one step", Tab::Elevation, {0, 3, false}, Tab::Rainfall},
        {"a field being edited keeps the keys", Tab::Elevation, {0, 1, true}, std::nullopt},
        {"no key", Tab::Elevation, {0, 0, false}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(arrow_key_tab(c.current, c.keys), c.next) << c.name;
}

}  // namespace
}  // namespace corvale::viewer
