// The view in headless ImGui frames: clicks on the canvas and the buttons
// reach the state as in the window.
#include <gtest/gtest.h>

#include "halvane/src/bin/graph/graph_fixture_test.hpp"
#include "halvane/src/bin/graph/industry_graph_layout.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"
#include "halvane/src/bin/report/headless_panel_test.hpp"

namespace halvane::viewer {
namespace {

// Runs the whole view in a headless panel and finds widgets by their probe names. The panel's
// callback uses the state and the loader through this fixture, so both are declared before the
// panel and outlive it. Because the callback reads them anew on each frame, a test may swap the
// loader or edit the state between frames.
class GraphViewUi : public ::testing::Test {
protected:
    void frame() { panel_.frame(); }
    void click_at(ImVec2 p) { panel_.click_at(p); }
    ImVec2 centre(const std::string& name) { return panel_.centre(name); }
    bool shown(const std::string& name) { return panel_.shown(name); }

    IndustryGraphState state_ = testing::bread_chain();
    IndustryGraphLoader loader_;
    testing::HeadlessPanel panel_{ImVec2(1200, 800), [this] { industry_graph_view(state_, loader_); }};
};

TEST_F(GraphViewUi, ClickingABoxSelectsItAndTheButtonsClearAndReset) {
    frame();
    EXPECT_FALSE(shown("graph_clear_selection"));
    const auto& canvas = panel_.probe().rects.at("industry_graph_canvas");
    const auto layout = industry_graph_layout(state_.goods, state_.business_kinds);
    const auto p = layout.building_positions[1];  // the mill
    // Layout positions are relative to the canvas corner; 20 pixels further in lands inside the
    // box rather than on its edge. No zoom or pan enters the sum, so the click must come before
    // either is changed.
    click_at(ImVec2(canvas[0] + p[0] + 20, canvas[1] + p[1] + 20));
    ASSERT_EQ(state_.selection, GraphNode::building(1));

    // Forgets the rectangles recorded so far, so the next check speaks for the new frame. This
    // also ends the life of the canvas reference taken above.
    panel_.probe().rects.clear();
    frame();
    ASSERT_TRUE(shown("graph_clear_selection"));
    state_.zoom = 2.0f;
    click_at(centre("graph_reset_view"));
    EXPECT_EQ(state_.zoom, 1.0f);
    // Resetting the view restores the zoom but must leave the selection alone.
    EXPECT_EQ(state_.selection, GraphNode::building(1));
    click_at(centre("graph_clear_selection"));
    EXPECT_FALSE(state_.selection);
}

TEST_F(GraphViewUi, ABrokenReloadShowsItsErrorAndAGoodOneClearsIt) {
    loader_ = [] { return platform::Result<IndustryGraphState>(platform::fail(platform::Error("file.json: bad").context("industry graph could not load goods"))); };
    frame();
    click_at(centre("graph_reload_json"));
    // The five kinds of the fixture survive the failed reload.
    EXPECT_EQ(state_.business_kinds.size(), 5u);
    ASSERT_TRUE(state_.load_error);
    EXPECT_EQ(*state_.load_error, "industry graph could not load goods: file.json: bad");
    frame();
    EXPECT_TRUE(shown("industry_graph_error"));

    // An empty state counts as a successful load, so it replaces the lists and removes the error.
    loader_ = [] { return platform::Result<IndustryGraphState>(IndustryGraphState{}); };
    click_at(centre("graph_reload_json"));
    EXPECT_TRUE(state_.business_kinds.empty());
    panel_.probe().rects.clear();
    frame();
    EXPECT_FALSE(shown("industry_graph_error"));
}

TEST_F(GraphViewUi, TypingInTheSearchFieldFiltersTheList) {
    frame();
    click_at(centre("building_search"));
    panel_.io().AddInputCharactersUTF8("MILL");
    panel_.probe().rects.clear();
    // The first frame lets the focused field take the queued characters; the second is drawn with
    // the search text already in the state.
    frame();
    frame();
    EXPECT_EQ(state_.search, "MILL");
    EXPECT_TRUE(shown("building_list/mill"));
    EXPECT_FALSE(shown("building_list/bakery"));
}

TEST_F(GraphViewUi, TheListFollowsTheSearch) {
    state_.search = "mill";
    frame();
    EXPECT_TRUE(shown("building_list/mill"));
    EXPECT_TRUE(shown("building_list/sawmill"));
    EXPECT_FALSE(shown("building_list/bakery"));
    click_at(centre("building_list/sawmill"));
    // The sawmill is the second row shown but has index 3: a click must select by position in the
    // full list, not in the filtered one.
    EXPECT_EQ(state_.selection, GraphNode::building(3));
}

}  // namespace
}  // namespace halvane::viewer
