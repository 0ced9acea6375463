/*
 * Plain value types that carry everything the viewer draws. A ViewSnapshot owns its settlements,
 * each with its roads, parcels and relations, while links and markers refer to settlements by id
 * and so have to be looked up. The world and the two pixel buffers sit behind shared pointers to
 * const, so copying a snapshot copies those pointers and not the data. To show a change, copy a
 * snapshot, alter the copy and publish that, because a reader such as the report panel may still
 * hold the older one.
 */
#pragma once
// The one picture of the running simulation that the GUI thread sees: built
// on the worker thread, never changed after it is sent. Every text the
// panels show about the simulation is prepared here.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/settlement/summary.hpp"
#include "halvane/src/lib/utils/ids.hpp"

namespace halvane::viewer {

// A point in world tiles, centred like the chunk coordinates.
struct MapPoint {
    float x = 0.0f;
    float y = 0.0f;
    // Exact comparison with no tolerance: a point with a NaN coordinate is not equal even to
    // itself.
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

using Bytes = std::vector<std::uint8_t>;

struct RoadView {
    std::vector<MapPoint> points;  // in drawing order
    std::uint16_t width = 1;       // tiles
    friend bool operator==(const RoadView&, const RoadView&) = default;
};

struct ParcelConstruction {
    float labor_done = 0.0f;
    // May be 0, so check it before dividing: 0 done of 0 required would give NaN.
    float labor_required = 0.0f;
    std::uint64_t materials_due = 0;
    friend bool operator==(const ParcelConstruction&, const ParcelConstruction&) = default;
};

struct ParcelView {
    // Empty means there is no construction record, which differs from a record with no labour done
    // yet.
    std::optional<ParcelConstruction> construction{};
    std::string kind_name{};
    std::vector<MapPoint> polygon{};
    std::string owner_text{};
    std::string resident_text{};
    std::uint64_t founded_day = 0;
    std::uint64_t workers = 0;
    // The three ids share one type, so swapping them in a positional initialiser still compiles.
    std::uint32_t parcel_id = 0;
    std::uint32_t block_id = 0;
    std::uint32_t district_id = 0;
    float land_tiles = 0.0f;
    std::uint16_t max_workers = 0;
    bool operational = false;
    std::uint8_t land_use = 0;  // 0 Residential .. 5 Extractive
    friend bool operator==(const ParcelView&, const ParcelView&) = default;
};

struct SettlementRelationView {
    std::string name;
    std::string civilisation_name;
    std::string treaty_line;
    float opinion = 0.0f;
    float distance_pressure = 0.0f;
    float natural = 0.0f;
    float historical = 0.0f;
    float strategic = 0.0f;
    float trust = 0.0f;
    float fear = 0.0f;
    float grievance = 0.0f;
    float dependency = 0.0f;
    friend bool operator==(const SettlementRelationView&, const SettlementRelationView&) = default;
};

struct SettlementView {
    std::string name;
    SettlementSummary summary;  // population 0 marks a dead settlement
    std::vector<RoadView> roads;
    std::vector<RoadView> frontage_lines;
    std::vector<ParcelView> parcels;
    std::vector<std::vector<MapPoint>> outlines;
    std::vector<std::string> import_lines;  // newest first, at most 8
    std::vector<std::string> export_lines;  // newest first, at most 8
    std::vector<SettlementRelationView> relations;
    std::optional<std::string> colony_line;
    // Signed because chunk coordinates are centred and go below zero.
    std::int32_t chunk_x = 0;
    std::int32_t chunk_y = 0;
    SettlementId id;
    CivilisationId civilisation = 0;
};

struct RouteLink {
    std::uint64_t travel_days = 0;
    SettlementId a;
    SettlementId b;
    float intensity = 0.0f;
    bool open = false;
    bool at_war = false;
    friend bool operator==(const RouteLink&, const RouteLink&) = default;
};

struct TradeLink {
    std::string label;
    // Days are unsigned: subtract only the smaller from the larger, since 3 - 5 wraps to
    // 18446744073709551614.
    std::uint64_t depart_day = 0;
    std::uint64_t arrive_day = 0;
    SettlementId from;
    SettlementId to;
    friend bool operator==(const TradeLink&, const TradeLink&) = default;
};

struct ArmyMarker {
    float supply = 0.0f;
    float progress = 0.0f;
    SettlementId origin;
    SettlementId target;
    std::uint16_t force = 0;
    friend bool operator==(const ArmyMarker&, const ArmyMarker&) = default;
};

// The goal is a chunk and not a settlement id, unlike an ArmyMarker's target.
struct SettlerPartyMarker {
    std::string label;
    std::int32_t target_chunk_x = 0;
    std::int32_t target_chunk_y = 0;
    std::uint32_t settlers = 0;
    float progress = 0.0f;
    SettlementId origin;
    friend bool operator==(const SettlerPartyMarker&, const SettlerPartyMarker&) = default;
};

struct Size2 {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Size2&, const Size2&) = default;
};

struct ViewSnapshot {
    std::vector<SettlementView> settlements;  // engine order, dead ones included
    std::vector<RouteLink> route_links;
    std::vector<TradeLink> trade_links;
    std::vector<std::string> civilization_attitudes;
    std::vector<std::string> treaties_and_access;
    std::vector<std::string> active_wars;
    std::vector<std::string> campaigns_in_transit;
    std::vector<std::string> settler_parties;
    std::vector<std::string> colonies;
    std::vector<std::string> pending_actions;
    std::vector<std::string> pending_proposals;
    std::vector<std::string> occupations;
    std::vector<std::string> tributes;
    std::vector<std::string> recent_events;  // newest first, at most 40
    std::vector<ArmyMarker> armies;
    std::vector<SettlerPartyMarker> settler_party_markers;
    // Pairs compare in order, so {1, 2} and {2, 1} are different values.
    std::vector<std::pair<CivilisationId, CivilisationId>> war_pairs;
    std::shared_ptr<const corvale::GeneratedWorld> world;
    // Three bytes a pixel: a 4 x 2 picture takes 24 bytes. The vector knows only its length, so
    // the width and height travel in overview_size. Null in a default-made snapshot.
    std::shared_ptr<const Bytes> overview_pixels;  // RGB, rows top to bottom
    // Tells worlds apart where the seed cannot: regenerating with seed 1 again turns id 1 into 2.
    std::uint64_t world_id = 0;
    // Counted in chunks: 256 wide for a world of 256 x 256 chunks, which is 8192 tiles at 32 tiles
    // a chunk.
    Size2 world_cells;
    Size2 world_tiles;
    std::uint64_t seed = 0;
    Size2 overview_size;
    std::uint32_t chunk_size = 0;
    std::map<CivilisationId, SettlementId> capitals;
    std::map<CivilisationId, CivilisationId> lineage_parents;
    // Four bytes a pixel, colour not multiplied by alpha: half-transparent red is 255, 0, 0, 128.
    std::shared_ptr<const Bytes> territory_pixels;  // RGBA straight alpha, rows top to bottom
    std::uint64_t day = 0;
    Size2 territory_size;
};

// The eleven report lists in their fixed order, with their names.
struct ReportList {
    // Both pointers are borrowed, so an entry must not outlive the vector it points to.
    const char* name;
    const std::vector<std::string>* lines;
};
// The count is part of the return type: a twelfth list means changing it here and in callers that
// spell it out.
std::array<ReportList, 11> report_lists(const ViewSnapshot& snapshot);

}  // namespace halvane::viewer
