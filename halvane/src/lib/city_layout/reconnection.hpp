#pragma once
// One new road from a dead end: along the caller's headings, joining the
// network where it can (a node, or a point on a road that is then split),
// else ending free; every option is checked against blocks, roads, the roads
// already ending at the dead end and the room for a block along the road.
// A road that joins the network may close a loop, recorded by its area.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "halvane/src/lib/city_layout/block_fit.hpp"
#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/orderings.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"

namespace halvane::city_layout {

struct DeadEndRequest {
    BlockId block;  // reserved for the next block: seeds the side order and the bend
    DistrictId district;
    WorldTile dead_end;
    std::optional<RoadNodeId> origin_node;
    std::span<const double> headings;  // radians, in order of preference
    std::optional<RoadId> origin_road;  // ignored by the crossing and clearance checks
    RoadId trial_road;                  // the road the trial block is tested under
    std::uint16_t frontage = 1;
    std::uint16_t depth = 0;
    ParcelRequest request;
    bool straight = false;
    std::uint64_t day = 0;
    const WorldConstraint* constraint = nullptr;
    // Every node ending a plain road, in ascending id, when the caller holds
    // that list for the network as it stands; otherwise the network is scanned.
    const std::vector<NearNode>* plain_nodes = nullptr;
    // The cells of plain_nodes, when the caller keeps them too.
    const NodeCells* plain_cells = nullptr;
    // The blocks by id, when the caller keeps them for its search.
    BlockLookup* blocks = nullptr;
};

// Adds at most one road; nothing changes when no option passes.
std::optional<BlockPlacement> reconnect_dead_end(CityLayout& layout, const DeadEndRequest& request);

// The same in two steps. The first probes the headings; the second goes
// through the options in order, checks each against the network once and
// tries the block along it, taking the first that fits. The checks do not
// depend on the request's depth, so while the network stands one set of
// options serves every depth of the same frontage.
struct DeadEndOptions {
    enum Check : std::uint8_t { Unchecked, Failed, Passed };
    std::vector<ReconnectionCandidate> candidates;  // usable first
    std::vector<double> bearings;                   // of the roads ending at the dead end
    std::uint16_t reach = 0;
    // By candidate and option (snapped, then free).
    std::vector<Check> checked;
    std::vector<WorldTile> block_ends;
    std::vector<std::vector<Position>> polylines;
};
// `bearings`: the dead end's end bearings (see dead_end_bearings) when
// the caller holds them.
DeadEndOptions dead_end_options(const CityLayout& layout, const DeadEndRequest& request,
                                const std::vector<double>* bearings = nullptr);
// The bearings from the dead end to the next point of every road ending there.
std::vector<double> dead_end_bearings(const CityLayout& layout, WorldTile dead_end);
std::optional<BlockPlacement> take_dead_end_option(CityLayout& layout, const DeadEndRequest& request,
                                                   DeadEndOptions& options);
// Whether take_dead_end_option would take an option, changing nothing but
// the options' own checks.
bool dead_end_option_fits(const CityLayout& layout, const DeadEndRequest& request, DeadEndOptions& options);

// Nothing when the heading conflicts at the dead end.
std::optional<ReconnectionCandidate> heading_candidate(const CityLayout& layout, WorldTile dead_end,
                                                       std::optional<RoadNodeId> origin_node, std::uint16_t reach,
                                                       double heading);

// Within 25 degrees of a road ending at p.
bool heading_conflicts(const CityLayout& layout, WorldTile p, double heading);

// The new road D -> polyline -> T crosses no block or road and, when
// snapped, keeps clear of other roads away from its ends.
bool check_reconnection_candidate(const CityLayout& layout, WorldTile dead_end, WorldTile target,
                                  std::span<const Position> polyline, std::optional<RoadId> origin_road,
                                  bool snapped, BlockLookup* blocks = nullptr);

// Frontier tips at both ends of the road, at most 64 per district.
void add_road_end_tips(CityLayout& layout, DistrictId district, RoadId road);

// The nearest projection within r that lies at least min_end from both ends
// of its segment; the lower road, then segment, wins a tie. Dead ends' probes
// and court connectors ask it many times over, so it passes over road
// segments out of reach by their boxes.
std::optional<RoadPoint> road_point_near(const CityLayout& layout, WorldTile p, double r, double min_end);
// False when either connector from the segment's ends to p cuts a block.
bool connectors_clear(const CityLayout& layout, RoadId road, std::uint64_t segment, WorldTile p,
                      BlockLookup* blocks = nullptr);
// nearest_road_node (court_roads) over the plain nodes in the network's own
// cells, read in place; only while plain_index_current holds.
std::optional<std::pair<RoadNodeId, Position>> nearest_indexed_node(const RoadNetwork& network, WorldTile p, double r);

NearIds<RoadId> roads_near_segment(const RoadCells& road_cells, WorldTile a, WorldTile b);
double segment_road_distance(const CityLayout& layout, RoadId road, WorldTile a, WorldTile b);
std::int64_t orientation(WorldTile a, WorldTile b, WorldTile c);
// Strictly opposite orientations on both segments; touching is no crossing.
bool segments_cross_properly(WorldTile a, WorldTile b, WorldTile u, WorldTile v);

}  // namespace halvane::city_layout
