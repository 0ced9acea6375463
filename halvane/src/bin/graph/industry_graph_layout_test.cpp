#include "halvane/src/bin/graph/industry_graph_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "halvane/src/bin/graph/graph_fixture_test.hpp"

namespace halvane::viewer {
namespace {

using testing::good;
using testing::kind;
using P = std::array<float, 2>;

TEST(IndustryGraphLayout, NoBuildingsPutsEveryGoodInLayerZeroInIdOrder) {
    const std::vector<pellmark::GoodDef> goods{good("wood"), good("clay"), good("iron")};
    const auto layout = industry_graph_layout(goods, {});
    EXPECT_EQ(layout.good_positions[1], (P{24.0f, 35.0f}));   // clay
    EXPECT_EQ(layout.good_positions[2], (P{24.0f, 127.0f}));  // iron
    EXPECT_EQ(layout.good_positions[0], (P{24.0f, 219.0f}));  // wood
    EXPECT_TRUE(layout.building_positions.empty());
}

TEST(IndustryGraphLayout, NoGoodsPutsEveryBuildingInLayerOne) {
    const std::vector<pellmark::BusinessKindDef> kinds{kind("b", {}, std::nullopt), kind("a", {}, "nothing")};
    const auto layout = industry_graph_layout({}, kinds);
    EXPECT_EQ(layout.building_positions[1], (P{259.0f, 35.0f}));
    EXPECT_EQ(layout.building_positions[0], (P{259.0f, 127.0f}));
}

TEST(IndustryGraphLayout, NoNodesGivesNoPositions) {
    const auto layout = industry_graph_layout({}, {});
    EXPECT_TRUE(layout.building_positions.empty());
    EXPECT_TRUE(layout.good_positions.empty());
}

TEST(IndustryGraphLayout, ColumnsFollowDepthAndShortLayersAreCentred) {
    // farm (1) -> grain (0? no: made by farm, so 2) ...
    const std::vector<pellmark::GoodDef> goods{good("grain"), good("flour"), good("salt")};
    const std::vector<pellmark::BusinessKindDef> kinds{kind("mill", {"grain"}, "flour"),
                                                       kind("farm", {}, "grain")};
    const auto layout = industry_graph_layout(goods, kinds);
    // Depths: salt 0, farm 1, grain 2, mill 3, flour 4; longest layer has 1 node.
    EXPECT_EQ(layout.good_positions[2], (P{24.0f, 35.0f}));
    EXPECT_EQ(layout.building_positions[1], (P{259.0f, 35.0f}));
    EXPECT_EQ(layout.good_positions[0], (P{494.0f, 35.0f}));
    EXPECT_EQ(layout.building_positions[0], (P{729.0f, 35.0f}));
    EXPECT_EQ(layout.good_positions[1], (P{964.0f, 35.0f}));
}

TEST(IndustryGraphLayout, UnknownInputsGiveDepthOneAndItsOutputDepthTwo) {
    const std::vector<pellmark::GoodDef> goods{good("a"), good("b"), good("out")};
    const std::vector<pellmark::BusinessKindDef> kinds{kind("k", {"ghost"}, "out")};
    const auto layout = industry_graph_layout(goods, kinds);
    EXPECT_EQ(layout.building_positions[0][0], 259.0f);
    EXPECT_EQ(layout.good_positions[2][0], 494.0f);
    // Layer 0 holds a and b (2 nodes, the longest): the single nodes of
    // layers 1 and 2 are shifted by half a row.
    EXPECT_EQ(layout.building_positions[0][1], 35.0f + 46.0f);
}

TEST(IndustryGraphLayout, GoodMadeAtDepthsThreeAndFiveHasDepthSix) {
    // g0 -> k1 -> g1 -> k2 -> g2 -> k3 -> g3 -> k4 -> out; k0 (depth 1) ... build two producers
    const std::vector<pellmark::GoodDef> goods{good("a"), good("b"), good("c"), good("d"), good("out")};
    const std::vector<pellmark::BusinessKindDef> kinds{
        kind("p1", {}, "a"),          // depth 1, a 2
        kind("p3", {"a"}, "out"),     // depth 3
        kind("p2", {"a"}, "b"),       // depth 3, b 4
        kind("p5", {"b"}, "out"),     // depth 5 -> out 6
    };
    const auto layout = industry_graph_layout(goods, kinds);
    EXPECT_EQ(layout.building_positions[1][0], 235.0f * 3 + 24.0f);
    EXPECT_EQ(layout.building_positions[3][0], 235.0f * 5 + 24.0f);
    EXPECT_EQ(layout.good_positions[4][0], 235.0f * 6 + 24.0f);
}

TEST(IndustryGraphLayout, CycleStopsAtTheDepthCap) {
    const std::vector<pellmark::GoodDef> goods{good("x"), good("y")};
    const std::vector<pellmark::BusinessKindDef> kinds{kind("a", {"y"}, "x"), kind("b", {"x"}, "y")};
    const auto layout = industry_graph_layout(goods, kinds);
    // G + K = 4 sweeps: every sweep raises each node by two, far below the cap.
    float deepest = 0.0f;
    for (auto p : layout.building_positions) deepest = std::max(deepest, p[0]);
    for (auto p : layout.good_positions) deepest = std::max(deepest, p[0]);
    EXPECT_LE(deepest, 235.0f * 24 + 24.0f);
    EXPECT_GT(deepest, 235.0f * 4);

    // A longer list of idle goods gives more sweeps, and the cap holds.
    std::vector<pellmark::GoodDef> many = goods;
    for (int i = 0; i < 40; ++i) many.push_back(good(std::string(1, 'z').append(std::to_string(100 + i))));
    const auto capped = industry_graph_layout(many, kinds);
    std::vector<float> xs;
    for (auto p : capped.building_positions) xs.push_back(p[0]);
    for (std::size_t g = 0; g < 2; ++g) xs.push_back(capped.good_positions[g][0]);
    for (float x : xs) EXPECT_EQ(x, 235.0f * 24 + 24.0f);
    // At the cap goods and buildings share one layer: ids order it, a good
    // before a building on equal ids.
    EXPECT_LT(capped.building_positions[0][1], capped.building_positions[1][1]);  // a before b
}

TEST(IndustryGraphLayout, LayerOrderIsByIdBytesThenGoodFirst) {
    const std::vector<pellmark::GoodDef> goods{good("same")};
    const std::vector<pellmark::BusinessKindDef> kinds{kind("same", {}, std::nullopt)};
    const LayoutNodes nodes{goods, kinds};
    EXPECT_TRUE(layer_node_order(nodes, 1, 0));
    EXPECT_FALSE(layer_node_order(nodes, 0, 1));
    const std::vector<pellmark::GoodDef> g2{good("ab"), good("a"), good("\xc3\xa9"), good("z")};
    const LayoutNodes n2{g2, {}};
    EXPECT_TRUE(layer_node_order(n2, 1, 0));  // a proper prefix first
    EXPECT_TRUE(layer_node_order(n2, 3, 2));  // bytes are unsigned: 'z' < 0xC3
}

TEST(IndustryGraphLayout, BarycenterKeySkipsSameLayerAndIsInfiniteWithoutNeighbours) {
    const std::vector<std::vector<std::size_t>> adjacency{{1, 2, 2}, {0}, {0, 0}, {}};
    const std::vector<std::uint32_t> depths{1, 0, 2, 1};
    const std::vector<std::size_t> positions{0, 3, 4, 1};
    EXPECT_EQ(barycenter_key(0, 1, adjacency, depths, positions), (3.0f + 4.0f + 4.0f) / 3.0f);
    EXPECT_TRUE(std::isinf(barycenter_key(3, 1, adjacency, depths, positions)));
}

TEST(IndustryGraphLayout, CrossingReductionFollowsTheNeighboursOrder) {
    // Raw goods a < b in layer 0; users zb (of a) and ya (of b) in layer 1.
    // Id order puts ya first; barycentres swap them so links do not cross.
    const std::vector<pellmark::GoodDef> goods{good("a"), good("b")};
    const std::vector<pellmark::BusinessKindDef> kinds{kind("ya", {"b"}, std::nullopt),
                                                       kind("zb", {"a"}, std::nullopt)};
    const auto layout = industry_graph_layout(goods, kinds);
    EXPECT_LT(layout.building_positions[1][1], layout.building_positions[0][1]);
    EXPECT_EQ(layout.good_positions[0][1], 35.0f);  // layer 0 keeps id order
}

TEST(IndustryGraphLayout, ShippedDefinitionsAreLaidOutWithoutOverlap) {
    const auto loaded = load_industry_graph_from(std::filesystem::path(std::getenv("TARNHOLLOW_SOURCE_DIR")) / "data");
    ASSERT_TRUE(loaded) << loaded.error().full();
    const auto layout = industry_graph_layout(loaded->goods, loaded->business_kinds);
    std::set<std::pair<float, float>> seen;
    for (auto p : layout.building_positions) EXPECT_TRUE(seen.insert({p[0], p[1]}).second);
    for (auto p : layout.good_positions) EXPECT_TRUE(seen.insert({p[0], p[1]}).second);
}

}  // namespace
}  // namespace halvane::viewer
