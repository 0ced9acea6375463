/*
 * Checks the canvas by reading the command list and click targets instead of pixels. `scene_of`
 * runs the highlight, the layout and the scene builder on a state, and `all` and `count_nodes`
 * pick out what a test compares. Since drawn commands carry no node identity, the tests tell
 * buildings from goods by corner rounding and text kinds by colour, so changing those constants
 * can break the sorting as well as the expectations. The input tests change a state directly and
 * build a scene only where clicks need one.
 */
#include "halvane/src/bin/graph/canvas_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "halvane/src/bin/graph/graph_fixture_test.hpp"

namespace halvane::viewer {
namespace {

// The corner is away from zero, so a box placed without the region's offset would fail the
// position checks.
const Box kRegion{CanvasPoint{100.0f, 50.0f}, CanvasPoint{900.0f, 650.0f}};

// The highlight and layout are worked out afresh from `s`, so a scene does not follow later
// changes to the state and has to be built again.
CanvasScene scene_of(const IndustryGraphState& s) {
    return industry_graph_scene(s, supply_chain_highlight(s), industry_graph_layout(s.goods, s.business_kinds), kRegion);
}

// Copies the commands of one type and keeps their drawing order, which the order-sensitive
// comparisons rely on.
template <class T>
std::vector<T> all(const CanvasScene& scene) {
    std::vector<T> out;
    for (const auto& c : scene.commands) {
        if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
}

std::size_t count_nodes(const CanvasScene& scene, GraphNode::Kind kind) {
    std::size_t n = 0;
    // The comparison adds 0 or 1.
    for (const auto& t : scene.targets) n += t.node.kind == kind;
    return n;
}

TEST(CanvasScene, EmptyGraphShowsOnlyTheBackground) {
    const auto scene = scene_of(IndustryGraphState{});
    ASSERT_EQ(scene.commands.size(), 1u);
    const auto& bg = std::get<FillBox>(scene.commands[0]);
    EXPECT_EQ(bg.box, kRegion);
    EXPECT_EQ(bg.color, kCanvasBackground);
    EXPECT_EQ(bg.rounding, 0.0f);
    EXPECT_TRUE(scene.targets.empty());
}

TEST(CanvasScene, NothingSelectedDrawsEveryNodeAndLinkInPlainColours) {
    auto s = testing::bread_chain();
    // The two pan values differ in size and sign, so swapped axes would show.
    s.pan = {10.0f, -5.0f};
    s.zoom = 2.0f;
    const auto scene = scene_of(s);
    EXPECT_EQ(count_nodes(scene, GraphNode::Kind::Good), 6u);
    EXPECT_EQ(count_nodes(scene, GraphNode::Kind::Building), 5u);
    const auto segments = all<Segment>(scene);
    // Links: farm 1, mill 2, bakery 2 (the unknown input has none), sawmill 2.
    ASSERT_EQ(segments.size(), 7u);
    for (const auto& seg : segments) {
        EXPECT_TRUE(seg.color == kInputLink || seg.color == kOutputLink);
        EXPECT_EQ(seg.width, seg.color == kInputLink ? 1.0f : 1.4f);
    }
    // Box placement: (p + pan) × zoom + region corner, size × zoom.
    const auto layout = industry_graph_layout(s.goods, s.business_kinds);
    const auto& p = layout.building_positions[1];
    for (const auto& t : scene.targets) {
        if (t.node != GraphNode::building(1)) continue;
        EXPECT_EQ(t.box.min, (CanvasPoint{(p[0] + 10.0f) * 2.0f + 100.0f, (p[1] - 5.0f) * 2.0f + 50.0f}));
        // The unscaled size is 190 by 72, doubled by the zoom.
        EXPECT_EQ(t.box.max.x - t.box.min.x, 380.0f);
        EXPECT_EQ(t.box.max.y - t.box.min.y, 144.0f);
    }
    for (const auto& f : all<FillBox>(scene)) {
        if (f.color == kCanvasBackground) continue;
        EXPECT_TRUE(f.color == kBuildingPlain || f.color == kGoodRaw || f.color == kGoodIntermediate ||
                    f.color == kGoodFinal);
        // Buildings are rounded by 5 and goods by 4; later tests use this to tell the fills apart.
        EXPECT_EQ(f.rounding, f.color == kBuildingPlain ? 5.0f : 4.0f);
    }
}

TEST(CanvasScene, LinksRunFromTheRightEdges) {
    IndustryGraphState s;
    s.goods = {testing::good("grain"), testing::good("flour")};
    s.business_kinds = {testing::kind("mill", {"grain"}, "flour")};
    const auto scene = scene_of(s);
    const auto segments = all<Segment>(scene);
    ASSERT_EQ(segments.size(), 2u);
    // With nothing selected and no search, every node has a target, so all three boxes get filled
    // in.
    Box grain, flour, mill;
    for (const auto& t : scene.targets) {
        if (t.node == GraphNode::good(0)) grain = t.box;
        if (t.node == GraphNode::good(1)) flour = t.box;
        if (t.node == GraphNode::building(0)) mill = t.box;
    }
    // A building's inputs are emitted before its output, so segment 0 is grain to mill and segment
    // 1 is mill to flour.
    EXPECT_EQ(segments[0].a, (CanvasPoint{grain.max.x, (grain.min.y + grain.max.y) / 2}));
    EXPECT_EQ(segments[0].b, mill.centre());
    EXPECT_EQ(segments[1].a, (CanvasPoint{mill.max.x, (mill.min.y + mill.max.y) / 2}));
    EXPECT_EQ(segments[1].b, (CanvasPoint{flour.min.x, (flour.min.y + flour.max.y) / 2}));
}

TEST(CanvasScene, ASelectionShowsOnlyItsChainHighlighted) {
    auto s = testing::bread_chain();
    s.selection = GraphNode::building(1);  // the mill
    const auto scene = scene_of(s);
    // The chain holds grain, flour and bread, with the farm, the mill and the bakery. The sawmill
    // and its two links drop out, which takes the seven links down to five.
    EXPECT_EQ(count_nodes(scene, GraphNode::Kind::Good), 3u);
    EXPECT_EQ(count_nodes(scene, GraphNode::Kind::Building), 3u);
    for (const auto& seg : all<Segment>(scene)) {
        EXPECT_TRUE(seg.color == kInputLinkHighlighted || seg.color == kOutputLinkHighlighted);
        EXPECT_EQ(seg.width, 3.0f);
    }
    EXPECT_EQ(all<Segment>(scene).size(), 5u);  // farm->grain, grain->mill, mill->flour, flour->bakery, bakery->bread
    std::vector<Rgb> building_fills;
    for (const auto& f : all<FillBox>(scene)) {
        // Rounding 5 keeps only the building boxes, which come in index order: farm, mill, bakery.
        if (f.rounding == 5.0f) building_fills.push_back(f.color);
    }
    EXPECT_EQ(building_fills, (std::vector<Rgb>{kBuildingHighlighted, kBuildingSelected, kBuildingHighlighted}));
    std::vector<float> outline_widths;
    for (const auto& o : all<StrokeBox>(scene)) {
        if (o.rounding == 5.0f) outline_widths.push_back(o.width);
    }
    EXPECT_EQ(outline_widths, (std::vector<float>{1.0f, 2.0f, 1.0f}));
}

TEST(CanvasScene, AnIsolatedGoodStandsAlone) {
    auto s = testing::bread_chain();
    // No link touches this good, so its chain is the good alone; the links of the others are
    // skipped because a selection exists.
    s.selection = GraphNode::good(5);
    const auto scene = scene_of(s);
    ASSERT_EQ(scene.targets.size(), 1u);
    EXPECT_EQ(scene.targets[0].node, GraphNode::good(5));
    EXPECT_TRUE(all<Segment>(scene).empty());
}

TEST(CanvasScene, ASearchHidesBuildingsButNotLinks) {
    auto s = testing::bread_chain();
    s.search = "nothing like it";
    const auto scene = scene_of(s);
    EXPECT_EQ(count_nodes(scene, GraphNode::Kind::Building), 0u);
    EXPECT_EQ(all<Segment>(scene).size(), 7u);
    // Hidden buildings cannot be clicked.
    const auto layout = industry_graph_layout(s.goods, s.business_kinds);
    const auto p = layout.building_positions[1];
    // At zoom 1 without pan the box starts at the layout position plus the region's corner (100,
    // 50), so this point lies 5 points inside where the mill would be.
    apply_canvas_click(s, scene, CanvasPoint{p[0] + 100.0f + 5.0f, p[1] + 50.0f + 5.0f});
    EXPECT_FALSE(s.selection);
    // Upper case still finds the bakery, so the search ignores case.
    s.search = "BAK";
    EXPECT_EQ(count_nodes(scene_of(s), GraphNode::Kind::Building), 1u);
}

TEST(CanvasScene, TextSizesStopWhileBoxesScale) {
    auto s = testing::bread_chain();
    struct Case {
        float zoom, name, workers;
    };
    // The outer cases land on the lower and upper text limits, while at zoom 1 the sizes 13 and 10
    // pass unclamped.
    for (const Case& c : {Case{0.35f, 8.0f, 7.0f}, Case{1.0f, 13.0f, 10.0f}, Case{2.5f, 16.0f, 13.0f}}) {
        s.zoom = c.zoom;
        const auto texts = all<CentredText>(scene_of(s));
        bool saw_workers = false;
        for (const auto& t : texts) {
            // Among the texts only the workers line has this colour; good and building names are
            // both white.
            if (t.color == kWorkersLine) {
                EXPECT_FLOAT_EQ(t.size, c.workers) << c.zoom;
                saw_workers = true;
            } else {
                EXPECT_FLOAT_EQ(t.size, c.name) << c.zoom;
            }
        }
        // Without this the loop could pass without having met a workers line.
        EXPECT_TRUE(saw_workers);
    }
}

TEST(CanvasScene, BuildingTextsAndWorkersLine) {
    auto s = testing::bread_chain();
    // An output that matches no good is shown by its id, hence the lower-case "cake" among the
    // display names.
    s.business_kinds[2].output_good = "cake";  // no such good
    const auto texts = all<CentredText>(scene_of(s));
    std::vector<std::string> workers;
    for (const auto& t : texts) {
        if (t.color == kWorkersLine) workers.push_back(t.text);
    }
    EXPECT_EQ(workers, (std::vector<std::string>{"4 workers \u00b7 Grain", "4 workers \u00b7 Flour",
                                                 "4 workers \u00b7 cake", "4 workers \u00b7 Timber",
                                                 "4 workers \u00b7 service / labor"}));
}

TEST(CanvasInput, WheelZoomIsClampedAndIgnoresNaN) {
    IndustryGraphState s;
    s.pan = {3.0f, 4.0f};
    apply_canvas_wheel(s, 100.0f);
    // One scroll of 100 points from zoom 1 gives the exponent 100 × 0.0018 = 0.18.
    EXPECT_FLOAT_EQ(s.zoom, std::exp(0.18f));
    EXPECT_EQ(s.pan, (std::array<float, 2>{3.0f, 4.0f}));
    // Each step multiplies by exp(0.9), about 2.46, so one step up reaches the top limit and three
    // steps down the bottom one; the others show that the zoom stays there. Exact comparison works
    // because clamping returns the limit itself.
    for (int i = 0; i < 50; ++i) apply_canvas_wheel(s, 500.0f);
    EXPECT_EQ(s.zoom, kGraphMaxZoom);
    for (int i = 0; i < 50; ++i) apply_canvas_wheel(s, -500.0f);
    EXPECT_EQ(s.zoom, kGraphMinZoom);
    apply_canvas_wheel(s, std::numeric_limits<float>::quiet_NaN());
    apply_canvas_wheel(s, 0.0f);
    EXPECT_EQ(s.zoom, kGraphMinZoom);
}

TEST(CanvasInput, DragMovesByPointsOverZoom) {
    IndustryGraphState s;
    s.zoom = 2.0f;
    apply_canvas_drag(s, CanvasPoint{10.0f, -4.0f});
    EXPECT_EQ(s.pan, (std::array<float, 2>{5.0f, -2.0f}));
    reset_industry_graph_view(s);
    EXPECT_EQ(s.pan, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(s.zoom, 1.0f);
}

TEST(CanvasInput, ClicksToggleTheNodeUnderThePointer) {
    auto s = testing::bread_chain();
    auto scene = scene_of(s);
    Box mill;
    for (const auto& t : scene.targets) {
        if (t.node == GraphNode::building(1)) mill = t.box;
    }
    apply_canvas_click(s, scene, mill.min);  // the edge counts
    EXPECT_EQ(s.selection, GraphNode::building(1));
    // Rebuilt because the selection hides nodes outside the chain, whose targets in the old scene
    // would still take clicks.
    scene = scene_of(s);
    apply_canvas_click(s, scene, CanvasPoint{kRegion.max.x - 1.0f, kRegion.max.y - 1.0f});  // background
    EXPECT_EQ(s.selection, GraphNode::building(1));
    // The box from the first scene still fits, since selecting a node changes neither the layout
    // nor the pan and zoom.
    apply_canvas_click(s, scene, mill.centre());
    EXPECT_FALSE(s.selection);
}

TEST(CanvasInput, OverlappingBoxesEachToggleInTurn) {
    IndustryGraphState s;
    s.goods = {testing::good("a")};
    s.business_kinds = {testing::kind("b", {}, std::nullopt)};
    // Built by hand so that the overlap does not depend on the layout; a click reads nothing but
    // the targets.
    CanvasScene scene;
    scene.targets = {{GraphNode::good(0), Box{{0, 0}, {10, 10}}}, {GraphNode::building(0), Box{{5, 5}, {20, 20}}}};
    // The point (7, 7) lies in both boxes. The good is selected first, then the building replaces
    // it.
    apply_canvas_click(s, scene, CanvasPoint{7, 7});
    EXPECT_EQ(s.selection, GraphNode::building(0));
    // The good's hit replaces the building as the selection, so the building's own hit selects it
    // again instead of clearing it. A click on the overlap thus cannot deselect the building.
    s.selection = GraphNode::building(0);
    apply_canvas_click(s, scene, CanvasPoint{7, 7});  // good selected, then building
    EXPECT_EQ(s.selection, GraphNode::building(0));
}

}  // namespace
}  // namespace halvane::viewer
