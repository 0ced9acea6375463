/*
 * Gives districts their names, bearings and centres, and keeps the road cell index in step with
 * the road network. Registering or unregistering a road raises the plan's revision, turns the road
 * into its points and hands each consecutive pair to the index. Both read the road from the
 * network, so register it after adding it there and unregister it before removing it.
 */
#include "halvane/src/lib/city_layout/layout.hpp"

#include <numbers>

#include "platform/error.hpp"

namespace halvane::city_layout {
namespace {

std::vector<Position> registered_points(const CityLayout& layout, RoadId id) {
    const RoadNetwork& n = layout.road_network;
    auto road = n.roads.find(id);
    if (road == n.roads.end()) platform::fatal("new road must exist");
    if (!n.nodes.contains(road->second.start)) platform::fatal("road start must exist");
    if (!n.nodes.contains(road->second.end)) platform::fatal("road end must exist");
    return road_points(n.nodes, road->second);
}

}  // namespace

const char* to_string(DistrictKind kind) {
    switch (kind) {
        case DistrictKind::MixedUse: return "MixedUse";
        case DistrictKind::Residential: return "Residential";
        case DistrictKind::Commercial: return "Commercial";
        case DistrictKind::Industrial: return "Industrial";
        case DistrictKind::Civic: return "Civic";
        case DistrictKind::Agricultural: return "Agricultural";
        case DistrictKind::Extractive: return "Extractive";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return "?";
}

double district_bearing(DistrictKind kind) {
    double degrees = 0.0;
    switch (kind) {
        case DistrictKind::MixedUse: degrees = 0.0; break;
        case DistrictKind::Residential: degrees = 35.0; break;
        case DistrictKind::Commercial: degrees = -25.0; break;
        case DistrictKind::Industrial: degrees = 160.0; break;
        case DistrictKind::Civic: degrees = -150.0; break;
        case DistrictKind::Agricultural: degrees = 90.0; break;
        case DistrictKind::Extractive: degrees = -90.0; break;
    }
    return degrees * std::numbers::pi / 180.0;
}

std::pair<double, double> district_centre(const CityLayout& layout, DistrictId district) {
    auto it = layout.districts.find(district);
    if (it == layout.districts.end()) platform::fatal("district must exist");
    const TileF p = tile_f(it->second.position);
    // Weights the anchor at 65% and the mean of the blocks at 35%: an anchor at x 100 with a mean
    // of 200 gives 135.
    return {0.65 * p.x + 0.35 * it->second.mean_x, 0.65 * p.y + 0.35 * it->second.mean_y};
}

void register_road(CityLayout& layout, RoadId road) {
    ++layout.revision.value;
    const std::vector<Position> points = registered_points(layout, road);
    // Writing the bound as i + 1 keeps an empty list from wrapping the unsigned size, so fewer
    // than two points index nothing.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) index_road_cells(layout.road_cells, road, points[i], points[i + 1]);
}

void unregister_road(CityLayout& layout, RoadId road) {
    ++layout.revision.value;
    const RoadNetwork& n = layout.road_network;
    const std::vector<Position> points = road_points(n.nodes, road_at(n, road));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        unindex_road_segment(layout.road_cells, road, points[i], points[i + 1]);
    }
}

}  // namespace halvane::city_layout
