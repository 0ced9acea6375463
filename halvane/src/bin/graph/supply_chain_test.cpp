#include "halvane/src/bin/graph/supply_chain.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/graph/graph_fixture_test.hpp"

namespace halvane::viewer {
namespace {

using Set = std::set<std::size_t>;

TEST(SupplyChainHighlight, NothingSelectedIsEmpty) {
    const auto s = testing::bread_chain();
    EXPECT_EQ(supply_chain_highlight(s), SupplyChainHighlight{});
}

TEST(SupplyChainHighlight, TableOfSelections) {
    struct Case {
        const char* name;
        GraphNode selected;
        Set buildings;
        Set goods;
    };
    // goods: 0 grain, 1 flour, 2 bread, 3 wood, 4 timber, 5 salt
    // kinds: 0 farm, 1 mill, 2 bakery, 3 sawmill, 4 bank
    const Case cases[] = {
        {"the mill: farm upstream, bakery downstream", GraphNode::building(1), {0, 1, 2}, {0, 1, 2}},
        {"the bakery: the whole chain upstream", GraphNode::building(2), {0, 1, 2}, {0, 1, 2}},
        {"flour: producers and consumers", GraphNode::good(1), {0, 1, 2}, {0, 1, 2}},
        {"a good nobody makes or uses stands alone", GraphNode::good(5), {}, {5}},
        {"a building with no links", GraphNode::building(4), {4}, {}},
        {"wood: the sawmill and its timber", GraphNode::good(3), {3}, {3, 4}},
    };
    for (const Case& c : cases) {
        auto s = testing::bread_chain();
        s.selection = c.selected;
        const auto h = supply_chain_highlight(s);
        EXPECT_EQ(h.highlighted_buildings, c.buildings) << c.name;
        EXPECT_EQ(h.highlighted_goods, c.goods) << c.name;
    }
}

TEST(SupplyChainHighlight, BuildingsAddedUpstreamAreNotFollowedDownstream) {
    // smelter: ore -> iron; smith: iron -> tools; miner: tools -> ore.
    // Selecting the smith, the upstream pass takes the smelter and the
    // miner; the downstream pass from tools reaches the miner, already in.
    IndustryGraphState s;
    s.goods = {testing::good("ore"), testing::good("iron"), testing::good("tools"), testing::good("spare")};
    s.business_kinds = {testing::kind("smelter", {"ore"}, "iron"), testing::kind("smith", {"iron"}, "tools"),
                        testing::kind("miner", {"tools"}, "ore"), testing::kind("user", {"spare"}, std::nullopt)};
    s.selection = GraphNode::building(1);
    const auto h = supply_chain_highlight(s);
    EXPECT_EQ(h.highlighted_buildings, (Set{0, 1, 2}));
    EXPECT_EQ(h.highlighted_goods, (Set{0, 1, 2}));
}

}  // namespace
}  // namespace halvane::viewer
