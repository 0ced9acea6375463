#pragma once
// Street widths by the parcels each plain road serves, summed towards the
// founding road, and what the update keeps from one call to the next.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/roads.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

struct CityLayout;

// The plain roads as flat arrays by slot, and each node's roads in
// ascending road id, brought up to date from the network's change list:
// the widths walk the graph on every change to the plan, and reading it off
// the maps again costs more than the walk. Hash containers here are looked
// up, never iterated.
struct RoadGraph {
    struct Link {
        std::uint32_t road = 0;  // slot
        std::uint32_t far = 0;   // node slot at the other end
    };
    const RoadNetwork* network = nullptr;  // null: not built
    std::vector<RoadId> ids;                // by slot
    std::vector<Road*> roads;               // by slot; null once removed
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;  // node slots by slot
    std::vector<std::uint32_t> direct;      // by slot: the parcels reached from the road itself
    std::vector<std::uint32_t> loads;       // by slot, as `road_load` holds them
    std::vector<std::uint16_t> widths;      // by slot, as the roads hold them
    std::unordered_map<std::uint32_t, std::uint32_t> road_slot;  // road id -> slot
    std::unordered_map<std::uint32_t, std::uint32_t> node_slot;  // node id -> slot
    std::vector<std::vector<Link>> links;   // by node slot
    std::unordered_set<std::uint32_t> other_roads;  // second-series road ids
    std::size_t live = 0;
    // The breadth-first walk from the founding road's start, as last made:
    // it stands while no plain road is added, removed or cut.
    std::vector<std::uint32_t> walk;    // node slots in visiting order
    std::vector<std::uint32_t> parent;  // by node slot: the road slot it was reached by
    std::vector<std::uint32_t> up;      // by node slot: the node it was reached from
    std::uint32_t walk_root = 0;
    bool walk_kept = false;
    bool loads_walked = false;  // `loads` were summed up that walk
    // The scale the widths were last worked out on.
    std::uint32_t most = 0;
    std::uint16_t width_a = 0;
    std::uint16_t width_base = 0;
};

// What the widths were last worked out at: the plan's revision then, and
// the graph with its loads. A cache, not state (see Cached): a copy of the
// plan works its widths out afresh.
struct RoadWidthState {
    std::optional<std::uint64_t> revision;
    RoadGraph graph;
};
using RoadWidthCache = Cached<RoadWidthState>;

// Parcels served through each plain road, accumulated towards the founding
// road, into `road_load`; widths from 2 to 11 tiles follow the load. Does
// nothing while the plan's revision is the one they were worked out at.
void update_road_widths(CityLayout& layout);

// The loads and widths the cache holds by road id, and the revision they
// were worked out at (none when it holds nothing): what a check compares
// with the widths worked out afresh on a copy of the plan at that revision.
struct KeptRoadWidths {
    std::optional<std::uint64_t> revision;
    std::map<RoadId, std::uint32_t> loads;
    std::map<RoadId, std::uint16_t> widths;
};
KeptRoadWidths kept_road_widths(const CityLayout& layout);

}  // namespace halvane::city_layout
