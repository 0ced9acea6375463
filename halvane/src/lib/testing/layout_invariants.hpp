#pragma once
// Consistency checks of a town's plan for property tests: every broken
// invariant becomes one line of the returned text (empty when sound).

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/road_widths.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"

namespace halvane::testing {

// Every corner of `inner` inside or on the convex ring `outer` (either
// orientation), in integer arithmetic.
inline bool within_polygon(std::span<const halvane::Position> inner, std::span<const halvane::Position> outer) {
    std::vector<WorldTile> ring;
    for (const auto& p : outer) ring.push_back(position_to_world_tile(p));
    std::int64_t orientation = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const WorldTile& a = ring[i];
        const WorldTile& c = ring[(i + 1) % ring.size()];
        orientation += std::int64_t{a.x} * c.y - std::int64_t{c.x} * a.y;
    }
    if (orientation == 0) return false;
    for (const auto& p : inner) {
        const WorldTile q = position_to_world_tile(p);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const WorldTile& a = ring[i];
            const WorldTile& c = ring[(i + 1) % ring.size()];
            const std::int64_t cross =
                (std::int64_t{c.x} - a.x) * (std::int64_t{q.y} - a.y) - (std::int64_t{c.y} - a.y) * (std::int64_t{q.x} - a.x);
            if (orientation > 0 ? cross < 0 : cross > 0) return false;
        }
    }
    return true;
}

