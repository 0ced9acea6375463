#pragma once
// Edits of the road graph beyond adding a road: splitting a road where a new
// road joins it, keeping every record that refers to the split road in step,
// and the spatial queries that choose split points and check connectors.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::city_layout {

struct NodeAttachment {
    RoadNodeId node;
};
struct SegmentAttachment {
    RoadId road;
    std::uint64_t segment = 0;  // index into the road's full point list
};
using RoadAttachment = std::variant<NodeAttachment, SegmentAttachment>;

// For a node, the node; for a segment, splits the road at tile (x, y) on it
// and returns the node there. The piece beyond the tile is a new road of the
// split series with `laid` false.
RoadNodeId split_road(CityLayout& layout, const RoadAttachment& at, std::int32_t x, std::int32_t y,
                      std::uint64_t day);

// True when the segment crosses the convex polygon's interior by more than
// one tile.
bool segment_crosses_polygon(WorldTile a, WorldTile b, std::span<const Position> polygon);

struct RoadPoint {
    Position point;
    RoadId road;
    std::uint64_t segment = 0;
};
// The ids, in the given order, whose rounded anchor is strictly nearer to
// `first` than to `second`.
std::vector<BlockId> blocks_strictly_nearer(std::span<const BlockId> ids, const std::map<BlockId, Block>& blocks,
                                            std::span<const Position> first, std::span<const Position> second);

}  // namespace halvane::city_layout
