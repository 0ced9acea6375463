#pragma once
// STAND-IN for the city layout, until the layout module lands: the least of
// its record and road network that a new settlement needs to lay its
// founding road. The layout module replaces this file.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/src/lib/utils/position.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

using RoadNodeId = std::uint32_t;
using RoadId = std::uint32_t;

struct CityStyle {
    float regularity = 0.0f;
    float zoning = 0.0f;
    float density = 0.0f;
    float monumentality = 0.0f;
    float road_hierarchy = 0.0f;
    friend bool operator==(const CityStyle&, const CityStyle&) = default;
};

CityStyle city_style_from_culture(const pellmark::CulturalValues& values, float centralization);

struct RoadNode {
    Position position;
    std::uint64_t built_day = 0;
    friend bool operator==(const RoadNode&, const RoadNode&) = default;
};

struct Road {
    std::vector<Position> polyline;
    std::uint64_t built_day = 0;
    RoadNodeId start = 0;
    RoadNodeId end = 0;
    std::uint16_t width = 1;
    bool court_lane = false;
    bool active = true;
    friend bool operator==(const Road&, const Road&) = default;
};

struct RoadNetwork {
    std::map<RoadNodeId, RoadNode> nodes;
    std::map<RoadId, Road> roads;
    std::uint32_t next_road_id = 0;
    std::uint32_t next_node_id = 0;
    friend bool operator==(const RoadNetwork&, const RoadNetwork&) = default;
};

// The road a new settlement asks the layout to lay: west to east through
// the centre tile.
struct FoundingRoadRequest {
    Position start;
    Position end;
    std::uint16_t width = 1;
    std::uint64_t day = 0;
    friend bool operator==(const FoundingRoadRequest&, const FoundingRoadRequest&) = default;
};

// The least of a parcel the settlement summary reads.
struct Parcel {
    std::vector<Position> outline;
    friend bool operator==(const Parcel&, const Parcel&) = default;
};

struct CityLayout {
    std::map<std::uint32_t, Parcel> parcels;  // by ParcelId
    std::map<std::uint32_t, std::vector<Position>> cleared_footprints;
    RoadNetwork road_network;
    // 64-tile cell -> roads; ordered here so the stand-in is easy to compare.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<RoadId>> road_cells;
    Position centre;
    double urban_radius = 0.0;
    CityStyle style;
    RoadId founding_road = 0;
    bool subdivision_flag = true;
    bool grid_plan = false;
    bool founding_road_built_on = false;
    friend bool operator==(const CityLayout&, const CityLayout&) = default;
};

// A plan holding only the requested founding road (nodes 0 and 1, road 0).
CityLayout found_city_layout(const Position& centre, const CityStyle& style, const FoundingRoadRequest& road);

}  // namespace halvane