// Pairs of parcels whose outlines overlap (touching does not count). Only
// parcels listed in a common 64-tile cell of their bounds are compared, each
// pair once: in the first cell the two share.
inline std::vector<std::pair<city_layout::ParcelId, city_layout::ParcelId>> overlapping_parcels(
    const city_layout::CityLayout& layout) {
    using namespace city_layout;
    std::map<Cell, std::vector<ParcelId>> cells;
    std::map<ParcelId, TileBounds> cell_rects;
    for (const auto& [id, p] : layout.parcels) {
        if (p.outline.empty()) continue;
        const TileBounds b = polygon_bounds(p.outline);
        const TileBounds c{cell_of(b.min_x), cell_of(b.min_y), cell_of(b.max_x), cell_of(b.max_y)};
        cell_rects.emplace(id, c);
        for (std::int32_t cy = c.min_y; cy <= c.max_y; ++cy) {
            for (std::int32_t cx = c.min_x; cx <= c.max_x; ++cx) cells[{cx, cy}].push_back(id);
        }
    }
    std::vector<std::pair<ParcelId, ParcelId>> out;
    for (const auto& [cell, ids] : cells) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            for (std::size_t j = i + 1; j < ids.size(); ++j) {
                const TileBounds& a = cell_rects.at(ids[i]);
                const TileBounds& b = cell_rects.at(ids[j]);
                if (cell != Cell{std::max(a.min_x, b.min_x), std::max(a.min_y, b.min_y)}) continue;
                if (polygons_overlap(layout.parcels.at(ids[i]).outline, layout.parcels.at(ids[j]).outline)) {
                    out.emplace_back(ids[i], ids[j]);
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Roads with a point outside the world's tiles: every plan tile lies in a
// settlement chunk, which is the world cell chunk + cells / 2 on each axis.
inline std::string world_edge_faults(const city_layout::CityLayout& layout, const corvale::GeneratedWorld& world) {
    using namespace city_layout;
    const std::int64_t cs = world.chunk_size == 0 ? 1 : world.chunk_size;
    const std::int64_t x0 = -std::int64_t{world.width / 2} * cs;
    const std::int64_t y0 = -std::int64_t{world.height / 2} * cs;
    const std::int64_t x1 = x0 + std::int64_t{world.width} * cs;
    const std::int64_t y1 = y0 + std::int64_t{world.height} * cs;
    std::string faults;
    for (const auto& [id, road] : layout.road_network.roads) {
        for (const Position& p : road_points(layout.road_network.nodes, road)) {
            const WorldTile t = position_to_world_tile(p);
            if (t.x < x0 || t.y < y0 || t.x >= x1 || t.y >= y1) {
                faults += fmt::format("{} leaves the world at ({}, {})\n", id, t.x, t.y);
                break;
            }
        }
    }
    return faults;
}

inline std::string layout_invariant_faults(const city_layout::CityLayout& layout) {
    using namespace city_layout;
    std::string faults;
    auto fault = [&faults](std::string line) { faults += line + "\n"; };
    const RoadNetwork& net = layout.road_network;

    std::map<RoadNodeId, std::uint32_t> ends;
    std::map<NodePair, std::uint32_t> pairs;
    for (const auto& [id, road] : net.roads) {
        if (!net.nodes.contains(road.start) || !net.nodes.contains(road.end)) fault(fmt::format("{} lost a node", id));
        if (road.start == road.end) fault(fmt::format("{} is a loop", id));
        ++ends[road.start];
        ++ends[road.end];
        ++pairs[node_pair(road.start, road.end)];
        if (!road.second_series && (!net.plain_nodes.contains(road.start) || !net.plain_nodes.contains(road.end))) {
            fault(fmt::format("{} has an end outside the plain nodes", id));
        }
    }
    for (const auto& [node, count] : ends) {
        auto d = net.degrees.find(node);
        if (d == net.degrees.end() || d->second != count) {
            fault(fmt::format("{} degree {} for {} road ends", node, d == net.degrees.end() ? 0 : d->second, count));
        }
    }
    for (const auto& [node, degree] : net.degrees) {
        if (!ends.contains(node)) fault(fmt::format("{} has degree {} but no road", node, degree));
    }
    if (net.edges.size() != pairs.size()) fault(fmt::format("{} edges for {} road pairs", net.edges.size(), pairs.size()));
    for (const auto& [pair, count] : pairs) {
        auto e = net.edges.find(pair);
        if (e == net.edges.end() || e->second != count) {
            fault(fmt::format("edge {}-{} does not match its {} roads", pair.first, pair.second, count));
        }
    }
    for (const auto& [id, node] : net.nodes) {
        auto it = net.node_index.find(node.position);
        if (it == net.node_index.end() || it->second != id) fault(fmt::format("{} missing from the position index", id));
    }
    if (net.node_index.size() != net.nodes.size()) fault("position index and nodes differ in size");

    // road_cells lists exactly the cells of the indexed roads' segments.
    std::map<Cell, std::set<RoadId>> expected;
    for (const auto& [id, road] : net.roads) {
        if (road.second_series) continue;
        const std::vector<Position> pts = road_points(net.nodes, road);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const TileBounds b = segment_bounds(position_to_world_tile(pts[i]), position_to_world_tile(pts[i + 1]));
            for (std::int32_t cy = cell_of(b.min_y); cy <= cell_of(b.max_y); ++cy) {
                for (std::int32_t cx = cell_of(b.min_x); cx <= cell_of(b.max_x); ++cx) expected[{cx, cy}].insert(id);
            }
        }
    }
    std::map<Cell, std::set<RoadId>> actual;
    for (const auto& [cell, ids] : layout.road_cells) {
        if (ids.empty()) fault("an empty road cell is kept");
        actual[cell].insert(ids.begin(), ids.end());
    }
    if (actual != expected) fault("road_cells differ from the roads' segments");

    for (const auto& [id, parcel] : layout.parcels) {
        auto b = layout.blocks.find(parcel.block);
        if (b == layout.blocks.end()) {
            fault(fmt::format("{} has no block", id));
            continue;
        }
        if (!within_polygon(parcel.outline, b->second.polygon)) fault(fmt::format("{} lies outside {}", id, parcel.block));
        if (std::find(b->second.parcels.begin(), b->second.parcels.end(), id) == b->second.parcels.end()) {
            fault(fmt::format("{} not listed by its block", id));
        }
        if (parcel.access_kind == AccessKind::Street && !net.roads.contains(RoadId{parcel.access_id})) {
            fault(fmt::format("{} reached from a missing road", id));
        }
    }
    for (const auto& [a, b] : overlapping_parcels(layout)) fault(fmt::format("{} overlaps {}", a, b));
    // block_cells lists exactly the cells of each block's bounding box; two
    // blocks can only overlap when they share a cell.
    std::map<Cell, std::set<BlockId>> block_expected;
    for (const auto& [id, b] : layout.blocks) {
        if (!net.roads.contains(b.road)) fault(fmt::format("{} fronts a missing road", id));
        if (b.polygon.empty()) {
            fault(fmt::format("{} has no polygon", id));
            continue;
        }
        const TileBounds bb = polygon_bounds(b.polygon);
        for (std::int32_t cy = cell_of(bb.min_y); cy <= cell_of(bb.max_y); ++cy) {
            for (std::int32_t cx = cell_of(bb.min_x); cx <= cell_of(bb.max_x); ++cx) block_expected[{cx, cy}].insert(id);
        }
    }
    std::map<Cell, std::set<BlockId>> block_actual;
    for (const auto& [cell, ids] : layout.block_cells) {
        if (ids.empty()) fault("an empty block cell is kept");
        block_actual[cell].insert(ids.begin(), ids.end());
    }
    if (block_actual != block_expected) fault("block_cells differ from the blocks' bounds");
    std::set<std::pair<BlockId, BlockId>> tested;
    for (const auto& [cell, ids] : block_expected) {
        for (auto a = ids.begin(); a != ids.end(); ++a) {
            for (auto b = std::next(a); b != ids.end(); ++b) {
                if (!tested.insert({*a, *b}).second) continue;
                if (polygons_overlap(layout.blocks.at(*a).polygon, layout.blocks.at(*b).polygon)) {
                    fault(fmt::format("{} overlaps {}", *a, *b));
                }
            }
        }
    }
    for (const auto& [district, tips] : layout.frontier_tips) {
        for (const FrontierTip& tip : tips) {
            auto r = net.roads.find(tip.road);
            if (!net.nodes.contains(tip.node)) fault(fmt::format("tip at dead {}", tip.node));
            if (r == net.roads.end()) {
                fault(fmt::format("tip on missing {}", tip.road));
            } else if (r->second.start != tip.node && r->second.end != tip.node) {
                fault(fmt::format("tip {} not an end of {}", tip.node, tip.road));
            }
        }
    }
    return faults;
}

// Where the loads and widths the plan's cache kept differ from those worked
// out afresh on `at`, the plan as it stood at the revision they were kept
// at (worked out on it in place); empty when they agree.
inline std::string kept_width_faults(const city_layout::KeptRoadWidths& kept, city_layout::CityLayout& at) {
    using namespace city_layout;
    std::string faults;
    update_road_widths(at);
    std::size_t plain = 0;
    for (const auto& [id, road] : at.road_network.roads) {
        if (road.second_series) continue;
        ++plain;
        auto width = kept.widths.find(id);
        auto load = kept.loads.find(id);
        if (width == kept.widths.end() || load == kept.loads.end()) {
            faults += fmt::format("no width kept for {}\n", id);
            continue;
        }
        if (width->second != road.width) {
            faults += fmt::format("{} kept {} tiles wide, {} afresh\n", id, width->second, road.width);
        }
        auto fresh = at.road_load.find(id);
        if (fresh == at.road_load.end() || fresh->second != load->second) {
            faults += fmt::format("{} kept a load of {}, {} afresh\n", id, load->second,
                                  fresh == at.road_load.end() ? std::string("none") : std::to_string(fresh->second));
        }
    }
    if (kept.widths.size() != plain) faults += fmt::format("widths kept for {} roads, {} plain roads\n", kept.widths.size(), plain);
    return faults;
}

// Where the indexes `kept` keeps differ from those built afresh on `copy`, a
// copy of its network (indexed in place); empty when they agree or none are
// kept.
inline std::string road_index_faults(const city_layout::RoadNetwork& kept, city_layout::RoadNetwork& copy) {
    using namespace city_layout;
    const RoadIndexState& k = kept.indexes;
    if (!k.built) return {};
    index_roads(copy);
    const RoadIndexState& f = copy.indexes;
    std::string faults;
    if (k.broken != f.broken) faults += fmt::format("plain index broken: kept {}, afresh {}\n", k.broken, f.broken);
    if (k.plain_nodes != f.plain_nodes) faults += "the kept plain nodes differ from the network's\n";
    if (!(k.plain_cells == f.plain_cells)) faults += "the kept plain-node cells differ from the network's\n";
    if (k.courses.size() != f.courses.size()) {
        faults += fmt::format("{} road courses kept, {} roads\n", k.courses.size(), f.courses.size());
    }
    for (const auto& [id, road] : kept.roads) {
        auto a = k.courses.find(id.value);
        auto b = f.courses.find(id.value);
        if (a != k.courses.end() && b != f.courses.end() && !(a->second == b->second)) {
            faults += fmt::format("{} keeps a stale course\n", id);
        }
    }
    return faults;
}

// The plan's checks for a run that checks every day: a plan is checked again
// only when its revision has moved since, so a day without building costs one
// comparison. The network's indexes are compared with those built afresh on
// a copy, and the loads and widths the plan's cache keeps with those worked
// out afresh on a copy of the plan as last checked, whenever they were kept
// at that revision.
struct LayoutWatch {
    std::optional<std::uint64_t> checked;              // the revision last checked
    std::optional<city_layout::CityLayout> as_checked;  // the plan then
    std::optional<std::uint64_t> widths_checked;       // the revision whose kept widths were compared
    std::size_t width_checks = 0;

    std::string new_faults(const city_layout::CityLayout& layout, const corvale::GeneratedWorld& world) {
        std::string faults;
        const city_layout::KeptRoadWidths kept = city_layout::kept_road_widths(layout);
        if (kept.revision && as_checked && as_checked->revision.value == *kept.revision && widths_checked != kept.revision) {
            widths_checked = kept.revision;
            ++width_checks;
            faults += kept_width_faults(kept, *as_checked);
        }
        if (checked == layout.revision.value) return faults;
        checked = layout.revision.value;
        as_checked = layout;
        faults += road_index_faults(layout.road_network, as_checked->road_network);
        return faults + layout_invariant_faults(layout) + world_edge_faults(layout, world);
    }
};

// Parts of the plan standing on ground the world refuses: parcel footprints,
// block outlines and the tiles along every plain road.
inline std::string ground_faults(const std::map<city_layout::RoadNodeId, city_layout::RoadNode>& nodes,
                                 const std::map<city_layout::RoadId, city_layout::Road>& roads,
                                 const std::map<city_layout::BlockId, city_layout::Block>& blocks,
                                 const std::map<city_layout::ParcelId, city_layout::Parcel>& parcels,
                                 const city_layout::WorldConstraint& constraint) {
    using namespace city_layout;
    std::string faults;
    for (const auto& [id, p] : parcels) {
        if (!p.footprint.empty() && !polygon_allowed_by_world(constraint, p.footprint)) {
            faults += fmt::format("{} built on refused ground\n", id);
        }
    }
    for (const auto& [id, b] : blocks) {
        if (!polygon_allowed_by_world(constraint, b.polygon)) faults += fmt::format("{} on refused ground\n", id);
    }
    for (const auto& [id, r] : roads) {
        if (r.second_series) continue;
        const std::vector<Position> pts = road_points(nodes, r);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const WorldTile a = position_to_world_tile(pts[i]);
            const WorldTile b = position_to_world_tile(pts[i + 1]);
            const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            const int steps = std::max(1, static_cast<int>(std::ceil(len)));
            for (int k = 0; k <= steps; ++k) {
                const double t = static_cast<double>(k) / steps;
                if (!tile_allowed_by_world(constraint, tile_round(a.x + (b.x - a.x) * t), tile_round(a.y + (b.y - a.y) * t))) {
                    faults += fmt::format("{} crosses refused ground\n", id);
                    k = steps;
                    i = pts.size();
                }
            }
        }
    }
    return faults;
}

inline std::string layout_ground_faults(const city_layout::CityLayout& layout,
                                        const city_layout::WorldConstraint& constraint) {
    return ground_faults(layout.road_network.nodes, layout.road_network.roads, layout.blocks, layout.parcels,
                         constraint);
}

// The ground check for a plan checked after every change: a road, block or
// parcel is checked when it is new or its geometry differs from what was
// last found sound (a split road's first piece keeps its id but not its
// course), so each day costs only what changed.
struct GroundCheck {
    std::map<city_layout::RoadId, std::vector<halvane::Position>> roads;
    std::map<city_layout::BlockId, std::vector<halvane::Position>> blocks;
    std::map<city_layout::ParcelId, std::vector<halvane::Position>> parcels;

    std::string new_faults(const city_layout::CityLayout& layout, const city_layout::WorldConstraint& constraint) {
        std::map<city_layout::RoadId, city_layout::Road> fresh_roads;
        std::map<city_layout::BlockId, city_layout::Block> fresh_blocks;
        std::map<city_layout::ParcelId, city_layout::Parcel> fresh_parcels;
        const city_layout::RoadNetwork& net = layout.road_network;
        for (const auto& [id, r] : net.roads) {
            std::vector<halvane::Position> pts = city_layout::road_points(net.nodes, r);
            auto [seen, added] = roads.try_emplace(id, pts);
            if (!added && seen->second == pts) continue;
            seen->second = std::move(pts);
            fresh_roads.emplace(id, r);
        }
        for (const auto& [id, b] : layout.blocks) {
            auto [seen, added] = blocks.try_emplace(id, b.polygon);
            if (!added && seen->second == b.polygon) continue;
            seen->second = b.polygon;
            fresh_blocks.emplace(id, b);
        }
        for (const auto& [id, p] : layout.parcels) {
            auto [seen, added] = parcels.try_emplace(id, p.footprint);
            if (!added && seen->second == p.footprint) continue;
            seen->second = p.footprint;
            fresh_parcels.emplace(id, p);
        }
        return ground_faults(net.nodes, fresh_roads, fresh_blocks, fresh_parcels, constraint);
    }
};

}  // namespace halvane::testing
