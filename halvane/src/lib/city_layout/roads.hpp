#pragma once
// The road graph of a town: nodes, roads, the edge set, the plain-node set
// and node degrees, and the operations that add and remove nodes and roads.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/cell_index.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

struct RoadNode {
    Position position;
    std::uint64_t day = 0;
    friend bool operator==(const RoadNode&, const RoadNode&) = default;
};

struct Road {
    std::vector<Position> polyline;  // interior points only
    std::uint64_t day = 0;
    RoadNodeId start;
    RoadNodeId end;
    std::uint16_t width = 1;
    bool second_series = false;
    bool laid = true;  // false for the second piece of a split
    friend bool operator==(const Road&, const Road&) = default;
};

// (lower id, higher id).
using NodePair = std::pair<RoadNodeId, RoadNodeId>;
inline NodePair node_pair(RoadNodeId a, RoadNodeId b) { return a < b ? NodePair{a, b} : NodePair{b, a}; }

struct NodePairHash {
    std::size_t operator()(const NodePair& p) const noexcept {
        const std::uint64_t k = (std::uint64_t{p.first.value} << 32) | p.second.value;
        return static_cast<std::size_t>((k ^ (k >> 29)) * 0xBF58476D1CE4E5B9ull);
    }
};

// The roads added, removed or cut since a reader last took the list, kept
// only while someone listens: road widths keep flat arrays of the graph from
// day to day and catch up from it. A cache (see Cached): a copy starts
// unheard, so its reader builds afresh.
struct RoadChangeList {
    bool heard = false;
    std::vector<RoadId> roads;  // in the order changed, repeats allowed
};
using RoadChanges = Cached<RoadChangeList>;

// Each road's whole course, start node to end node, as positions and as
// tiles.
struct RoadCourse {
    std::vector<Position> points;
    std::vector<WorldTile> tiles;
    friend bool operator==(const RoadCourse&, const RoadCourse&) = default;
};

// A node ending a plain road, with its tile.
struct NearNode {
    RoadNodeId id;
    WorldTile tile;
    Position position;
    friend bool operator==(const NearNode&, const NearNode&) = default;
};

// What the operations below keep of the roads as they change them: each
// road's course (growth checks read thousands of roads a placement, and the
// maps cost three lookups and a copy each), and the plain-node set in
// ascending id, whole and by 64-tile cell (growth asks for every plain node,
// and for those near a point, many times a day). A cache, not state (see
// Cached): a new network starts with it built and empty; a copy starts
// without it and reads the maps until index_roads builds it again. A road
// given to the maps directly has no course and is read from them.
struct RoadIndexState {
    bool built = false;
    bool broken = false;  // a plain node had no entry in the node map
    std::unordered_map<std::uint32_t, RoadCourse> courses;  // by road id; looked up, never iterated
    std::vector<NearNode> plain_nodes;
    CellIndex<NearNode> plain_cells;
};
using RoadIndexes = Cached<RoadIndexState>;
RoadIndexes built_road_indexes();

// Hash containers here are looked up, never iterated.
struct RoadNetwork {
    std::map<RoadNodeId, RoadNode> nodes;
    std::map<RoadId, Road> roads;
    std::unordered_map<Position, RoadNodeId, PositionHash> node_index;
    // The node pairs joined by roads, each with the number of roads joining
    // it: a split onto an existing node can join one pair twice, and removing
    // one of those roads must not lose the pair.
    std::unordered_map<NodePair, std::uint32_t, NodePairHash> edges;
    std::unordered_set<RoadNodeId> plain_nodes;
    std::unordered_map<RoadNodeId, std::uint32_t> degrees;
    std::uint32_t next_road_id = 0;
    std::uint32_t next_node_id = 0;
    std::uint32_t next_second_series_road_id = 0;
    std::uint32_t next_split_road_id = 0;
    std::uint32_t next_second_series_node_id = 0;
    RoadChanges changes;
    RoadIndexes indexes = built_road_indexes();
    friend bool operator==(const RoadNetwork&, const RoadNetwork&) = default;
};

// The node at the position (same variant and fields), or a new plain node.
RoadNodeId road_node_at(RoadNetwork& network, const Position& position, std::uint64_t day);
// The same with new nodes taken from the second series (bit 31 set).
RoadNodeId second_series_node_at(RoadNetwork& network, const Position& position, std::uint64_t day);

// Stops with "unknown road node {}", "a road needs two distinct endpoints" or
// "a road must be at least one tile wide". Leaves the cell index alone.
RoadId add_road(RoadNetwork& network, RoadNodeId start, RoadNodeId end, std::uint16_t width,
                std::vector<Position> polyline, std::uint64_t day, bool second_series);

// Notes a road added, removed or cut: its course is kept again or dropped,
// and the listening reader hears of it. A long list nobody took stops being
// kept: the reader then builds afresh.
void note_road_change(RoadNetwork& network, RoadId id);

// The road's course, start node to end node: the kept one, or read from the
// maps into `scratch` (stops with "no entry found for key" when absent).
std::span<const Position> road_course(const RoadNetwork& network, RoadId id, std::vector<Position>& scratch);
std::span<const WorldTile> road_course_tiles(const RoadNetwork& network, RoadId id, std::vector<WorldTile>& scratch);

// Into the plain-node set and its index, or out of both.
void mark_plain_node(RoadNetwork& network, RoadNodeId id);
void unmark_plain_node(RoadNetwork& network, RoadNodeId id);
// Whether the index holds the plain-node set as it is.
bool plain_index_current(const RoadNetwork& network);
// The network's indexes built afresh from its maps, unless they are built.
void index_roads(RoadNetwork& network);

// One more road joins the pair.
void insert_edge(RoadNetwork& network, NodePair pair);
// One road fewer joins the pair; the pair leaves the set with its last road.
void erase_edge(RoadNetwork& network, NodePair pair);
bool has_edge(const RoadNetwork& network, RoadNodeId a, RoadNodeId b);

// The removed road, or nothing when absent. Nodes left without roads are
// dropped. The caller takes the road out of the cell index beforehand.
std::optional<Road> remove_road(RoadNetwork& network, RoadId id);

// Start node position, interior points, end node position.
std::vector<Position> road_points(const std::map<RoadNodeId, RoadNode>& nodes, const Road& road);
// road_points into `out`, whose room is kept from call to call.
void road_points_into(const std::map<RoadNodeId, RoadNode>& nodes, const Road& road, std::vector<Position>& out);

// Broken-invariant lookups: "no entry found for key" when absent.
const Road& road_at(const RoadNetwork& network, RoadId id);
const RoadNode& node_at(const RoadNetwork& network, RoadNodeId id);

}  // namespace halvane::city_layout
