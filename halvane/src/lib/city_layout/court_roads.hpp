#pragma once
// Turns a block's court geometry into second-series roads, keeping roads
// whose segment still exists, and gives the court at most one connector from
// a dead end to a nearby node, road or other court.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::city_layout {

inline constexpr double kCourtConnectorReach = 12.0;

void build_court_roads(CityLayout& layout, BlockId block, std::uint64_t day);

// The nearest node ending a plain road within r of p, not on p's own tile;
// the lowest id wins a tie.
std::optional<std::pair<RoadNodeId, Position>> nearest_road_node(const RoadNetwork& network, const Position& p,
                                                                  double r);

// The nodes ending plain roads within r of a tile, in ascending id: one scan
// of the network serves many nearest-node questions about that area.
std::vector<NearNode> plain_nodes_within(const RoadNetwork& network, WorldTile centre, double r);
// The same from a list of every plain node, in ascending id.
std::vector<NearNode> plain_nodes_within(std::span<const NearNode> plain, WorldTile centre, double r);
// Every node ending a plain road, in ascending id.
std::vector<NearNode> all_plain_nodes(const RoadNetwork& network);

// Positions in a list of plain nodes by 64-tile cell, ascending in each cell:
// a question about a small area reads a few cells, not the whole list.
using NodeCells = std::unordered_map<Cell, std::vector<std::uint32_t>, CellHash>;
NodeCells index_near_nodes(std::span<const NearNode> plain);
// plain_nodes_within(plain, centre, r), the same nodes in the same order.
std::vector<NearNode> plain_nodes_within(std::span<const NearNode> plain, const NodeCells& cells, WorldTile centre,
                                         double r);

// The same from cells holding the nodes themselves, ascending in each (see
// RoadIndexState).
using PlainNodeCells = CellIndex<NearNode>;
std::vector<NearNode> plain_nodes_within(std::span<const NearNode> plain, const PlainNodeCells& cells, WorldTile centre,
                                         double r);

// nearest_road_node among the given nodes (ascending id), which must hold
// every plain node within r of p.
std::optional<std::pair<RoadNodeId, Position>> nearest_road_node(std::span<const NearNode> nodes, const Position& p,
                                                                  double r);

}  // namespace halvane::city_layout
