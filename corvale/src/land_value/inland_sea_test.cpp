#include "corvale/src/land_value/inland_sea.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvale {
namespace {

// '#' land (1.0), '.' water (0.2), 'o' water just below the level (0.4);
// threshold 0.5.
struct Map {
    std::vector<float> values;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

Map parse(const std::vector<std::string>& rows) {
    Map m;
    m.height = static_cast<std::uint32_t>(rows.size());
    m.width = static_cast<std::uint32_t>(rows[0].size());
    for (const std::string& r : rows) {
        for (char c : r) m.values.push_back(c == '#' ? 1.0f : (c == 'o' ? 0.4f : 0.2f));
    }
    return m;
}

TEST(InlandSea, OnePondBecomesLandMirroredAboutTheLevel) {
    Map m = parse({"#####", "##o##", "#####"});
    const auto lakes = fill_inland_seas(m.values, m.width, m.height, 0.5f, 1.0, 0.0);
    EXPECT_TRUE(lakes.empty());
    EXPECT_EQ(m.values[7], (0.5f + 0.5f) - 0.4f);
    EXPECT_GE(m.values[7], 0.5f);
}

TEST(InlandSea, BodiesAreJudgedBySize) {
    const std::vector<std::string> rows = {
        "#######.",
        "#..###.#",  // a 2-cell body, and water touching the border only diagonally
        "#######.",
        "#...####",  // a 3-cell body
        "########",
        "........",  // open water along the border
    };
    struct Case {
        const char* name;
        double sea_limit;
        double lake_limit;
        std::vector<std::uint32_t> filled;
        std::vector<std::uint32_t> lakes;
    };
    const std::uint32_t w = 8;
    const std::vector<Case> cases = {
        {"both limits off", 0.0, 0.0, {}, {}},
        {"negative limits count as off", -4.0, -1.0, {}, {}},
        {"seas up to 2 cells", 2.0, 0.0, {1 * w + 1, 1 * w + 2, 1 * w + 6}, {}},
        {"seas up to 1, lakes up to 3", 1.0, 3.0, {1 * w + 1, 1 * w + 2, 1 * w + 6, 3 * w + 1, 3 * w + 2, 3 * w + 3},
         {1 * w + 1, 1 * w + 2, 3 * w + 1, 3 * w + 2, 3 * w + 3}},
        {"everything enclosed fits", 100.0, 200.0,
         {1 * w + 1, 1 * w + 2, 1 * w + 6, 3 * w + 1, 3 * w + 2, 3 * w + 3}, {}},
        {"lake limit alone", 0.0, 2.5, {1 * w + 1, 1 * w + 2, 1 * w + 6}, {1 * w + 1, 1 * w + 2, 1 * w + 6}},
    };
    for (const Case& c : cases) {
        Map m = parse(rows);
        const std::vector<float> before = m.values;
        const auto lakes = fill_inland_seas(m.values, m.width, m.height, 0.5f, c.sea_limit, c.lake_limit);
        EXPECT_EQ(lakes, c.lakes) << c.name;
        for (std::uint32_t i = 0; i < m.values.size(); ++i) {
            const bool filled = std::find(c.filled.begin(), c.filled.end(), i) != c.filled.end();
            EXPECT_EQ(m.values[i], filled ? 1.0f - before[i] : before[i]) << c.name << " cell " << i;
        }
    }
}

TEST(InlandSea, LakeCellsFollowTheLastInFirstOutFlood) {
    // A 2 x 2 body a b / c d starting at a: a is popped, pushes b then c;
    // c is popped next and pushes d; then d, then b.
    Map m = parse({"####", "#..#", "#..#", "####"});
    const auto lakes = fill_inland_seas(m.values, m.width, m.height, 0.5f, 0.0, 10.0);
    EXPECT_EQ(lakes, (std::vector<std::uint32_t>{5, 9, 10, 6}));
}

TEST(InlandSea, WaterIsStrictlyBelowTheLevel) {
    Map m = parse({"###", "#.#", "###"});
    m.values[4] = 0.5f;  // exactly at the level: land, left alone
    fill_inland_seas(m.values, 3, 3, 0.5f, 10.0, 0.0);
    EXPECT_EQ(m.values[4], 0.5f);
}

TEST(InlandSea, DegenerateGrids) {
    std::vector<float> empty;
    EXPECT_TRUE(fill_inland_seas(empty, 0, 5, 0.5f, 10.0, 10.0).empty());
    // A single row or column is all border: nothing is enclosed.
    std::vector<float> row = {0.2f, 1.0f, 0.2f, 1.0f};
    const auto row_before = row;
    fill_inland_seas(row, 4, 1, 0.5f, 10.0, 10.0);
    EXPECT_EQ(row, row_before);
    std::vector<float> column = {1.0f, 0.2f, 1.0f};
    const auto column_before = column;
    fill_inland_seas(column, 1, 3, 0.5f, 10.0, 10.0);
    EXPECT_EQ(column, column_before);
}

}  // namespace
}  // namespace corvale
