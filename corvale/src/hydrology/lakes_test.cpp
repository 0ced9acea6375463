#include "corvale/src/hydrology/lakes.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Rect {
    std::uint32_t x0, y0, x1, y1;  // inclusive
    float depth;
};

struct LakeCase {
    const char* name;
    std::uint32_t w, h;
    std::vector<Rect> water;  // painted in order onto a zero depth map
    std::uint32_t rim_cells;
    float epsilon;
    std::vector<std::uint32_t> inland;
    std::uint64_t expected_cells;  // lake_depth > 0 afterwards
};

std::vector<float> paint(const LakeCase& c) {
    std::vector<float> depth(c.w * c.h, 0.0f);
    for (const Rect& r : c.water)
        for (std::uint32_t y = r.y0; y <= r.y1; ++y)
            for (std::uint32_t x = r.x0; x <= r.x1; ++x) depth[y * c.w + x] = r.depth;
    return depth;
}

platform::Raster<float> run(const LakeCase& c, const std::vector<float>& depth) {
    // Surface 0.3 everywhere; the filled surface sits `depth` above it.
    std::vector<float> surface(c.w * c.h, 0.3f);
    std::vector<float> filled(c.w * c.h);
    for (std::size_t i = 0; i < filled.size(); ++i) filled[i] = surface[i] + depth[i];
    return corvale::classify_lakes(surface, filled, c.inland, c.w, c.h, c.epsilon, c.rim_cells, 9);
}

std::uint64_t lake_count(const platform::Raster<float>& d) {
    std::uint64_t n = 0;
    for (float v : d) n += v > 0.0f ? 1 : 0;
    return n;
}

TEST(ClassifyLakes, ShapesThatStayAndShapesThatGo) {
    const float deep = 0.01f;
    const LakeCase cases[] = {
        {"no depression", 12, 12, {}, 4, 0.001f, {}, 0},
        // Inner cells see 16 of 25 wet cells and seed; C / E = 4.
        {"4x4 basin", 12, 12, {{4, 4, 7, 7, deep}}, 4, 0.001f, {}, 16},
        // At most 9 of 25 window cells are wet: never seeds.
        {"3x3 basin", 12, 12, {{4, 4, 6, 6, deep}}, 4, 0.001f, {}, 0},
        {"one-cell trench", 20, 5, {{2, 2, 17, 2, deep}}, 4, 0.001f, {}, 0},
        // 16 + a 4-cell arm: C = 20, E = 8, C / E = 2.5.
        {"basin with long arm", 16, 12, {{4, 4, 7, 7, deep}, {8, 5, 11, 5, deep}}, 6, 0.001f, {}, 0},
        // Each middle cell sees exactly 15 of 25 (0.6 seeds) and C / E = 3 survives.
        {"three-wide band", 30, 13, {{2, 5, 27, 7, deep}}, 4, 0.001f, {}, 78},
        // Nothing reaches epsilon: no seed, no lake.
        {"epsilon above every depth", 12, 12, {{4, 4, 7, 7, deep}}, 4, 0.5f, {}, 0},
        // Inland lake cells keep their raw depth when the filters drop them,
        // as long as they form a group of at least min_lake_cells (9) cells.
        {"inland lake restored",
         12,
         12,
         {{4, 4, 6, 6, deep}},
         4,
         0.001f,
         {4 * 12 + 4, 4 * 12 + 5, 4 * 12 + 6, 5 * 12 + 4, 5 * 12 + 5, 5 * 12 + 6, 6 * 12 + 4, 6 * 12 + 5, 6 * 12 + 6},
         9},
        {"lone inland cell not restored", 12, 12, {{4, 4, 6, 6, deep}}, 4, 0.001f, {5 * 12 + 5, 5 * 12 + 5}, 0},
        {"eight inland cells not restored",
         12,
         12,
         {{4, 4, 6, 6, deep}},
         4,
         0.001f,
         {4 * 12 + 4, 4 * 12 + 5, 4 * 12 + 6, 5 * 12 + 4, 5 * 12 + 5, 5 * 12 + 6, 6 * 12 + 4, 6 * 12 + 5},
         0},
        // Pits down a gully touch only at corners: each is a group of one.
        {"diagonal chain of inland pits",
         12,
         12,
         {{2, 2, 2, 2, 1e-7f}, {3, 3, 3, 3, 1e-7f}, {4, 4, 4, 4, 1e-7f}, {5, 5, 5, 5, 1e-7f}, {6, 6, 6, 6, 1e-7f}},
         4,
         0.001f,
         {2 * 12 + 2, 3 * 12 + 3, 4 * 12 + 4, 5 * 12 + 5, 6 * 12 + 6},
         0},
        // A restored cell beside a kept lake belongs to a big enough group.
        {"inland cell beside a lake restored",
         20,
         20,
         {{2, 2, 17, 17, 0.0005f}, {8, 8, 11, 11, deep}},
         2,
         0.001f,
         {9 * 20 + 5},
         53},
        // Shallow wet cells join only within rim_cells 4-steps of a seed: the
        // 4x4 block plus the cells 1 and 2 steps out (16 + 20).
        {"rim limits growth", 20, 20, {{2, 2, 17, 17, 0.0005f}, {8, 8, 11, 11, deep}}, 2, 0.001f, {}, 52},
    };
    for (const LakeCase& c : cases) {
        const auto depth = paint(c);
        const auto out = run(c, depth);
        EXPECT_EQ(lake_count(out), c.expected_cells) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Kept cells keep their depth exactly.
            if (out[i] > 0.0f) {
                EXPECT_EQ(out[i], (0.3f + depth[i]) - 0.3f) << c.name << " cell " << i;
            }
        }
    }
}

TEST(ClassifyLakes, RimGrowthReachesExactlyTwoStepsOut) {
    const LakeCase c{"rim", 20, 20, {{2, 2, 17, 17, 0.0005f}, {8, 8, 11, 11, 0.01f}}, 2, 0.001f, {}, 0};
    const auto out = run(c, paint(c));
    EXPECT_GT(out[9 * 20 + 6], 0.0f);   // two steps left of the block
    EXPECT_EQ(out[9 * 20 + 5], 0.0f);   // three steps
    EXPECT_GT(out[7 * 20 + 7], 0.0f);   // diagonal corner: two 4-steps
    EXPECT_EQ(out[6 * 20 + 7], 0.0f);   // three 4-steps
}

TEST(ClassifyLakes, TooSmallForTheMinimum) {
    // A 4x4 basin of 16 cells survives a minimum of 16 but not 17.
    std::vector<float> surface(144, 0.3f);
    std::vector<float> filled = surface;
    for (std::uint32_t y = 4; y <= 7; ++y)
        for (std::uint32_t x = 4; x <= 7; ++x) filled[y * 12 + x] = 0.31f;
    EXPECT_EQ(lake_count(corvale::classify_lakes(surface, filled, {}, 12, 12, 0.001f, 4, 16)), 16u);
    EXPECT_EQ(lake_count(corvale::classify_lakes(surface, filled, {}, 12, 12, 0.001f, 4, 17)), 0u);
}

TEST(LakeRimCells, RoundsAndNeverDropsBelowOne) {
    EXPECT_EQ(corvale::lake_rim_cells(4, static_cast<float>(1000.0 / 1200.0)), 5u);  // 4.8
    EXPECT_EQ(corvale::lake_rim_cells(0, 1.0f), 1u);
    EXPECT_EQ(corvale::lake_rim_cells(5, 2.0f), 3u);  // 2.5 rounds away from zero
}

}  // namespace
