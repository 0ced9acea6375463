/*
 * Checks how definition files on disk become the state behind the industry graph, and what startup
 * and reload do with a load that succeeds or fails. Most tests write small JSON files into a
 * temporary data folder, load that folder and pass the result on to startup or reload. A failed
 * load travels as an error whose outermost text names the folder at fault; startup turns it into
 * an empty state, while reload leaves the current lists alone. Column widths and good lookup are
 * checked without any files.
 */
#include "halvane/src/bin/graph/industry_graph_state.hpp"

#include <gtest/gtest.h>

#include "pellmark/src/test_folder.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

// The three definitions form one small chain: the mill takes grain and puts out flour, so its
// "inputs" and "output_good" must keep matching the ids of the two goods.
constexpr const char* kGrain =
    R"({"id": "grain", "name": "Grain", "category": "raw", "base_price": 1.0, "daily_demand_per_capita": 0.0,
        "construction_demand": false, "starting_stock_per_settlement": 10})";
constexpr const char* kFlour =
    R"({"id": "flour", "name": "Flour", "category": "intermediate", "base_price": 2.0,
        "daily_demand_per_capita": 0.0, "construction_demand": false, "starting_stock_per_settlement": 0})";
constexpr const char* kMill =
    R"({"id": "mill", "name": "Mill", "inputs": [["grain", 1.0]], "output_good": "flour", "output_per_worker": 1.0,
        "max_workers": 4, "construction_cost_money": 10, "construction_labor": 5.0, "priority": 1,
        "site": {"land_use": "industrial", "frontage": 4, "depth": 4}})";

// Goods and business kinds go into separate folders, which lets a test overwrite one file and
// break just that half of the load.
void write_valid(const pellmark::testing::TempDataDir& dir) {
    dir.write("halvane/goods/grain.json", kGrain);
    dir.write("halvane/goods/flour.json", kFlour);
    dir.write("halvane/business_kinds/mill.json", kMill);
}

TEST(LoadIndustryGraph, CopiesBothListsInLoadOrderWithAFreshView) {
    pellmark::testing::TempDataDir dir;
    write_valid(dir);
    const auto s = load_industry_graph_from(dir.path());
    ASSERT_TRUE(s) << s.error().full();
    ASSERT_EQ(s->goods.size(), 2u);
    // Flour comes first although grain is written first, because flour.json sorts before
    // grain.json. Selections refer to goods by index, so this order matters beyond display.
    EXPECT_EQ(s->goods[0].id, "flour");  // sorted file order
    EXPECT_EQ(s->goods[1].id, "grain");
    ASSERT_EQ(s->business_kinds.size(), 1u);
    EXPECT_EQ(s->business_kinds[0].name, "Mill");
    EXPECT_FALSE(s->selection);
    EXPECT_TRUE(s->search.empty());
    EXPECT_EQ(s->pan, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(s->zoom, 1.0f);
    EXPECT_FALSE(s->load_error);
    EXPECT_EQ(industry_graph_counts_text(*s), "1 buildings \u00b7 2 goods");
}

TEST(LoadIndustryGraph, EachFolderFailsWithItsOwnContext) {
    pellmark::testing::TempDataDir dir;
    dir.write("halvane/goods/grain.json", "{ not json");
    // The mill is valid here, so the failure can only come from the goods folder.
    dir.write("halvane/business_kinds/mill.json", kMill);
    const auto goods_broken = load_industry_graph_from(dir.path());
    ASSERT_FALSE(goods_broken);
    EXPECT_EQ(goods_broken.error().outermost(), "industry graph could not load goods");
    // More than one link in the chain means the underlying cause is kept beneath the context text.
    EXPECT_GT(goods_broken.error().chain().size(), 1u);

    // The goods are repaired first; otherwise their error would be reported again and the business
    // folder would not be the one named. The new mill is well-formed JSON that lacks nearly all
    // its fields.
    dir.write("halvane/goods/grain.json", kGrain);
    dir.write("halvane/business_kinds/mill.json", R"({"id": "mill"})");
    const auto kinds_broken = load_industry_graph_from(dir.path());
    ASSERT_FALSE(kinds_broken);
    EXPECT_EQ(kinds_broken.error().outermost(), "industry graph could not load business definitions");
}

TEST(LoadIndustryGraph, ShippedDefinitionsLoad) {
    // Reads the real data folder of the source tree, so TARNHOLLOW_SOURCE_DIR must be set in the
    // environment of the test run.
    const auto s = load_industry_graph_from(std::filesystem::path(std::getenv("TARNHOLLOW_SOURCE_DIR")) / "data");
    ASSERT_TRUE(s) << s.error().full();
    EXPECT_FALSE(s->goods.empty());
    EXPECT_FALSE(s->business_kinds.empty());
}

TEST(StartupIndustryGraph, AFailedLoadGivesEmptyListsAndTheErrorAndAWarning) {
    pellmark::testing::TempDataDir dir;  // no folders at all
    // The capture starts before both the load and the startup call, so the single event expected
    // below covers the two together.
    platform::log::Capture capture;
    const IndustryGraphState s = startup_industry_graph(load_industry_graph_from(dir.path()));
    EXPECT_TRUE(s.goods.empty());
    EXPECT_TRUE(s.business_kinds.empty());
    ASSERT_TRUE(s.load_error);
    EXPECT_TRUE(s.load_error->starts_with("industry graph could not load goods: ")) << *s.load_error;
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Warn);
    EXPECT_EQ(events[0].target, "halvane::bin::graph");
    EXPECT_EQ(events[0].field("error")->text(), *s.load_error);
}

