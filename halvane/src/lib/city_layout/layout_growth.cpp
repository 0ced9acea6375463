/*
 * Makes room in a plan by laying new blocks, and takes away old ones the town has overtaken.
 * Growth first moves the district if its kind or a hint calls for it, then takes a block id,
 * derives candidate shapes from that id, has one placed, and updates the indexes, the district's
 * mean and the urban radius before filling the queued loops. Moving an outlying district can
 * demolish its old blocks, which then prunes the roads left dangling. All these steps edit the one
 * CityLayout passed in, and each public entry that changes it raises the revision first.
 */
#include "halvane/src/lib/city_layout/layout_growth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "halvane/src/lib/city_layout/block_fit.hpp"
#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// About 137.5 degrees, so successive moves spread around the town instead of soon coming back to
// an earlier bearing.
constexpr double kGoldenAngle = 2.39996323;
constexpr std::uint64_t kEngulfAge = 7300;
constexpr int kPruneLimit = 32;

// Keeps a shape side at 1 or more. NaN is caught first because it has no integer to round to.
std::uint16_t shape_value(float v) {
    if (std::isnan(v)) return 1;
    return std::max<std::uint16_t>(1, platform::round_to<std::uint16_t>(v));
}

District& district_at(CityLayout& layout, DistrictId id) {
    auto it = layout.districts.find(id);
    if (it == layout.districts.end()) platform::fatal("district must exist");
    return it->second;
}

// Drops the growth record, the frontier tips and the active block together, since all three
// describe the place the district has just left.
void reset_growth(CityLayout& layout, DistrictId id) {
    layout.district_growth.erase(id);
    layout.frontier_tips.erase(id);
    layout.active_blocks.erase(id);
}

// Puts the mean on the new anchor with a count of 0, so the next block's centroid replaces it
// outright: (mean * 0 + cx) / 1 = cx. Blocks built at the old place no longer pull on the mean.
void reseat(District& d, const Position& at) {
    d.position = at;
    const TileF t = tile_f(at);
    d.mean_x = t.x;
    d.mean_y = t.y;
    d.mean_count = 0;
}

bool outlying(DistrictKind k) { return k == DistrictKind::Agricultural || k == DistrictKind::Extractive; }

// For weights between 0 and 1 this runs from 28 (zoning 0, density 1) to 80 (zoning 1, density 0).
std::int32_t district_radius(const CityStyle& s) {
    return platform::round_to<std::int32_t>(s.zoning * 42.0f + 28.0f + (1.0f - s.density) * 10.0f);
}

// Seats an outlying district at the hint, or else on a ring beyond the urban radius, and clears
// those of its blocks the town has grown over. The relocation count sets the bearing, so it is
// raised only after the target has been worked out.
void move_outlying_district(CityLayout& layout, DistrictId id, std::uint64_t day, const std::optional<Position>& hint) {
    District& d = district_at(layout, id);
    const WorldTile c = position_to_world_tile(layout.centre);
    Position target;
    if (hint) {
        target = *hint;
    } else {
        const double base = d.kind == DistrictKind::Agricultural ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
        // The first move of an agricultural district, with relocations at 0, goes to 90 + 137.5 =
        // 227.5 degrees; the next adds another 137.5.
        const double a = base + static_cast<double>(d.relocations + 1u) * kGoldenAngle;
        const double distance = 2.0 * district_radius(layout.style) + layout.urban_radius;
        // The sums are done in unsigned arithmetic so that a centre near the edge of the int32
        // range wraps instead of overflowing a signed value.
        target = world_position(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(c.x) + static_cast<std::uint32_t>(tile_round(distance * std::cos(a)))),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(c.y) + static_cast<std::uint32_t>(tile_round(distance * std::sin(a)))));
    }
    // Ids are gathered first and cleared afterwards, because clearing erases from d.blocks, the
    // very vector this loop walks.
    if (!d.blocks.empty() && !layout.blocks.empty()) {
        std::vector<BlockId> engulfed;
        for (const BlockId b : d.blocks) {
            auto it = layout.blocks.find(b);
            // A block exactly 7300 days old already qualifies. Adding to the created day, rather
            // than subtracting it from day, avoids an unsigned wrap when day is the earlier of the
            // two.
            if (it == layout.blocks.end() || it->second.created_day + kEngulfAge > day) continue;
            const auto [x, y] = polygon_centroid(it->second.polygon);
            if (std::hypot(x - c.x, y - c.y) < 0.75 * layout.urban_radius) engulfed.push_back(b);
        }
        if (!engulfed.empty()) clear_engulfed_blocks(layout, engulfed, day);
    }
    District& moved = district_at(layout, id);
    reseat(moved, target);
    ++moved.relocations;
    reset_growth(layout, id);
}

