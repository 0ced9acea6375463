/*
 * Seeds an empty layout with two end nodes, then the road joining them.
 */
#include "halvane/src/lib/city_layout/founding.hpp"

namespace halvane::city_layout {

CityLayout found_city_layout(const Position& centre, const CityStyle& style, const FoundingRoadRequest& road) {
    CityLayout layout;
    layout.centre = centre;
    layout.style = style;
    RoadNetwork& net = layout.road_network;
    // Start goes first so that it takes node 0.
    const RoadNodeId a = road_node_at(net, road.start, road.day);
    const RoadNodeId b = road_node_at(net, road.end, road.day);
    layout.founding_road = add_road(net, a, b, road.width, {}, road.day, false);
    // add_road sees only the network, so road_cells needs this separate step.
    register_road(layout, layout.founding_road);
    return layout;
}

}  // namespace halvane::city_layout
