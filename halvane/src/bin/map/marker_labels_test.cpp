/*
 * Runs a table of settlement lists through marker_labels and compares each whole result, order
 * included.
 */
#include "halvane/src/bin/map/marker_labels.hpp"

#include <gtest/gtest.h>

namespace halvane::viewer {
namespace {

// Sets only the three fields that the labels depend on; a population of 0 gives a dead town.
SettlementView view(const char* name, std::uint16_t id, std::uint64_t population) {
    SettlementView v;
    v.name = name;
    v.id = SettlementId(id);
    v.summary.population = population;
    return v;
}

TEST(MarkerLabels, TownsThatWouldReadAlikeCarryTheirId) {
    struct Case {
        const char* what;
        std::vector<SettlementView> views;
        std::vector<std::string> labels;
    };
    // The ids differ from the positions in some rows, so a label built from the index would fail.
    const std::vector<Case> cases = {
        {"one town", {view("Orrin", 0, 10)}, {"Orrin"}},
        {"two civilisations", {view("Orrin", 0, 10), view("Vask", 1, 10)}, {"Orrin", "Vask"}},
        {"two towns of one civilisation",
         {view("Orrin", 0, 10), view("Vask", 1, 10), view("Orrin", 7, 4)},
         {"Orrin — #0", "Vask", "Orrin — #7"}},
        {"a dead one among them", {view("Orrin", 2, 0), view("Orrin", 3, 9)}, {"Orrin [DEAD] — #2", "Orrin — #3"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        ViewSnapshot s;
        s.settlements = c.views;
        // A mismatch prints the case's description and the loop goes on with the rest.
        EXPECT_EQ(marker_labels(s), c.labels) << c.what;
    }
}

}  // namespace
}  // namespace halvane::viewer
