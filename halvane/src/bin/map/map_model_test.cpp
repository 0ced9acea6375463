#include "halvane/src/bin/map/map_model.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "halvane/src/bin/shell/test_viewer_state.hpp"

namespace halvane::viewer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Rig = viewer_testing::StateRig;

std::shared_ptr<ViewSnapshot> world_with(std::vector<std::pair<std::int32_t, std::int32_t>> chunks) {
    auto s = std::make_shared<ViewSnapshot>();
    s->world_cells = {64, 64};
    s->chunk_size = 10;
    s->world_tiles = {640, 640};
    std::uint16_t id = 0;
    for (auto [x, y] : chunks) {
        SettlementView v;
        v.id = SettlementId(id++);
        v.chunk_x = x;
        v.chunk_y = y;
        s->settlements.push_back(v);
    }
    return s;
}

TEST(VisibleTileRect, ClampsAndSaturates) {
    const ScreenRect r{{0, 0}, {100, 50}};
    // Zoom 1, pan 0: 100 tiles across centred on the world's middle.
    EXPECT_EQ(visible_tile_rect(r, 640, 640, 320, 320, {0, 0}, 1.0f), (TileRange{270, 370, 295, 345}));
    // Past the world's edge the range stops at its last tile.
    EXPECT_EQ(visible_tile_rect(r, 640, 640, 320, 320, {400, -400}, 1.0f), (TileRange{639, 639, 0, 0}));
    // Zoomed far out the whole world is in view.
    EXPECT_EQ(visible_tile_rect(r, 640, 640, 320, 320, {0, 0}, 0.01f), (TileRange{0, 639, 0, 639}));
}

TEST(PickMarker, NearestWithinFourteenPointsEarlierOnTies) {
    auto s = world_with({{0, 0}, {2, 0}, {1, 0}});
    const ScreenRect region{{0, 0}, {200, 200}};  // centre (100, 100)
    // Zoom 1: marker centres at tiles 5, 25 and 15 on x, 5 on y.
    EXPECT_EQ(pick_marker(*s, {0, 0}, 1.0f, region, Vec2{105, 105}), SettlementId(0));
    EXPECT_EQ(pick_marker(*s, {0, 0}, 1.0f, region, Vec2{110, 105}), SettlementId(0));  // tie with #2: earlier
    EXPECT_EQ(pick_marker(*s, {0, 0}, 1.0f, region, Vec2{117, 105}), SettlementId(2));
    EXPECT_EQ(pick_marker(*s, {0, 0}, 1.0f, region, Vec2{125, 119}), SettlementId(1));  // exactly 14 away
    EXPECT_EQ(pick_marker(*s, {0, 0}, 1.0f, region, Vec2{125, 120}), std::nullopt);
    EXPECT_EQ(pick_marker(*s, {0, 0}, 1.0f, region, std::nullopt), std::nullopt);
}

TEST(MarkerCentre, IntegerHalfOfTheChunk) {
    SettlementView v;
    v.chunk_x = -1;
    v.chunk_y = 2;
    EXPECT_EQ(marker_centre(v, 5), (Vec2{-3.0f, 12.0f}));  // 5 / 2 truncates to 2
    EXPECT_EQ(link_centre(-1, 2, 5), (Vec2{-2.5f, 12.5f}));
}

