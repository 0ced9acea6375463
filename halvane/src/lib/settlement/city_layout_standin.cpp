/*
 * Turns cultural values into style weights and lays out a plan with one road. The road's end nodes
 * are stored first, then the road that names them, and last the coarse cells it touches, which
 * refer to it by id.
 */
#include "halvane/src/lib/settlement/city_layout_standin.hpp"

#include <algorithm>

#include "halvane/src/lib/utils/clamp.hpp"

namespace halvane {

CityStyle city_style_from_culture(const pellmark::CulturalValues& v, float ce) {
    CityStyle s;
    // The weights add up to 1, as they do for zoning, density and road hierarchy, so inputs
    // between 0 and 1 already give a result in that range.
    s.regularity = clamp_keep_nan(0.3f * v.hierarchy + 0.15f * v.militarism + 0.1f * v.tradition + 0.45f * ce, 0, 1);
    s.zoning = clamp_keep_nan(0.25f * v.hierarchy + 0.15f * v.collectivism + 0.15f * v.militarism + 0.45f * ce, 0, 1);
    // Nature affinity counts in reverse: the stronger it is, the lower the density.
    s.density = clamp_keep_nan(0.25f * v.openness + 0.2f * v.expansionism + 0.25f * (1.0f - v.nature_affinity) +
                                   0.15f * v.private_property + 0.15f * ce,
                               0, 1);
    s.monumentality = clamp_keep_nan(v.monumentalism, 0, 1);
    s.road_hierarchy = clamp_keep_nan(0.4f * v.hierarchy + 0.35f * ce + 0.25f * v.monumentalism, 0, 1);
    return s;
}

CityLayout found_city_layout(const Position& centre, const CityStyle& style, const FoundingRoadRequest& road) {
    CityLayout layout;
    layout.centre = centre;
    layout.style = style;
    RoadNetwork& net = layout.road_network;
    const RoadNodeId a = net.next_node_id++;
    net.nodes.emplace(a, RoadNode{road.start, road.day});
    const RoadNodeId b = net.next_node_id++;
    net.nodes.emplace(b, RoadNode{road.end, road.day});
    const RoadId id = net.next_road_id++;
    // The polyline stays empty; the course of the road is given by its two end nodes.
    net.roads.emplace(id, Road{{}, road.day, a, b, road.width, false, true});
    layout.founding_road = id;

    const WorldTile ta = position_to_world_tile(road.start);
    const WorldTile tb = position_to_world_tile(road.end);
    // Shifting by 6 divides by 64 and rounds down, also below zero: tiles 60 and 70 fall in cells
    // 0 and 1, tile -1 in cell -1. Taking min and max lets the road's ends come in either order.
    for (std::int32_t cy = std::min(ta.y, tb.y) >> 6; cy <= (std::max(ta.y, tb.y) >> 6); ++cy) {
        for (std::int32_t cx = std::min(ta.x, tb.x) >> 6; cx <= (std::max(ta.x, tb.x) >> 6); ++cx) {
            auto& list = layout.road_cells[{cx, cy}];
            if (list.empty() || list.back() != id) list.push_back(id);
        }
    }
    return layout;
}

}  // namespace halvane