// MixedUse and Residential share land use 0 and each later kind sits one lower, so Commercial (2)
// becomes 1 and Extractive (6) becomes 5. The cast ties the order of DistrictKind to that of
// LandUse: reordering either changes the result.
pellmark::LandUse land_use_of(DistrictKind k) {
    const auto slot = static_cast<std::uint8_t>(k);
    return static_cast<pellmark::LandUse>(slot <= 1 ? 0 : slot - 1);
}

// Removes one road per pass and then counts again, because taking a road away can turn its
// neighbour into a dead end. It stops when no candidate is left or after 32 roads, so a longer
// chain is only shortened by one call.
void prune_dead_ends(CityLayout& layout) {
    for (int pass = 0; pass < kPruneLimit; ++pass) {
        std::set<RoadId> used;
        for (const auto& [id, b] : layout.blocks) used.insert(b.road);
        const RoadNetwork& net = layout.road_network;
        std::map<RoadNodeId, std::uint32_t> degree;
        for (const auto& [id, r] : net.roads) {
            // Second-series roads neither add to a node's degree nor get pruned, so a road that
            // meets only such roads at one end still counts as a dead end.
            if (r.second_series) continue;
            ++degree[r.start];
            ++degree[r.end];
        }
        std::optional<RoadId> candidate;
        for (const auto& [id, r] : net.roads) {
            // The founding road and any road that a block fronts stay, even when they lead
            // nowhere.
            if (r.second_series || id == layout.founding_road || used.contains(id)) continue;
            if (degree[r.start] == 1 || degree[r.end] == 1) {
                candidate = id;
                break;
            }
        }
        if (!candidate) return;
        const RoadId id = *candidate;
        // Must come before remove_road: unregistering looks the road up in the network to find
        // which cells list it.
        unregister_road(layout, id);
        remove_road(layout.road_network, id);
        layout.road_owner_district.erase(id);
        for (auto& [district, tips] : layout.frontier_tips) {
            std::erase_if(tips, [id](const FrontierTip& t) { return t.road == id; });
        }
        // Growth records and frontier tips that name the road go with it, or later growth would
        // start from an id the network no longer holds.
        std::erase_if(layout.district_growth, [id](const auto& e) { return e.second.road == id; });
    }
}

}  // namespace

// Runs from 48 with both weights at 0 to 84 with both at 1. The weighted part is rounded before
// the constant is added.
std::uint16_t nominal_block_length(const CityStyle& s) {
    return static_cast<std::uint16_t>(round_u16(24.0f * s.regularity + 12.0f * s.density) + 48);
}

// Runs from 18 with both weights at 0 to 32 with both at 1.
std::uint16_t nominal_block_depth(const CityStyle& s) {
    return static_cast<std::uint16_t>(round_u16(4.0f * s.density + 10.0f * s.monumentality) + 18);
}

