#pragma once
// The fixed orders in which the layout tries its candidates: stable sorts,
// float keys compared by their IEEE total order, fixed id tie-breaks.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

// The key's bits as a signed integer, low 63 bits inverted when negative:
// -NaN < -inf < ... < -0.0 < +0.0 < ... < +inf < +NaN.
std::int64_t total_order_key(double v);

enum class ProbeOutcome : std::uint32_t { Node = 0, RoadPoint = 1, None = 2 };

struct ReconnectionCandidate {
    double heading = 0.0;
    ProbeOutcome outcome = ProbeOutcome::None;
    std::uint32_t target_id = 0;  // RoadNodeId for Node, RoadId for RoadPoint
    std::uint64_t segment = 0;    // RoadPoint only
    WorldTile target;
};

struct NodeCandidate {
    double distance = 0.0;
    RoadNodeId node;
    WorldTile tile;
};

struct RoadCandidate {
    double distance = 0.0;
    RoadId road;
    std::vector<Position> points;
};

struct FrontageCandidate {
    double distance = 0.0;
    WorldTile point;
};

// Candidates with a target first; heading order kept within each group.
void sort_usable_first(std::vector<ReconnectionCandidate>& candidates);
// Nearest first, then lower id.
void sort_nearest_node_first(std::vector<NodeCandidate>& candidates);
void sort_nearest_road_first(std::vector<RoadCandidate>& candidates);
// Nearest first; equal distances keep their order.
void sort_nearest_frontage_first(std::vector<FrontageCandidate>& candidates);

}  // namespace halvane::city_layout
