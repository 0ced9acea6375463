#include "halvane/src/bin/map/painter.hpp"

#include <gtest/gtest.h>

#include "halvane/src/bin/snapshot/lineage_color.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane::viewer {
namespace {

// One settlement with a small layout, a second one, a route, an army, a
// settler party and a shipment, on a 16 x 16 world of 10-tile chunks.
std::shared_ptr<ViewSnapshot> small_snapshot() {
    auto s = std::make_shared<ViewSnapshot>();
    s->world = testing::small_world(16, 16, [](std::uint32_t, std::uint32_t) { return true; }, {}, 10);
    s->world_cells = {16, 16};
    s->chunk_size = 10;
    s->world_tiles = {160, 160};
    s->day = 10;
    SettlementView a;
    a.id = SettlementId(0);
    a.name = "Aster";
    a.chunk_x = 0;
    a.chunk_y = 0;
    a.summary.population = 40;
    a.roads.push_back(RoadView{{{0, 5}, {10, 5}}, 2});
    ParcelView p;
    p.kind_name = "Bakery";
    p.land_use = 1;
    p.operational = true;
    p.workers = 2;
    p.max_workers = 4;
    p.polygon = {{2, 0}, {6, 0}, {6, 4}, {2, 4}};
    a.parcels.push_back(p);
    a.frontage_lines.push_back(RoadView{{{2, 0}, {6, 0}}, 1});
    SettlementView b;
    b.id = SettlementId(1);
    b.name = "Brin";
    b.civilisation = 1;
    b.chunk_x = 4;
    b.chunk_y = 0;
    b.summary.population = 10;
    s->settlements = {a, b};
    s->route_links.push_back(RouteLink{3, SettlementId(0), SettlementId(1), 4.0f, true, false});
    s->trade_links.push_back(TradeLink{"1.0 food", 5, 15, SettlementId(0), SettlementId(1)});
    s->armies.push_back(ArmyMarker{0.5f, 0.25f, SettlementId(1), SettlementId(0), 12});
    s->settler_party_markers.push_back(SettlerPartyMarker{"claim · crown colony · 90% morale", 0, 4, 7, 0.5f, SettlementId(0)});
    return s;
}

PaintInput input_for(const ViewSnapshot& s, float zoom) {
    PaintInput in;
    in.region = ScreenRect{{0, 0}, {400, 400}};
    in.snapshot = &s;
    in.pan = {20, 5};
    in.zoom = zoom;
    in.selection = SettlementId(0);
    return in;
}

template <class T>
std::vector<T> all_of(const DrawList& list) {
    std::vector<T> out;
    for (const auto& c : list) {
        if (const auto* t = std::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
}

bool has_text(const DrawList& list, const std::string& text) {
    for (const auto& t : all_of<DrawText>(list)) {
        if (t.text == text) return true;
    }
    return false;
}

TEST(PaintMap, RouteShipmentArmySettlersAndMarkers) {
    const auto s = small_snapshot();
    const PaintResult r = paint_map(input_for(*s, 2.0f));  // 20 points per chunk
    EXPECT_TRUE(has_text(r.commands, "3d"));
    EXPECT_TRUE(has_text(r.commands, "ARMY 12 · 50% supply"));
    EXPECT_TRUE(has_text(r.commands, "SETTLERS 7 · claim · crown colony · 90% morale"));
    EXPECT_TRUE(has_text(r.commands, "1.0 food"));
    EXPECT_TRUE(has_text(r.commands, "Aster"));
    EXPECT_TRUE(has_text(r.commands, "Brin"));
    // The route: width 1 + 0.08 * sqrt(4), the open colour.
    const auto lines = all_of<DrawLine>(r.commands);
    const auto route = std::ranges::find_if(lines, [](const DrawLine& l) { return std::abs(l.width - 1.16f) < 1e-5f; });
    ASSERT_NE(route, lines.end());
    EXPECT_EQ(route->color, unmultiplied(80, 190, 225, 105));
    // The army a quarter of the way from Brin to Aster (link centres 45 and 5 on x).
    const Vec2 c{200, 200};
    const auto circles = all_of<DrawCircle>(r.commands);
    const Vec2 army = map_to_screen({45.0f - 0.25f * 40.0f, 5.0f}, c, {20, 5}, 2.0f);
    EXPECT_NE(std::ranges::find_if(circles, [&](const DrawCircle& d) {
                  return d.radius == 6.0f && std::abs(d.centre[0] - army[0]) < 1e-3f && d.width == 0.0f;
              }),
              circles.end());
    // The shipment half way (day 10 of 5..15).
    const Vec2 ship = map_to_screen({25.0f, 5.0f}, c, {20, 5}, 2.0f);
    EXPECT_NE(std::ranges::find_if(circles, [&](const DrawCircle& d) {
                  return d.radius == 4.0f && std::abs(d.centre[0] - ship[0]) < 1e-3f;
              }),
              circles.end());
    // Markers: the larger town has the full radius plus the selection's 2.5.
    const Rgba8 aster = lineage_color(0, {});
    EXPECT_NE(std::ranges::find_if(circles, [&](const DrawCircle& d) {
                  return d.radius == 12.5f && d.color == opaque(aster.r, aster.g, aster.b);
              }),
              circles.end());
    // The parcel: fill scaled by 0.84, zone letter or name label.
    const auto paths = all_of<DrawPath>(r.commands);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].fill, (Color{195, 138, 55, 214}));
    EXPECT_EQ(paths[0].stroke, opaque(255, 221, 88));
    // 8 x 8 points hold neither the name nor the zone letter.
    EXPECT_FALSE(has_text(r.commands, "C"));
    EXPECT_FALSE(has_text(r.commands, "Bakery"));
}

TEST(PaintMap, GridsFadeInWithZoom) {
    EXPECT_EQ(chunk_grid_alpha(10.0f), 0);
    EXPECT_EQ(chunk_grid_alpha(24.0f), 65);
    EXPECT_EQ(tile_grid_alpha(2.5f), 0);
    EXPECT_EQ(tile_grid_alpha(6.0f), 25);
}

TEST(PaintMap, DeadSettlementsAndLayoutCulling) {
    auto s = small_snapshot();
    s->settlements[1].summary.population = 0;
    PaintInput in = input_for(*s, 0.05f);
    in.selection.reset();
    const PaintResult r = paint_map(in);
    EXPECT_TRUE(all_of<DrawPath>(r.commands).empty());  // below 0.12 points per tile, no plans
    const auto circles = all_of<DrawCircle>(r.commands);
    EXPECT_NE(std::ranges::find_if(circles, [](const DrawCircle& d) { return d.radius == 2.0f && d.color == opaque(150, 45, 45); }),
              circles.end());
    in.zoom = 1.0f;
    EXPECT_TRUE(has_text(paint_map(in).commands, "Brin [DEAD]"));
}

// Plans are drawn only where they can be seen: a shape wholly outside the
// region, or a parcel under a pixel and a half across, gives no command.
TEST(PaintMap, ShapesOutsideTheViewAndSpecksAreNotDrawn) {
    auto s = small_snapshot();
    // Aster's marker small (not selected, beside a far bigger town), so
    // that it hides none of the plan.
    s->settlements[1].summary.population = 4000;
    // The 4-tile parcel and the road from x 0 to 10 at y 5; region 400 x 400.
    struct Case {
        const char* what;
        Vec2 pan;
        float zoom;
        bool parcel;
        bool road;
    };
    const Case cases[] = {
        {"both in view", {4, 2}, 8.0f, true, true},
        {"panned far right: both outside", {200, 2}, 8.0f, false, false},
        {"road crosses the view, its ends outside", {5, 5.5f}, 200.0f, false, true},
        {"parcel 1.6 points across", {4, 2}, 0.4f, true, true},
        {"parcel 1.2 points across: a speck", {4, 2}, 0.3f, false, true},
    };
    for (const Case& c : cases) {
        PaintInput in = input_for(*s, c.zoom);
        in.pan = c.pan;
        in.selection.reset();
        const PaintResult r = paint_map(in);
        EXPECT_EQ(!all_of<DrawPath>(r.commands).empty(), c.parcel) << c.what;
        const auto lines = all_of<DrawLine>(r.commands);
        const bool road = std::ranges::any_of(lines, [](const DrawLine& l) { return l.color == opaque(220, 211, 190); });
        EXPECT_EQ(road, c.road) << c.what;
    }
    // A speck under the resting pointer gives the tile's tooltip, not its own.
    PaintInput in = input_for(*s, 0.3f);
    in.pan = {4, 2};
    in.tooltip_anchor = Vec2{200, 200};
    const PaintResult r = paint_map(in);
    ASSERT_TRUE(r.tooltip);
    EXPECT_EQ(r.tooltip->subtitle, "Terrain, this tile");
}

// Far out a town's plan shrinks under its marker, which is drawn over it
// opaque: the roads and frontage lines there give no command. The marker of
// the selected Aster, centred on (5, 5), is 12.5 points across as the
// biggest town, 5.3 beside a hundred times bigger one.
TEST(PaintMap, APlanUnderItsMarkerIsNotDrawn) {
    const struct {
        float zoom;
        std::uint64_t other_population;
        bool drawn;
    } cases[] = {
        {0.05f, 10, false}, {1.0f, 10, false}, {2.0f, 10, true}, {0.6f, 10, false}, {0.6f, 4000, true},
    };
    for (const auto& c : cases) {
        auto s = small_snapshot();
        s->settlements[1].summary.population = c.other_population;
        const PaintResult r = paint_map(input_for(*s, c.zoom));
        const auto lines = all_of<DrawLine>(r.commands);
        const auto drawn = [&](Color colour) {
            return std::ranges::any_of(lines, [&](const DrawLine& l) { return l.color == colour; });
        };
        EXPECT_EQ(drawn(opaque(220, 211, 190)), c.drawn) << "road at " << c.zoom << " beside " << c.other_population;
        EXPECT_EQ(drawn(opaque(196, 168, 112)), c.drawn) << "frontage at " << c.zoom << " beside " << c.other_population;
    }
}

TEST(PaintMap, TheParcelUnderTheAnchorGivesTheTooltip) {
    const auto s = small_snapshot();
    PaintInput in = input_for(*s, 8.0f);
    in.pan = {4, 2};
    in.tooltip_anchor = Vec2{200, 200};  // map point (4, 2), inside the parcel
    const PaintResult r = paint_map(in);
    ASSERT_TRUE(r.tooltip);
    EXPECT_EQ(r.tooltip->title, "Bakery");
    EXPECT_EQ(r.tooltip->subtitle, "Commercial, operational, understaffed");
    // 32 x 32 points: the letter; "Bakery" wants 6.5 points a character.
    EXPECT_TRUE(has_text(r.commands, "C"));
    EXPECT_FALSE(has_text(r.commands, "Bakery"));
    in.zoom = 12.0f;
    EXPECT_TRUE(has_text(paint_map(in).commands, "Bakery"));
    in.zoom = 8.0f;
    // Off the parcel: the tile under the anchor.
    in.tooltip_anchor = Vec2{360, 360};
    const PaintResult tile = paint_map(in);
    ASSERT_TRUE(tile.tooltip);
    EXPECT_EQ(tile.tooltip->subtitle, "Terrain, this tile");
}

// Three enemies of the selection's civilisation, two of them side by side.
TEST(PaintMap, WarLabelsThatWouldCoverEachOtherAreLeftOut) {
    auto s = small_snapshot();
    SettlementView c = s->settlements[1];
    c.id = SettlementId(2);
    c.name = "Cato";
    c.civilisation = 2;
    c.chunk_y = 1;
    SettlementView d = s->settlements[1];
    d.id = SettlementId(3);
    d.name = "Dorn";
    d.civilisation = 3;
    d.chunk_x = 0;
    d.chunk_y = 12;
    s->settlements.push_back(c);
    s->settlements.push_back(d);
    s->capitals = {{0, SettlementId(0)}, {1, SettlementId(1)}, {2, SettlementId(2)}, {3, SettlementId(3)}};
    s->war_pairs = {{0, 1}, {2, 0}, {0, 3}};
    const auto war_labels = [](const DrawList& list) {
        std::vector<std::string> out;
        for (const DrawText& t : all_of<DrawText>(list)) {
            if (t.text.starts_with("AT WAR")) out.push_back(t.text);
        }
        return out;
    };
    const std::vector<std::string> all{"AT WAR · Brin", "AT WAR · Cato", "AT WAR · Dorn"};
    // Zoomed in, the labels lie apart.
    EXPECT_EQ(war_labels(paint_map(input_for(*s, 8.0f)).commands), all);
    // At 5 points a chunk the first two labels would lie 2.5 points apart.
    const DrawList far = paint_map(input_for(*s, 0.5f)).commands;
    EXPECT_EQ(war_labels(far), (std::vector<std::string>{"AT WAR · Brin", "AT WAR · Dorn"}));
    // Every line is still drawn: 12 dashes to each enemy.
    const auto red_lines = std::ranges::count_if(all_of<DrawLine>(far), [](const DrawLine& l) {
        return l.color == opaque(225, 70, 60);
    });
    EXPECT_EQ(red_lines, 36);
}

}  // namespace
}  // namespace halvane::viewer