TEST(ReloadIndustryGraph, ASuccessReplacesTheWholeState) {
    pellmark::testing::TempDataDir dir;
    write_valid(dir);
    IndustryGraphState s = *load_industry_graph_from(dir.path());
    // Every view field is moved off its fresh value, so that a reload which replaced only the
    // lists would be noticed.
    s.selection = GraphNode::good(1);
    s.search = "mi";
    s.pan = {10.0f, -4.0f};
    s.zoom = 2.0f;
    s.load_error = "an old failure";
    // The search text includes the quotes, six characters in all, so it finds the name "Mill" and
    // not the lower-case id "mill".
    dir.write("halvane/business_kinds/mill.json",
              std::string(kMill).replace(std::string(kMill).find("\"Mill\""), 6, "\"Water mill\""));
    apply_industry_graph_reload(s, load_industry_graph_from(dir.path()));
    EXPECT_EQ(s.business_kinds[0].name, "Water mill");
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(s.search.empty());
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.pan, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_FALSE(s.load_error);
}

TEST(ReloadIndustryGraph, AFailureKeepsTheListsAndShowsAndLogsTheError) {
    pellmark::testing::TempDataDir dir;
    write_valid(dir);
    IndustryGraphState s = *load_industry_graph_from(dir.path());
    s.selection = GraphNode::building(0);
    s.search = "mill";
    s.zoom = 1.5f;
    // Copied after the view was changed, so the comparison covers the user's selection, search and
    // zoom as well as the lists.
    const IndustryGraphState before = s;
    // The JSON breaks off after "name", which makes the parse itself fail.
    dir.write("halvane/business_kinds/mill.json", R"({"id": "mill", "name": )");
    platform::log::Capture capture;
    apply_industry_graph_reload(s, load_industry_graph_from(dir.path()));
    EXPECT_EQ(s.goods, before.goods);
    EXPECT_EQ(s.business_kinds, before.business_kinds);
    EXPECT_EQ(s.selection, before.selection);
    EXPECT_EQ(s.search, before.search);
    EXPECT_EQ(s.zoom, before.zoom);
    ASSERT_TRUE(s.load_error);
    // The whole chain, causes included, naming the broken file.
    EXPECT_TRUE(s.load_error->starts_with("industry graph could not load business definitions: ")) << *s.load_error;
    EXPECT_NE(s.load_error->find("mill.json"), std::string::npos) << *s.load_error;
    const auto warnings = capture.with_message("industry graph reload failed; keeping the previous definitions");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, platform::log::Level::Warn);
}

TEST(IndustryGraphColumns, InspectorBetween280And330AndCanvasAtLeast320) {
    struct Case {
        float width, canvas, inspector;
    };
    // The expected pairs add up to the width less 12 while both limits can be met: at 900 the
    // inspector gets 315, which is 35% of the width, and the canvas 573. At 1000 the same share
    // would be 350 and is held to 330; at 700 it would be 245 and is raised to 280. At 500 both
    // minimums apply, so the columns need 600 and exceed the width.
    const Case cases[] = {{1000.0f, 658.0f, 330.0f}, {900.0f, 573.0f, 315.0f}, {700.0f, 408.0f, 280.0f},
                          {500.0f, 320.0f, 280.0f}};
    for (const Case& c : cases) {
        const GraphColumns g = industry_graph_columns(c.width);
        EXPECT_FLOAT_EQ(g.inspector, c.inspector) << c.width;
        EXPECT_FLOAT_EQ(g.canvas, c.canvas) << c.width;
    }
}

TEST(IndustryGraphState, FindGoodTakesTheFirstMatchAndLabelsFallBackToTheId) {
    std::vector<pellmark::GoodDef> goods(2);
    goods[0].id = "a";
    goods[0].name = "Apple";
    goods[1].id = "b";
    goods[1].name = "Barley";
    EXPECT_EQ(find_good(goods, "b"), 1u);
    // Ids are compared with case, unlike the building search. An unknown id gives an empty result,
    // and the label then shows the id itself.
    EXPECT_FALSE(find_good(goods, "B"));
    EXPECT_EQ(good_label(goods, "a"), "Apple");
    EXPECT_EQ(good_label(goods, "ghost"), "ghost");
}

}  // namespace
}  // namespace halvane::viewer
