/*
 * Checks the fit, the framing of a settlement and the screen transform on small square worlds
 * whose numbers can be worked out by hand. Each test drives one state through several calls in
 * turn, so every expectation depends on the zoom, pan and map size left by the steps before it.
 */
#include "halvane/src/bin/map/map_view.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/shell/test_viewer_state.hpp"

namespace halvane::viewer {
namespace {

using Rig = viewer_testing::StateRig;

// Returns a pointer to a mutable snapshot, so a test can go on adding settlements and roads after
// handing it to the state.
std::shared_ptr<ViewSnapshot> world(std::uint32_t cells, std::uint32_t chunk) {
    auto s = std::make_shared<ViewSnapshot>();
    s->world_cells = {cells, cells};
    s->chunk_size = chunk;
    return s;
}

TEST(MapFit, FitsTheWholeWorldAndRefitsOnlyOnRealResizes) {
    Rig rig;
    ViewerState& s = *rig.state;
    s.snapshot = world(64, 32);  // 2048 tiles
    update_fit(s, {1000, 800});
    // The world is 2048 units both ways, so the shorter side of the region decides: 800 * 0.96 /
    // 2048 = 0.375.
    EXPECT_FLOAT_EQ(s.zoom, 800.0f * 0.96f / 2048.0f);
    EXPECT_TRUE(s.zoom_set);
    EXPECT_FALSE(s.fit_pending);
    EXPECT_EQ(s.pan, (std::array<float, 2>{0, 0}));
    s.zoom = 3.0f;
    update_fit(s, {1001, 800});  // squared change 1: no refit
    EXPECT_EQ(s.zoom, 3.0f);
    // Measured from the 1001 of the call before, the change is 2 and its square 4, which is above
    // 1.
    update_fit(s, {1003, 800});
    EXPECT_FLOAT_EQ(s.zoom, 800.0f * 0.96f / 2048.0f);
    s.auto_fit = false;
    s.zoom = 3.0f;
    // A large resize, but with auto fit off and no fit pending the zoom set by hand stays.
    update_fit(s, {500, 500});
    EXPECT_EQ(s.zoom, 3.0f);
}

TEST(MapFit, OddWorldsAreCentredOnTheirIntegerHalves) {
    Rig rig;
    ViewerState& s = *rig.state;
    s.snapshot = world(65, 10);  // chunks -32..32: tiles -320..330
    const WorldBounds b = map_world_bounds(*s.snapshot);
    EXPECT_EQ(b.min_x, -320.0);
    EXPECT_EQ(b.max_x, 330.0);
    update_fit(s, {650, 650});
    EXPECT_FLOAT_EQ(s.pan[0], 5.0f);
    // The world's corner lands where the fit put it.
    const auto corner = to_screen(s, {325, 325}, {b.min_x, b.min_y});
    // The zoom is 0.96 and the pan 5, so the corner at -320 lands at 325 + (-320 - 5) * 0.96 = 13.
    EXPECT_NEAR(corner[0], 325.0f - 325.0f * 0.96f, 1e-3f);
}

TEST(FocusSettlement, FramesThePlanOrUsesTheConstants) {
    Rig rig;
    ViewerState& s = *rig.state;
    auto snap = world(64, 32);
    SettlementView v;
    v.id = SettlementId(3);
    v.chunk_x = 2;
    v.chunk_y = -1;
    snap->settlements.push_back(v);
    s.snapshot = snap;
    focus_selected_settlement(s);  // no selection: nothing
    EXPECT_EQ(s.zoom, 0.0f);
    s.selection = SettlementId(9);
    focus_selected_settlement(s);  // no such view: nothing
    EXPECT_EQ(s.zoom, 0.0f);
    s.selection = SettlementId(3);
    s.auto_fit = true;
    focus_selected_settlement(s);  // a single point: divisor 1, clamped to 12
    EXPECT_EQ(s.zoom, 12.0f);
    // The chunk's centre: 2 * 32 + 16 = 80 and -1 * 32 + 16 = -16.
    EXPECT_EQ(s.pan, (std::array<float, 2>{80.0f, -16.0f}));
    EXPECT_FALSE(s.auto_fit);
    EXPECT_TRUE(s.zoom_set);

    RoadView road;
    road.points = {{60, -30}, {160, 10}};  // the box is 100 x 40 with the centre
    // The state shares this snapshot, so the road is seen without assigning it again.
    snap->settlements[0].roads.push_back(road);
    focus_selected_settlement(s);  // before any map frame: 688 and 516
    // The width limits: 688 / 100 = 6.88 against 516 / 40 = 12.9.
    EXPECT_FLOAT_EQ(s.zoom, std::min(688.0f / 100.0f, 516.0f / 40.0f));
    EXPECT_EQ(s.pan, (std::array<float, 2>{110.0f, -10.0f}));
    s.map_size = {500, 300};
    focus_selected_settlement(s);
    // With a region size known, the width limits again: 4.3 against 6.45.
    EXPECT_FLOAT_EQ(s.zoom, std::min(500.0f * 0.86f / 100.0f, 300.0f * 0.86f / 40.0f));
}

}  // namespace
}  // namespace halvane::viewer
