#pragma once
// Road layouts for the city layout's tests and benchmarks: single roads and
// a square street grid, each road listed in the cell index.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::testing {

// A plain road between two tiles, indexed in road_cells.
inline city_layout::RoadId lay_road(city_layout::CityLayout& layout, WorldTile a, WorldTile b,
                                    std::vector<Position> interior = {}, std::uint16_t width = 3,
                                    std::uint64_t day = 0) {
    using namespace city_layout;
    RoadNetwork& net = layout.road_network;
    const RoadNodeId s = road_node_at(net, world_position(a.x, a.y), day);
    const RoadNodeId e = road_node_at(net, world_position(b.x, b.y), day);
    const RoadId id = add_road(net, s, e, width, std::move(interior), day, false);
    register_road(layout, id);
    return id;
}

// (n + 1) horizontal and (n + 1) vertical streets `spacing` tiles apart, each
// street cut into one road per crossing: 2 n (n + 1) roads.
inline std::vector<city_layout::RoadId> lay_street_grid(city_layout::CityLayout& layout, std::int32_t n,
                                                        std::int32_t spacing) {
    std::vector<city_layout::RoadId> roads;
    for (std::int32_t j = 0; j <= n; ++j) {
        for (std::int32_t i = 0; i < n; ++i) {
            roads.push_back(lay_road(layout, {i * spacing, j * spacing}, {(i + 1) * spacing, j * spacing}));
            roads.push_back(lay_road(layout, {j * spacing, i * spacing}, {j * spacing, (i + 1) * spacing}));
        }
    }
    return roads;
}

}  // namespace halvane::testing