TEST(MapZoom, AnchoredAndBounded) {
    Rig rig;
    ViewerState& s = *rig.state;
    s.snapshot = world_with({});
    const ScreenRect region{{0, 0}, {640, 320}};  // fits at 0.5 points per tile
    s.zoom = 1.0f;
    s.pan = {0, 0};
    const Vec2 anchor{480, 160};  // 160 points right of the centre
    const Vec2 before = screen_to_map(anchor, region.centre(), s.pan, s.zoom);
    apply_zoom(s, 2.0f, anchor, region);
    EXPECT_FLOAT_EQ(s.zoom, 2.0f);
    const Vec2 after = screen_to_map(anchor, region.centre(), s.pan, s.zoom);
    EXPECT_NEAR(after[0], before[0], 1e-4f);
    EXPECT_NEAR(after[1], before[1], 1e-4f);
    EXPECT_FALSE(s.auto_fit);
    apply_zoom(s, 1000.0f, std::nullopt, region);
    EXPECT_EQ(s.zoom, 32.0f);
    apply_zoom(s, 1e-6f, std::nullopt, region);
    EXPECT_FLOAT_EQ(s.zoom, 0.25f);  // half of the fitting 0.5
    EXPECT_NEAR(zoom_factor(kPointsPerNotch, 1.0f), std::exp(50.0f * 0.0018f), 1e-6f);
}

TEST(MapDrag, MovesThePanAndStopsAutoFit) {
    Rig rig;
    ViewerState& s = *rig.state;
    s.zoom = 2.0f;
    apply_drag(s, {10, -4});
    EXPECT_EQ(s.pan, (Vec2{-5.0f, 2.0f}));
    EXPECT_FALSE(s.auto_fit);
}

TEST(HoverRest, ThreePointsAndThreeHundredFiftyMilliseconds) {
    std::optional<HoverAnchor> anchor;
    const auto t0 = Clock::now();
    EXPECT_FALSE(hover_rest(anchor, Vec2{10, 10}, t0));
    ASSERT_TRUE(anchor);
    EXPECT_FALSE(hover_rest(anchor, Vec2{12, 12}, t0 + 349ms));
    EXPECT_EQ(hover_rest(anchor, Vec2{12, 12}, t0 + 350ms), (Vec2{10, 10}));  // jitter keeps the anchor
    EXPECT_FALSE(hover_rest(anchor, Vec2{14, 10}, t0 + 400ms));              // strayed: a new anchor
    EXPECT_EQ(anchor->position, (Vec2{14, 10}));
    EXPECT_FALSE(hover_rest(anchor, std::nullopt, t0 + 900ms));
    EXPECT_FALSE(anchor);
}

TEST(HoverRest, WaitUntilTheTooltipIsDue) {
    const auto t0 = Clock::now();
    EXPECT_FALSE(hover_rest_wait(std::nullopt, t0));
    const std::optional<HoverAnchor> anchor = HoverAnchor{Vec2{10, 10}, t0};
    EXPECT_EQ(hover_rest_wait(anchor, t0), 350ms);
    EXPECT_EQ(hover_rest_wait(anchor, t0 + 100ms), 250ms);
    EXPECT_FALSE(hover_rest_wait(anchor, t0 + 350ms));  // due: the frame shows it
    // A clock that reads earlier than the anchor waits for the anchor's
    // time plus the rest.
    EXPECT_EQ(hover_rest_wait(anchor, t0 - 5ms), 355ms);
}

TEST(TooltipPlacement, FlipsLeftNearTheRightEdge) {
    const ScreenRect region{{100, 0}, {900, 600}};
    EXPECT_EQ(place_tooltip({200, 50}, region).position, (Vec2{218, 68}));
    EXPECT_EQ(place_tooltip({200, 50}, region).width, 340.0f);
    EXPECT_EQ(place_tooltip({700, 50}, region).position, (Vec2{700 - 18 - 340, 68}));
    EXPECT_EQ(place_tooltip({0, 0}, ScreenRect{{0, 0}, {100, 100}}).width, 120.0f);
    // Kept 6 points inside the region; too tall a box keeps its top edge.
    EXPECT_EQ(keep_inside({218, 580}, {340, 200}, region, 6.0f), (Vec2{218, 394}));
    EXPECT_EQ(keep_inside({50, 10}, {100, 100}, region, 6.0f), (Vec2{106, 10}));
    EXPECT_EQ(keep_inside({200, 100}, {100, 900}, region, 6.0f), (Vec2{200, 6}));
}

}  // namespace
}  // namespace halvane::viewer
