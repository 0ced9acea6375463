/*
 * Turns the graph state into a flat list of draw commands plus the boxes a click can hit, and
 * applies drag, wheel and click to that state. Boxes are placed first because links need both
 * their ends; then background, links, goods and buildings are appended, later ones covering
 * earlier ones. A click is tested against the targets of a scene built earlier, so that scene
 * should match what is on screen.
 */
#include "halvane/src/bin/graph/canvas_scene.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "halvane/src/bin/graph/search_filter.hpp"

namespace halvane::viewer {
namespace {

Rgb good_color(pellmark::GoodCategory c) {
    switch (c) {
        case pellmark::GoodCategory::Raw: return kGoodRaw;
        case pellmark::GoodCategory::Intermediate: return kGoodIntermediate;
        case pellmark::GoodCategory::Final: return kGoodFinal;
    }
    return kGoodRaw;
}

// Pan is in graph units and is added before scaling; the origin is in screen points and comes
// last. With p {40, 20}, pan {10, -5}, zoom 2 and origin {100, 50}, min is {200, 80}, and a 190 by
// 72 box ends at {580, 224}.
Box node_box(std::array<float, 2> p, const IndustryGraphState& s, CanvasPoint origin, float w, float h) {
    const CanvasPoint min{(p[0] + s.pan[0]) * s.zoom + origin.x, (p[1] + s.pan[1]) * s.zoom + origin.y};
    return Box{min, CanvasPoint{min.x + w * s.zoom, min.y + h * s.zoom}};
}

float clamp_size(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

std::string workers_line(const IndustryGraphState& state, const pellmark::BusinessKindDef& kind) {
    std::string output = "service / labor";
    if (kind.output_good) output = good_label(state.goods, *kind.output_good);
    return fmt::format("{} workers \u00b7 {}", kind.max_workers, output);
}

CanvasScene industry_graph_scene(const IndustryGraphState& state, const SupplyChainHighlight& highlight,
                                 const IndustryGraphLayout& layout, Box region) {
    CanvasScene scene;
    auto& out = scene.commands;
    out.emplace_back(FillBox{region, kCanvasBackground, 0.0f});
    const CanvasPoint origin = region.min;
    const bool selected_any = state.selection.has_value();
    const auto& HB = highlight.highlighted_buildings;
    const auto& HG = highlight.highlighted_goods;

    // Boxes are computed for hidden nodes too, since links index them. The layout must hold a
    // position for each good and each business kind.
    std::vector<Box> good_boxes(state.goods.size());
    for (std::size_t g = 0; g < state.goods.size(); ++g)
        good_boxes[g] = node_box(layout.good_positions[g], state, origin, kGoodBoxWidth, kGoodBoxHeight);
    std::vector<Box> building_boxes(state.business_kinds.size());
    for (std::size_t k = 0; k < state.business_kinds.size(); ++k)
        building_boxes[k] =
            node_box(layout.building_positions[k], state, origin, kBuildingBoxWidth, kBuildingBoxHeight);

    // Links, hidden buildings' included.
    const std::vector<BuildingLinks> links = building_links(state.goods, state.business_kinds);
    for (std::size_t k = 0; k < links.size(); ++k) {
        const Box& kb = building_boxes[k];
        for (std::size_t g : links[k].inputs) {
            // With a selection, a link stays only if both its ends are in the highlighted chain;
            // one shared end is not enough.
            const bool lit = HB.contains(k) && HG.contains(g);
            if (selected_any && !lit) continue;
            const Box& gb = good_boxes[g];
            // Runs to the building's centre; the building's fill, drawn later, covers the inner
            // part unless a search hides the building.
            out.emplace_back(Segment{CanvasPoint{gb.max.x, (gb.min.y + gb.max.y) * 0.5f}, kb.centre(),
                                     lit ? kInputLinkHighlighted : kInputLink, lit ? 3.0f : 1.0f});
        }
        if (links[k].output) {
            const std::size_t o = *links[k].output;
            const bool lit = HB.contains(k) && HG.contains(o);
            if (selected_any && !lit) continue;
            const Box& ob = good_boxes[o];
            out.emplace_back(Segment{CanvasPoint{kb.max.x, (kb.min.y + kb.max.y) * 0.5f},
                                     CanvasPoint{ob.min.x, (ob.min.y + ob.max.y) * 0.5f},
                                     lit ? kOutputLinkHighlighted : kOutputLink, lit ? 3.0f : 1.4f});
        }
    }

    // At zoom 0.35 the name size 4.55 is raised to 8, and at 2.5 the size 32.5 is cut to 16.
    const float name_size = clamp_size(13.0f * state.zoom, 8.0f, 16.0f);
    const float workers_size = clamp_size(10.0f * state.zoom, 7.0f, 13.0f);

    for (std::size_t g = 0; g < state.goods.size(); ++g) {
        if (selected_any && !HG.contains(g)) continue;
        const Box& b = good_boxes[g];
        out.emplace_back(FillBox{b, good_color(state.goods[g].category), 4.0f});
        out.emplace_back(StrokeBox{b, kGoodOutline, 4.0f, 1.0f});
        out.emplace_back(CentredText{b.centre(), name_size, kGoodOutline, state.goods[g].name});
        scene.targets.push_back(ClickTarget{GraphNode::good(g), b});
    }

    for (std::size_t k = 0; k < state.business_kinds.size(); ++k) {
        if (selected_any && !HB.contains(k)) continue;
        const auto& kind = state.business_kinds[k];
        // The search filters on top of the selection and does not clear it, so a selected building
        // can be hidden while its chain stays drawn.
        if (!building_passes_search(kind, state.search)) continue;
        const Box& b = building_boxes[k];
        const bool is_selected = state.selection == GraphNode::building(k);
        const Rgb fill = is_selected ? kBuildingSelected : HB.contains(k) ? kBuildingHighlighted : kBuildingPlain;
        out.emplace_back(FillBox{b, fill, 5.0f});
        out.emplace_back(StrokeBox{b, kBuildingOutline, 5.0f, is_selected ? 2.0f : 1.0f});
        const float cx = (b.min.x + b.max.x) * 0.5f;
        // The offset scales with the box even where the text size has stopped: at zoom 1 the two
        // lines sit 13 and 59 points below the top edge.
        out.emplace_back(CentredText{CanvasPoint{cx, b.min.y + 13.0f * state.zoom}, name_size, kBuildingName, kind.name});
        out.emplace_back(
            CentredText{CanvasPoint{cx, b.max.y - 13.0f * state.zoom}, workers_size, kWorkersLine, workers_line(state, kind)});
        scene.targets.push_back(ClickTarget{GraphNode::building(k), b});
    }
    return scene;
}

void apply_canvas_drag(IndustryGraphState& state, CanvasPoint delta) {
    // `node_box` multiplies pan by zoom, so dividing here keeps the graph under the pointer: at
    // zoom 2 a drag of 10 points adds 5 to pan and moves the boxes by 10.
    state.pan[0] += delta.x / state.zoom;
    state.pan[1] += delta.y / state.zoom;
}

void apply_canvas_wheel(IndustryGraphState& state, float points) {
    // NaN would pass through the min and max below, whose comparisons are then false, and stay in
    // the zoom for good.
    if (points == 0.0f || std::isnan(points)) return;
    state.zoom = std::min(std::max(state.zoom * std::exp(points * 0.0018f), kGraphMinZoom), kGraphMaxZoom);
}

void apply_canvas_click(IndustryGraphState& state, const CanvasScene& scene, CanvasPoint click) {
    // There is no break after a hit, and each hit is judged against the selection the previous one
    // left. Where a selected good overlaps a building, the good is cleared and the building then
    // selected.
    for (const ClickTarget& t : scene.targets) {
        if (!t.box.contains(click)) continue;
        if (state.selection == t.node) state.selection.reset();
        else state.selection = t.node;
    }
}

}  // namespace halvane::viewer