// Derives the shapes from a hash of the block id, so the same id, style and request give the same
// list on every run. Lengths step down from the full size through 72%, 52% and 36%, with a deep
// and a shallow variant at each step.
std::vector<BlockShape> block_shapes(const CityStyle& s, BlockId block, const ParcelRequest& request) {
    const std::uint32_t h = lowbias32(block.value ^ 0xEFD2255Fu);
    const auto a = static_cast<float>((h >> 10) % 1000u);
    const auto b = static_cast<float>(h % 1000u);
    // The jitter is 0.15 at regularity 1 and 0.55 at regularity 0. Length varies by up to that
    // share either way and depth by up to half of it.
    const float j = 0.15f + 0.4f * (1.0f - s.regularity);
    const float fx = 1.0f + j * (b / 500.0f - 1.0f);
    const float fy = 1.0f + (j / 2.0f) * (a / 500.0f - 1.0f);
    const float l = fx * static_cast<float>(nominal_block_length(s));
    const float d = fy * static_cast<float>(nominal_block_depth(s));
    const float d75 = 0.75f * d;
    const float d120 = d75 * 1.6f;
    auto shape = [&](float len, float dep) {
        // Each side is raised to the request, so every shape offered is at least as large as the
        // parcel that needs it.
        return BlockShape{std::max(shape_value(len), request.frontage), std::max(shape_value(dep), request.depth)};
    };
    const BlockShape all[8] = {shape(l, 1.6f * d),     shape(l, d),          shape(0.72f * l, d120), shape(0.72f * l, d75),
                               shape(0.52f * l, d120), shape(0.52f * l, d75), shape(0.36f * l, d120), shape(0.36f * l, d75)};
    std::vector<BlockShape> out;
    for (const BlockShape& sh : all) {
        // Raising sides to the request can make neighbouring shapes equal, and comparing with the
        // last one kept drops those repeats. A 500 by 400 request lifts all eight to the same size
        // and leaves one.
        if (out.empty() || out.back() != sh) out.push_back(sh);
    }
    return out;
}

platform::Result<BlockId> grow_layout_for_parcel(CityLayout& layout, DistrictId id, const ParcelRequest& request,
                                                 std::uint64_t day, const std::optional<Position>& hint,
                                                 const WorldConstraint* constraint) {
    ++layout.revision.value;
    const DistrictKind kind = district_at(layout, id).kind;
    // An outlying district moves on every call, hint or not, while another kind stays put unless
    // it is given a hint.
    if (outlying(kind)) {
        move_outlying_district(layout, id, day, hint);
    } else if (hint) {
        reseat(district_at(layout, id), *hint);
        reset_growth(layout, id);
    }
    // The id is used up even if growth fails below, and a move made above stays in place. A
    // repeated call therefore gets another id and with it another jitter.
    const BlockId block_id{take_id(layout.next_block_id)};
    const std::vector<BlockShape> shapes = block_shapes(layout.style, block_id, request);
    auto placed = grow_district(layout, GrowthRequest{block_id, id, shapes, request, day, hint, constraint});
    if (!placed) return platform::fail(placed.error());
    const BlockPlacement& p = *placed;

    Block block = new_block(block_id, id, p.road, p.start, p.end, p.side, block_setback(layout.style), p.frontage,
                            p.depth, day);
    block.straightness = clamp_min_max(layout.style.regularity, 0.0f, 1.0f);
    snap_block_anchor(layout, block);
    // The centroid and the cells are taken from the polygon before the block is moved into the
    // map, as its contents can't be relied on after that.
    const auto [cx, cy] = polygon_centroid(block.polygon);
    index_block_cells(layout.block_cells, block_id, block.polygon);
    layout.blocks.insert_or_assign(block_id, std::move(block));
    layout.active_blocks[id] = block_id;

    District& d = district_at(layout, id);
    d.blocks.push_back(block_id);
    // Updates the mean without summing the blocks again: a mean of 10 over one block and a new
    // centroid at 20 give (10 * 1 + 20) / 2 = 15.
    const double n = d.mean_count;
    d.mean_x = (d.mean_x * n + cx) / (n + 1.0);
    d.mean_y = (d.mean_y * n + cy) / (n + 1.0);
    ++d.mean_count;
    // Outlying blocks are left out, or a distant farm would widen the town and push the next
    // relocation farther still. The radius never shrinks here, and a NaN distance is skipped.
    if (!outlying(d.kind)) {
        const TileF c = tile_f(layout.centre);
        const double dist = std::hypot(cx - c.x, cy - c.y);
        if (!std::isnan(dist)) layout.urban_radius = std::max(layout.urban_radius, dist);
    }
    infill_pending_regions(layout, constraint);
    return block_id;
}

