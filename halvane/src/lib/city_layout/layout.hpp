#pragma once
// A town's plan: districts, blocks, parcels, the road graph, the two cell
// indexes, growth records, loops, clearance records, courts' roads, id
// counters, the culture-derived style and the plan's revision. Owned by its
// settlement; a copy is a plain copy but for the caches, which start empty.

#include <cstdint>
#include <map>
#include <vector>

#include "halvane/src/lib/city_layout/block.hpp"
#include "halvane/src/lib/city_layout/road_widths.hpp"
#include "halvane/src/lib/city_layout/roads.hpp"
#include "halvane/src/lib/city_layout/spatial.hpp"
#include "halvane/src/lib/city_layout/style.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

namespace halvane::city_layout {

enum class DistrictKind : std::uint8_t {
    MixedUse = 0,
    Residential = 1,
    Commercial = 2,
    Industrial = 3,
    Civic = 4,
    Agricultural = 5,
    Extractive = 6,
};

const char* to_string(DistrictKind kind);
// Bearing from the settlement centre, in radians.
double district_bearing(DistrictKind kind);

struct District {
    std::vector<BlockId> blocks;  // in the order built
    Position position;            // the district's anchor tile
    double mean_x = 0.0;          // running mean of the blocks' centroids
    double mean_y = 0.0;
    std::uint64_t founded_day = 0;
    DistrictId id;
    std::uint32_t mean_count = 0;  // blocks in the running mean
    std::uint32_t relocations = 0;
    DistrictKind kind = DistrictKind::MixedUse;
    friend bool operator==(const District&, const District&) = default;
};

struct BlockPlacement {
    WorldTile start;
    WorldTile end;
    WorldTile tip;
    double heading = 0.0;
    RoadId road;
    std::uint16_t frontage = 0;
    std::uint16_t depth = 0;
    std::int8_t side = 1;
    friend bool operator==(const BlockPlacement&, const BlockPlacement&) = default;
};

struct DistrictGrowth {
    WorldTile start;
    WorldTile end;
    WorldTile tip;
    double heading = 0.0;
    RoadId road;
    std::uint32_t placements = 0;
    std::uint16_t frontage = 0;
    bool mirror_pending = false;
    std::int8_t mirror_side = 1;
    friend bool operator==(const DistrictGrowth&, const DistrictGrowth&) = default;
};

struct FrontierTip {
    std::int32_t x = 0;
    std::int32_t y = 0;
    double heading = 0.0;
    RoadId road;
    RoadNodeId node;
    std::uint8_t attempts = 0;
    friend bool operator==(const FrontierTip&, const FrontierTip&) = default;
};

struct LoopSegment {
    Position from;
    RoadId road;
    Position to;
    friend bool operator==(const LoopSegment&, const LoopSegment&) = default;
};

struct LargeLoop {
    std::vector<LoopSegment> segments;
    std::vector<Position> ring;
    std::uint64_t day = 0;
    DistrictId district;
    std::uint16_t frontage = 0;
    std::uint16_t depth = 0;
    friend bool operator==(const LargeLoop&, const LargeLoop&) = default;
};

struct ClearedFootprint {
    std::vector<Position> polygon;
    std::uint64_t day = 0;
    std::uint32_t id = 0;
    friend bool operator==(const ClearedFootprint&, const ClearedFootprint&) = default;
};

struct DisplacedParcel {
    double area = 0.0;
    ParcelId parcel;
    std::uint32_t footprint = 0;
    friend bool operator==(const DisplacedParcel&, const DisplacedParcel&) = default;
};

struct CityLayout {
    std::map<BlockId, Block> blocks;
    std::map<DistrictId, District> districts;
    std::map<ParcelId, Parcel> parcels;
    BlockCells block_cells;
    RoadCells road_cells;
    RoadNetwork road_network;
    std::map<DistrictId, BlockId> active_blocks;
    std::map<DistrictKind, DistrictId> district_by_kind;
    std::map<DistrictId, DistrictGrowth> district_growth;
    std::vector<std::vector<Position>> enclosed_loops;
    std::vector<LargeLoop> large_loops;
    std::map<DistrictId, std::vector<FrontierTip>> frontier_tips;
    std::map<RoadId, DistrictId> road_owner_district;
    std::vector<DisplacedParcel> displaced_parcels;
    std::map<std::uint32_t, ClearedFootprint> cleared_footprints;
    std::map<RoadId, std::uint32_t> road_load;
    std::map<std::uint32_t, std::vector<RoadId>> court_roads;
    std::map<std::uint32_t, std::vector<RoadId>> court_connectors;
    Position centre;
    double urban_radius = 0.0;
    CityStyle style;
    std::uint32_t next_block_id = 0;
    std::uint32_t next_district_id = 0;
    std::uint32_t next_parcel_id = 0;
    std::uint32_t next_footprint_id = 0;
    std::uint32_t next_court_id = 0;
    RoadId founding_road;
    bool axis_aligned_footprints = true;
    bool grid_flag = false;
    bool founding_frontage_used = false;
    // Raised by every change to the plan, but for the widths and loads that
    // update_road_widths derives from it.
    Revision revision;
    RoadWidthCache road_widths;
    friend bool operator==(const CityLayout&, const CityLayout&) = default;
};

// Stops with "district must exist".
std::pair<double, double> district_centre(const CityLayout& layout, DistrictId district);

// Lists every segment of the road in road_cells. Stops with "new road must
// exist", "road start must exist" or "road end must exist".
void register_road(CityLayout& layout, RoadId road);
// Takes every segment of the road out of road_cells.
void unregister_road(CityLayout& layout, RoadId road);

}  // namespace halvane::city_layout
