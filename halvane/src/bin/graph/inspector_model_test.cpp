/*
 * Checks the inspector's rows and lists as plain data, with no ImGui frame. The tests start from a
 * shared bread-making fixture, change the fields they care about, select a node and compare the
 * resulting text exactly. They therefore pin down number formats, row order and the wording for
 * absent values, so a change to any of these in the model shows up here. One test holds the list
 * against the canvas scene, so that both filter buildings alike.
 */
#include "halvane/src/bin/graph/inspector_model.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/graph/canvas_scene.hpp"
#include "halvane/src/bin/graph/graph_fixture_test.hpp"
#include "halvane/src/bin/report/grid_row_print_test.hpp"

namespace halvane::viewer {
namespace {

using Rows = std::vector<GridRow>;

TEST(InspectorList, FollowsTheSearchAndTheSelection) {
    auto s = testing::bread_chain();
    // Upper case on purpose: the search ignores case and matches inside a name, so both "Mill" and
    // "Sawmill" pass.
    s.search = "MIL";
    s.selection = GraphNode::building(3);  // the sawmill
    const auto list = inspector_building_list(s);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (BuildingListEntry{1, "Mill", false}));
    EXPECT_EQ(list[1], (BuildingListEntry{3, "Sawmill", true}));
    // The first call hits the selected building and clears the selection; the second finds nothing
    // selected and sets it.
    toggle_building_selection(s, 3);
    EXPECT_FALSE(s.selection);
    toggle_building_selection(s, 1);
    EXPECT_EQ(s.selection, GraphNode::building(1));
}

TEST(InspectorList, SameBuildingsAsTheCanvas) {
    auto s = testing::bread_chain();
    // Covers no search, a single letter, upper case, a single building's name and a text meant to
    // match nothing.
    for (const char* search : {"", "a", "MILL", "bank", "zzz"}) {
        s.search = search;
        std::vector<std::size_t> listed;
        for (const auto& e : inspector_building_list(s)) listed.push_back(e.index);
        std::vector<std::size_t> drawn;
        const auto scene = industry_graph_scene(s, {}, industry_graph_layout(s.goods, s.business_kinds), Box{});
        for (const auto& t : scene.targets) {
            // The scene's targets hold goods as well, so only buildings are kept. The vectors are
            // compared in order, which means the canvas must also hand out its buildings in list
            // order.
            if (t.node.is_building()) drawn.push_back(t.node.index);
        }
        EXPECT_EQ(listed, drawn) << search;
    }
}

TEST(InspectorDetails, NothingSelectedShowsTheHint) {
    const auto d = inspector_details(testing::bread_chain());
    // The state is a temporary that is gone by now; the details own their strings and stay valid.
    EXPECT_EQ(d.hint, std::string(kInspectorHint));
    EXPECT_TRUE(d.sections.empty());
}

TEST(InspectorDetails, ABuildingsFourGrids) {
    auto s = testing::bread_chain();
    auto& k = s.business_kinds[2];  // the bakery: inputs flour and an unknown good
    // The literal is split because a hex escape takes in all hex digits that follow, and the "c"
    // of "ckerei" is one. Together the pieces spell the name in UTF-8.
    k.name = "B\xc3\xa4" "ckerei";
    k.inputs[0].second = 1.5f;
    k.output_per_worker = 2.25f;
    k.max_workers = 6;
    // A value above 127 shows that the priority is printed as an unsigned number, not as a
    // negative one or a character.
    k.priority = 200;
    k.requires_tools = true;
    k.residential_capacity = 2;
    k.construction_cost_money = -5;
    k.construction_labor = 12.25f;
    // Timber is among the fixture's goods and appears by name, while stone is not and appears by
    // its id.
    k.construction_cost_goods = {{"timber", 10.0f}, {"stone", 2.5f}};
    k.site = {pellmark::LandUse::Commercial, 6, 8};
    k.bootstrap = true;
    k.development = pellmark::DevelopmentRule{80.0f, 300.0f, 0.05f, {{"tradition", 0.6f}, {"openness", 0.25f}}};
    k.environment.any_biomes = {"grassland", "forest"};
    // 0.125 lies exactly between two results at two decimals and is rounded to the even digit,
    // giving 0.12. The labor of 12.25 and the radius of 1.25 do the same at one decimal, giving
    // 12.2 and 1.2.
    k.environment.resource_clauses = {{{"clay", "silt"}, 0.3f}, {{"water"}, 0.125f}};
    k.environment.river = true;
    k.environment.search_radius_km = 1.25f;
    s.selection = GraphNode::building(2);
    const auto d = inspector_details(s);
    EXPECT_FALSE(d.hint);
    EXPECT_EQ(d.heading, "B\xc3\xa4" "ckerei");
    EXPECT_EQ(d.id_line, "id: bakery");
    // The main grid always comes first; the other two are there because this building was given
    // both a development rule and site requirements.
    ASSERT_EQ(d.sections.size(), 3u);
    EXPECT_EQ(d.sections[0].title, "");
    EXPECT_EQ(d.sections[0].rows, (Rows{
                                      {"Inputs", "Flour (1.50), salt_missing (1.00)"},
                                      {"Output", "Bread (2.25/worker)"},
                                      {"Workers", "0-6"},
                                      {"Employment priority", "construction fallback"},
                                      {"Construction priority", "200"},
                                      {"Requires tools", "true"},
                                      {"Residential capacity", "2"},
                                      {"Construction money", "-5"},
                                      {"Construction labor", "12.2 days"},
                                      {"Construction goods", "Timber (10.0), stone (2.5)"},
                                      {"Land use", "Commercial"},
                                      {"Site", "6 frontage x 8 depth"},
                                      {"Bootstrap", "true"},
                                      {"Essential", "false"},
                                      {"Diversity group", "none"},
                                  }));
    EXPECT_EQ(d.sections[1].title, "Cultural development");
    EXPECT_EQ(d.sections[1].rows, (Rows{
                                      {"Minimum population", "80"},
                                      {"People per instance", "300"},
                                      {"Base desire", "0.05"},
                                      {"Affinities", "tradition (0.60), openness (0.25)"},
                                  }));
    EXPECT_EQ(d.sections[2].title, "Natural site requirements");
    EXPECT_EQ(d.sections[2].rows, (Rows{
                                      {"Resources", "clay or silt >= 0.30, water >= 0.12"},
                                      {"Biomes", "grassland, forest"},
                                      {"Land", "any"},
                                      {"River", "true"},
                                      {"Lake", "any"},
                                      {"Search radius", "1.2 km"},
                                      {"Satellite", "false"},
                                  }));
    // Four distinct grid ids, so ImGui keeps their state apart.
    EXPECT_NE(d.sections[0].grid_id, d.sections[1].grid_id);
    EXPECT_NE(d.sections[1].grid_id, d.sections[2].grid_id);
}

TEST(InspectorDetails, OptionalSectionsAndOutputs) {
    auto s = testing::bread_chain();
    s.selection = GraphNode::building(4);  // the bank: no output, no rules
    s.business_kinds[4].employment_priority = 3;
    s.business_kinds[4].diversity_group = "finance";
    auto d = inspector_details(s);
    // Without a development rule or a site requirement only the main grid remains.
    ASSERT_EQ(d.sections.size(), 1u);
    EXPECT_EQ(d.sections[0].rows[1], (GridRow{"Output", "service / labor"}));
    EXPECT_EQ(d.sections[0].rows[3], (GridRow{"Employment priority", "3"}));
    EXPECT_EQ(d.sections[0].rows[14], (GridRow{"Diversity group", "finance"}));
    EXPECT_EQ(d.sections[0].rows[0], (GridRow{"Inputs", ""}));

    // A bound alone opens the natural-site section with "any" rows.
    s.business_kinds[4].environment.elevation_max = 0.5f;
    // The details are a snapshot, so they have to be built again after the state is changed.
    d = inspector_details(s);
    ASSERT_EQ(d.sections.size(), 2u);
    EXPECT_EQ(d.sections[1].rows[1], (GridRow{"Biomes", "any"}));
    EXPECT_EQ(d.sections[1].rows[2], (GridRow{"Land", "any"}));
    // No clauses leave this row blank, in contrast to the biomes and flags, which say "any".
    EXPECT_EQ(d.sections[1].rows[0], (GridRow{"Resources", ""}));

    // An output good missing from the list shows its id.
    s.business_kinds[4].output_good = "coins";
    s.business_kinds[4].output_per_worker = 1.0f;
    EXPECT_EQ(inspector_details(s).sections[0].rows[1], (GridRow{"Output", "coins (1.00/worker)"}));
}

TEST(InspectorDetails, AGoodAndItsConnectedIndustries) {
    auto s = testing::bread_chain();
    s.goods[1].base_price = 2.0f;
    // Rounds up in the fourth decimal to 0.0013, which also shows that small demands are not cut
    // to zero.
    s.goods[1].daily_demand_per_capita = 0.00126f;
    s.goods[1].construction_demand = true;
    s.goods[1].starting_stock_per_settlement = 40.0f;
    // A kind that makes and uses flour is listed once, as a producer.
    s.business_kinds.push_back(testing::kind("blender", {"flour"}, "flour"));
    s.selection = GraphNode::good(1);
    const auto d = inspector_details(s);
    EXPECT_EQ(d.heading, "Flour");
    EXPECT_EQ(d.id_line, "id: flour");
    ASSERT_EQ(d.sections.size(), 1u);
    EXPECT_EQ(d.sections[0].rows, (Rows{
                                      {"Category", "Intermediate"},
                                      {"Base price", "2.00"},
                                      {"Daily demand / person", "0.0013"},
                                      {"Construction demand", "true"},
                                      {"Starting stock", "40.0"},
                                  }));
    ASSERT_TRUE(d.connected);
    // Lines follow the order of the building list and are not grouped by role: the mill and the
    // bakery stand at 1 and 2, and the blender was added at the end.
    EXPECT_EQ(*d.connected, (std::vector<std::string>{"Produces Mill", "Consumes Bakery", "Produces Blender"}));

    s.selection = GraphNode::good(5);  // salt: nobody
    // Expects a list that is present but empty. An unset value would not compare equal, so this
    // also tells a good without connections from a building.
    EXPECT_EQ(inspector_details(s).connected, std::vector<std::string>{});
}

}  // namespace
}  // namespace halvane::viewer