void infill_pending_regions(CityLayout& layout, const WorldConstraint* constraint) {
    ++layout.revision.value;
    // The queue is taken over whole, and clear() then puts the moved-from vector in a known empty
    // state. Loops skipped below are dropped as well, not queued again.
    std::vector<LargeLoop> regions = std::move(layout.large_loops);
    layout.large_loops.clear();
    const CityStyle& s = layout.style;
    const double lb = nominal_block_length(s);
    const double db = nominal_block_depth(s);
    for (const LargeLoop& region : regions) {
        if (region.frontage == 0 || region.depth == 0) continue;
        const DistrictKind kind = district_at(layout, region.district).kind;
        if (region.segments.empty()) continue;
        const auto [cx, cy] = polygon_centroid(region.ring);
        const ParcelRequest request{region.frontage, region.depth, land_use_of(kind)};
        for (const LoopSegment& edge : region.segments) {
            const WorldTile a = position_to_world_tile(edge.from);
            const WorldTile b = position_to_world_tile(edge.to);
            const double len = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
            // An edge as long as the frontage is accepted. As the frontage is at least 1 here,
            // this also keeps a zero length out of the divisions below.
            if (region.frontage > len) continue;
            const double ux = (static_cast<double>(b.x) - a.x) / len;
            const double uy = (static_cast<double>(b.y) - a.y) / len;
            const double mx = (static_cast<double>(a.x) + b.x) / 2.0;
            const double my = (static_cast<double>(a.y) + b.y) / 2.0;
            // The signed distance from the edge's line to the loop's centroid; its sign picks the
            // side that faces inwards. For an edge from (0, 100) to (200, 100) and a centroid at
            // (100, 150) it is 50 * 1 - 0 * 0 = 50, so the side is 1.
            const double cross = (cy - my) * ux - (cx - mx) * uy;
            const std::int8_t side = cross < 0.0 ? -1 : 1;
            // The block may reach no farther than the centroid's distance, which keeps it from
            // crossing the middle of the loop, nor beyond the nominal depth: 50 against 18 gives
            // 18.
            const double limit = std::min(std::fabs(cross), db);
            if (limit < region.depth) continue;
            const auto length = static_cast<std::uint16_t>(std::min(lb, static_cast<double>(static_cast<std::uint16_t>(len))));
            const auto depth = static_cast<std::uint16_t>(limit);
            const BlockId block_id{take_id(layout.next_block_id)};
            if (!block_fits(layout, block_id, region.district, edge.road, a, b, side, length, depth, request, region.day,
                            constraint)) {
                continue;
            }
            Block block = new_block(block_id, region.district, edge.road, a, b, side, block_setback(s), length, depth,
                                    region.day);
            block.straightness = clamp_min_max(s.regularity, 0.0f, 1.0f);
            snap_block_anchor(layout, block);
            const std::uint32_t court = take_id(layout.next_court_id);
            for (;;) {
                const ParcelId pid{take_id(layout.next_parcel_id)};
                // Subdivision works on a copy, so when no parcel fits, or the world forbids its
                // footprint, the block keeps the state it had after the last accepted parcel. The
                // parcel id taken for that last attempt is not reused.
                Block trial = block;
                std::optional<Parcel> parcel = subdivide_block(trial, pid, request, region.day,
                                                               layout.axis_aligned_footprints,
                                                               footprint_fraction(s.density), court);
                if (!parcel) break;
                if (constraint && !polygon_allowed_by_world(*constraint, parcel->footprint)) break;
                block = std::move(trial);
                layout.parcels.insert_or_assign(pid, std::move(*parcel));
                // The court road builder is given an id, so the block and the parcel must be in
                // the plan during that call. The local block goes on collecting parcels and is
                // stored for good after the loop.
                layout.blocks.insert_or_assign(block_id, block);
                build_court_roads(layout, block_id, region.day);
                layout.blocks.erase(block_id);
                auto stored = layout.parcels.find(pid);
                if (stored == layout.parcels.end()) platform::fatal("parcel was inserted immediately above");
                // Comes after the court roads so that the network used for the parcel's access
                // already holds any lanes just laid.
                refresh_parcel_access(layout.road_network, block, stored->second);
            }
            index_block_cells(layout.block_cells, block_id, block.polygon);
            layout.blocks.insert_or_assign(block_id, std::move(block));
            // The block joins the district's list, but the active block and the running mean stay
            // as they were: filling a loop does not steer where the district grows next.
            district_at(layout, region.district).blocks.push_back(block_id);
        }
    }
}

