#pragma once
// Consistency checks of a town's plan for property tests: every broken
// invariant becomes one line of the returned text (empty when sound).

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::testing {

inline std::string layout_invariant_faults(const city_layout::CityLayout& layout) {
    using namespace city_layout;
    std::string faults;
    auto fault = [&faults](std::string line) { faults += line + "\n"; };
    const RoadNetwork& net = layout.road_network;

    std::map<RoadNodeId, std::uint32_t> ends;
    std::map<NodePair, std::uint32_t> pairs;
    for (const auto& [id, road] : net.roads) {
        if (!net.nodes.contains(road.start) || !net.nodes.contains(road.end)) fault(fmt::format("{} lost a node", id));
        if (road.start == road.end) fault(fmt::format("{} is a loop", id));
        ++ends[road.start];
        ++ends[road.end];
        ++pairs[node_pair(road.start, road.end)];
        if (!road.second_series && (!net.plain_nodes.contains(road.start) || !net.plain_nodes.contains(road.end))) {
            fault(fmt::format("{} has an end outside the plain nodes", id));
        }
    }
    for (const auto& [node, count] : ends) {
        auto d = net.degrees.find(node);
        if (d == net.degrees.end() || d->second != count) {
            fault(fmt::format("{} degree {} for {} road ends", node, d == net.degrees.end() ? 0 : d->second, count));
        }
    }
    for (const auto& [node, degree] : net.degrees) {
        if (!ends.contains(node)) fault(fmt::format("{} has degree {} but no road", node, degree));
    }
    if (net.edges.size() != pairs.size()) fault(fmt::format("{} edges for {} road pairs", net.edges.size(), pairs.size()));
    for (const auto& [pair, count] : pairs) {
        auto e = net.edges.find(pair);
        if (e == net.edges.end() || e->second != count) {
            fault(fmt::format("edge {}-{} does not match its {} roads", pair.first, pair.second, count));
        }
    }
    for (const auto& [id, node] : net.nodes) {
        auto it = net.node_index.find(node.position);
        if (it == net.node_index.end() || it->second != id) fault(fmt::format("{} missing from the position index", id));
    }
    if (net.node_index.size() != net.nodes.size()) fault("position index and nodes differ in size");

    // road_cells lists exactly the cells of the indexed roads' segments.
    std::map<Cell, std::set<RoadId>> expected;
    for (const auto& [id, road] : net.roads) {
        if (road.second_series) continue;
        const std::vector<Position> pts = road_points(net.nodes, road);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const TileBounds b = segment_bounds(position_to_world_tile(pts[i]), position_to_world_tile(pts[i + 1]));
            for (std::int32_t cy = cell_of(b.min_y); cy <= cell_of(b.max_y); ++cy) {
                for (std::int32_t cx = cell_of(b.min_x); cx <= cell_of(b.max_x); ++cx) expected[{cx, cy}].insert(id);
            }
        }
    }
    std::map<Cell, std::set<RoadId>> actual;
    for (const auto& [cell, ids] : layout.road_cells) {
        if (ids.empty()) fault("an empty road cell is kept");
        actual[cell].insert(ids.begin(), ids.end());
    }
    if (actual != expected) fault("road_cells differ from the roads' segments");

    for (const auto& [id, parcel] : layout.parcels) {
        auto b = layout.blocks.find(parcel.block);
        if (b == layout.blocks.end()) {
            fault(fmt::format("{} has no block", id));
            continue;
        }
        const TileBounds outer = polygon_bounds(b->second.polygon);
        const TileBounds inner = polygon_bounds(parcel.outline);
        if (inner.min_x < outer.min_x || inner.min_y < outer.min_y || inner.max_x > outer.max_x ||
            inner.max_y > outer.max_y) {
            fault(fmt::format("{} lies outside {}", id, parcel.block));
        }
        if (std::find(b->second.parcels.begin(), b->second.parcels.end(), id) == b->second.parcels.end()) {
            fault(fmt::format("{} not listed by its block", id));
        }
        if (parcel.access_kind == AccessKind::Street && !net.roads.contains(RoadId{parcel.access_id})) {
            fault(fmt::format("{} reached from a missing road", id));
        }
    }
    for (auto a = layout.blocks.begin(); a != layout.blocks.end(); ++a) {
        if (!net.roads.contains(a->second.road)) fault(fmt::format("{} fronts a missing road", a->first));
        for (auto b = std::next(a); b != layout.blocks.end(); ++b) {
            if (polygons_overlap(a->second.polygon, b->second.polygon)) {
                fault(fmt::format("{} overlaps {}", a->first, b->first));
            }
        }
    }
    for (const auto& [district, tips] : layout.frontier_tips) {
        for (const FrontierTip& tip : tips) {
            auto r = net.roads.find(tip.road);
            if (!net.nodes.contains(tip.node)) fault(fmt::format("tip at dead {}", tip.node));
            if (r == net.roads.end()) {
                fault(fmt::format("tip on missing {}", tip.road));
            } else if (r->second.start != tip.node && r->second.end != tip.node) {
                fault(fmt::format("tip {} not an end of {}", tip.node, tip.road));
            }
        }
    }
    return faults;
}

}  // namespace halvane::testing
