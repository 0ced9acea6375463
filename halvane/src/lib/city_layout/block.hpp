#pragma once
// Blocks along a road frontage and the parcels cut from them one at a time:
// street-front parcels side by side, or, for deep enough blocks, a court
// lane into the middle with court rows opening off it.

#include <cstdint>
#include <optional>
#include <vector>

#include "halvane/src/lib/city_layout/roads.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "pellmark/src/business_kind_def.hpp"

namespace halvane::city_layout {

struct CityLayout;

enum class BlockEdgeKind : std::uint8_t { Fronting = 0, Boundary = 1 };

struct BlockEdge {
    Position from;
    Position to;
    BlockEdgeKind kind = BlockEdgeKind::Boundary;
    RoadId road;  // the fronting road; meaningful for Fronting only
    friend bool operator==(const BlockEdge&, const BlockEdge&) = default;
};

enum class CourtSide : std::uint8_t { Left = 0, Right = 1 };

struct CourtRow {
    std::uint16_t lane_start = 0;
    std::uint16_t parcel_start = 0;
    std::uint16_t depth = 0;
    std::uint16_t used = 0;
    CourtSide side = CourtSide::Left;
    friend bool operator==(const CourtRow&, const CourtRow&) = default;
};

struct Court {
    std::vector<Position> spine;
    std::vector<std::vector<Position>> lanes;  // one per court row, in row order
    std::uint32_t court_id = 0;
    RoadId parent_road;
    std::uint16_t lane_width = 4;
    friend bool operator==(const Court&, const Court&) = default;
};

enum class BlockMode : std::uint16_t { Undecided = 0, StreetOnly = 1, WithCourts = 2 };

struct Block {
    BlockId id;
    DistrictId district;
    RoadId road;
    std::vector<Position> polygon;  // front-left, front-right, back-right, back-left
    std::vector<BlockEdge> edges;   // front, right side, back, left side
    std::vector<CourtRow> court_rows;
    std::vector<ParcelId> parcels;
    std::optional<Court> court;
    TileF anchor;
    TileF origin;
    TileF direction;
    TileF normal;
    std::uint64_t created_day = 0;
    float straightness = 1.0f;
    BlockMode mode = BlockMode::Undecided;
    std::uint16_t street_depth = 0;
    std::uint16_t lane_offset = 0;
    std::uint16_t frontage = 0;
    std::uint16_t depth = 0;
    std::uint16_t frontage_used = 0;
    friend bool operator==(const Block&, const Block&) = default;
};

struct ParcelRequest {
    std::uint16_t frontage = 0;
    std::uint16_t depth = 0;
    pellmark::LandUse land_use = pellmark::LandUse::Residential;
    friend bool operator==(const ParcelRequest&, const ParcelRequest&) = default;
};

enum class AccessKind : std::uint32_t { Street = 0, CourtLane = 1 };

struct Parcel {
    std::vector<Position> outline;    // same corner order as the block polygon
    std::vector<Position> footprint;  // the building's corners
    Position access_point;            // road side: where the parcel is reached
    Position entrance;                // footprint side: nearest the access point
    AccessKind access_kind = AccessKind::Street;
    std::uint32_t access_id = 0;  // the block's road (Street) or its court id (CourtLane)
    std::uint64_t created_day = 0;
    ParcelId id;
    BlockId block;
    DistrictId district;
    pellmark::LandUse land_use = pellmark::LandUse::Residential;
    friend bool operator==(const Parcel&, const Parcel&) = default;
};

// Stops with "block frontage cannot have zero length" when start == end.
Block new_block(BlockId id, DistrictId district, RoadId road, WorldTile start, WorldTile end, std::int8_t side,
                std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth, std::uint64_t day);
// The same block without its edges: what a trial block is tested on.
Block new_block_outline(BlockId id, DistrictId district, RoadId road, WorldTile start, WorldTile end,
                        std::int8_t side, std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth,
                        std::uint64_t day);
// The same block without its outline and edges: enough to test where its
// first parcel would go, at less cost, as growth tries many blocks.
Block new_block_frame(BlockId id, DistrictId district, RoadId road, WorldTile start, WorldTile end, std::int8_t side,
                      std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth, std::uint64_t day);

bool block_has_room(const Block& block, std::uint16_t frontage, std::uint16_t depth);

// Where a new court row for a parcel of this size would open, if anywhere.
std::optional<CourtRow> next_court_row(const Block& block, std::uint16_t frontage, std::uint16_t depth);

// 0.55 + 0.35 * w2, in single precision.
double footprint_fraction(float density);

// Cuts one parcel; nothing (block unchanged) when there is no room.
std::optional<Parcel> subdivide_block(Block& block, ParcelId id, const ParcelRequest& request, std::uint64_t day,
                                      bool axis_aligned_footprints, double fraction, std::uint32_t court_id);

// subdivide_block once room is known; a block without room stops with one of
// "a fitting street-front parcel needs a frontage slot", "a fitting court row
// needs a frontage slot" or "a fitting court needs another branch".
Parcel cut_parcel(Block& block, ParcelId id, const ParcelRequest& request, std::uint64_t day,
                  bool axis_aligned_footprints, double fraction, std::uint32_t court_id);

// Dry run on a copy; with a constraint the parcel's footprint must be allowed.
bool can_place_parcel(bool axis_aligned_footprints, const Block& block, const ParcelRequest& request,
                      const WorldConstraint* constraint, float density);

// What the dry run found: room on allowed ground, no room, or room whose
// footprint stands on refused ground (only with a constraint).
enum class DryRun : std::uint8_t { Fits, NoRoom, Refused };
DryRun dry_run_parcel(bool axis_aligned_footprints, const Block& block, const ParcelRequest& request,
                      const WorldConstraint* constraint, float density);

// Moves the parcel's access point onto its road or court and its entrance
// onto its footprint.
void refresh_parcel_access(const RoadNetwork& network, const Block& block, Parcel& parcel);

// Puts the block's anchor on its fronting road, opposite its frontage middle.
void snap_block_anchor(const CityLayout& layout, Block& block);

}  // namespace halvane::city_layout