void clear_engulfed_blocks(CityLayout& layout, const std::vector<BlockId>& ids, std::uint64_t day) {
    ++layout.revision.value;
    for (const BlockId id : ids) {
        auto it = layout.blocks.find(id);
        // Unknown ids are passed over, and so is the second mention of an id listed twice.
        if (it == layout.blocks.end()) continue;
        Block block = std::move(it->second);
        layout.blocks.erase(it);
        if (block.court) {
            const std::uint32_t court = block.court->court_id;
            if (auto roads = layout.court_roads.find(court); roads != layout.court_roads.end()) {
                std::vector<RoadId> lanes = std::move(roads->second);
                layout.court_roads.erase(roads);
                std::vector<RoadId> connectors;
                if (auto c = layout.court_connectors.find(court); c != layout.court_connectors.end()) {
                    connectors = std::move(c->second);
                    layout.court_connectors.erase(c);
                }
                for (const RoadId r : connectors) remove_road(layout.road_network, r);
                for (const RoadId r : lanes) remove_road(layout.road_network, r);
            }
        }
        // Walks every cell of the bounding box, which can include cells the polygon misses;
        // erasing an absent id there does nothing. Emptied cells are dropped from the index.
        const TileBounds bounds = polygon_bounds(block.polygon);
        for (std::int32_t cy = cell_of(bounds.min_y); cy <= cell_of(bounds.max_y); ++cy) {
            for (std::int32_t cx = cell_of(bounds.min_x); cx <= cell_of(bounds.max_x); ++cx) {
                auto cell = layout.block_cells.find({cx, cy});
                if (cell == layout.block_cells.end()) continue;
                std::erase(cell->second, id);
                if (cell->second.empty()) layout.block_cells.erase(cell);
            }
        }
        const std::uint32_t footprint = take_id(layout.next_footprint_id);
        layout.cleared_footprints.insert_or_assign(footprint, ClearedFootprint{block.polygon, day, footprint});
        for (const ParcelId pid : block.parcels) {
            auto p = layout.parcels.find(pid);
            // A parcel listed by the block but absent from the map is still recorded, with area 0.
            // The area has to be read before the parcel is erased.
            const double area = p == layout.parcels.end() ? 0.0 : polygon_area(p->second.outline);
            layout.displaced_parcels.push_back(DisplacedParcel{area, pid, footprint});
            if (p != layout.parcels.end()) layout.parcels.erase(p);
        }
        if (auto d = layout.districts.find(block.district); d != layout.districts.end()) {
            std::erase(d->second.blocks, id);
            // The active block is forgotten only if it is the one demolished, so a district
            // growing elsewhere keeps its own.
            if (auto active = layout.active_blocks.find(block.district);
                active != layout.active_blocks.end() && active->second == id) {
                layout.active_blocks.erase(active);
            }
        }
    }
    // Runs once after the whole list, when none of the demolished blocks holds a road in use any
    // longer.
    prune_dead_ends(layout);
}

}  // namespace halvane::city_layout
