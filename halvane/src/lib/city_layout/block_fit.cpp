/*
 * Tests a trial block by building it in stages and stopping at the first test that fails. A frame,
 * which has no polygon, shows whether the request has room and where its first parcel would stand;
 * an outline adds the polygon that is held against blocks, roads, loops and ground. block_fits
 * gives a plain yes or no, while block_fit runs the dry run first so that it can tell refused
 * ground apart. A BlockLookup, when passed in, keeps block pointers and bounds between calls, so
 * the stored blocks must not change meanwhile.
 */
#include "halvane/src/lib/city_layout/block_fit.hpp"

#include "halvane/src/lib/city_layout/cell_scan.hpp"
#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {

// Returns a copy of the slot, because a later call may resize entries and would leave a reference
// dangling. The block pointer in it stays good while the block is stored, since std::map does not
// move its nodes, but the bounds go stale if the polygon changes.
BlockLookup::Entry BlockLookup::at(BlockId id) {
    // Ids serve as indexes, so id 7 on an empty vector makes 8 slots; the others stay null until
    // they are asked for.
    if (id.value >= entries.size()) entries.resize(std::size_t{id.value} + 1);
    Entry& e = entries[id.value];
    if (e.block == nullptr) {
        auto it = blocks->find(id);
        if (it == blocks->end()) platform::fatal("no entry found for key");
        e.block = &it->second;
        e.bounds = polygon_bounds(it->second.polygon);
    }
    return e;
}

BlockLookup::Entry find_block(const CityLayout& layout, BlockLookup* lookup, BlockId id) {
    if (lookup) return lookup->at(id);
    auto it = layout.blocks.find(id);
    if (it == layout.blocks.end()) platform::fatal("no entry found for key");
    return BlockLookup::Entry{&it->second, polygon_bounds(it->second.polygon)};
}

namespace {

// Whether a block, road or small loop is in the trial block's way. Growth
// tries many blocks and nearly all of them are refused here, so this runs
// before the ground tests, which cost more and refuse few.
bool trial_obstructed(const CityLayout& layout, const Block& trial, BlockLookup* lookup) {
    const TileBounds bounds = polygon_bounds(trial.polygon);
    // The cell index proposes blocks near the bounds and the exact polygon test decides, so a
    // neighbour that merely touches is let through.
    const bool overlaps = any_listed_in(layout.block_cells, bounds, [&](BlockId other) {
        return polygons_overlap(trial.polygon, find_block(layout, lookup, other).block->polygon);
    });
    if (overlaps) return true;
    const RoadNetwork& net = layout.road_network;
    std::vector<WorldTile> scratch;
    const bool crossed = any_listed_in(layout.road_cells, bounds, [&](RoadId rid) {
        auto r = net.roads.find(rid);
        if (r == net.roads.end()) platform::fatal("indexed road must exist");
        auto s = net.nodes.find(r->second.start);
        if (s == net.nodes.end()) platform::fatal("road start must exist");
        auto e = net.nodes.find(r->second.end);
        if (e == net.nodes.end()) platform::fatal("road end must exist");
        const std::span<const WorldTile> pts = road_course_tiles(net, rid, scratch);
        // Adding to k, not subtracting from size(), keeps an empty course from wrapping around;
        // fewer than two tiles give no segment to test.
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            if (!segment_may_cross_polygon(segment_bounds(pts[k], pts[k + 1]), bounds)) continue;
            if (segment_crosses_polygon(pts[k], pts[k + 1], trial.polygon)) return true;
        }
        return false;
    });
    if (crossed) return true;
    for (const auto& ring : layout.enclosed_loops) {
        if (polygons_overlap(trial.polygon, ring)) return true;
    }
    return false;
}

}  // namespace

bool block_fits(const CityLayout& layout, BlockId id, DistrictId district, RoadId road, WorldTile start,
                WorldTile end, std::int8_t side, std::uint16_t frontage, std::uint16_t depth,
                const ParcelRequest& request, std::uint64_t day, const WorldConstraint* constraint,
                BlockLookup* lookup) {
    // Every test must pass, so the cheap ones go first.
    const std::uint16_t setback = block_setback(layout.style);
    const Block frame = new_block_frame(id, district, road, start, end, side, setback, frontage, depth, day);
    if (!block_has_room(frame, request.frontage, request.depth)) return false;
    const Block trial = new_block_outline(id, district, road, start, end, side, setback, frontage, depth, day);
    if (trial_obstructed(layout, trial, lookup)) return false;
    // Without a constraint the dry run could refuse only for lack of room, which has been tested
    // above.
    if (!constraint) return true;
    if (dry_run_parcel(layout.axis_aligned_footprints, frame, request, constraint, layout.style.density) !=
        DryRun::Fits) {
        return false;
    }
    // The whole block stands on buildable ground, not only its first parcel.
    return polygon_allowed_by_world(*constraint, trial.polygon);
}

// The first parcel's ground is tested before obstructions, so a block that stands on refused
// ground and also lies across a road gives Refused, not Blocked.
BlockFit block_fit(const CityLayout& layout, BlockId id, DistrictId district, RoadId road, WorldTile start,
                   WorldTile end, std::int8_t side, std::uint16_t frontage, std::uint16_t depth,
                   const ParcelRequest& request, std::uint64_t day, const WorldConstraint* constraint,
                BlockLookup* lookup) {
    const std::uint16_t setback = block_setback(layout.style);
    const Block frame = new_block_frame(id, district, road, start, end, side, setback, frontage, depth, day);
    switch (dry_run_parcel(layout.axis_aligned_footprints, frame, request, constraint, layout.style.density)) {
        case DryRun::Fits: break;
        case DryRun::NoRoom: return BlockFit::Blocked;
        case DryRun::Refused: return BlockFit::Refused;
    }
    // Out in the open, where the outlying roads search, the ground refuses
    // more trials than the blocks and roads do.
    const Block trial = new_block_outline(id, district, road, start, end, side, setback, frontage, depth, day);
    // This gives Blocked, not Refused, because it depends on the depth: a shallower block on the
    // same frontage may still stand on allowed ground.
    if (constraint && !polygon_allowed_by_world(*constraint, trial.polygon)) return BlockFit::Blocked;
    if (trial_obstructed(layout, trial, lookup)) return BlockFit::Blocked;
    return BlockFit::Fits;
}

}  // namespace halvane::city_layout
