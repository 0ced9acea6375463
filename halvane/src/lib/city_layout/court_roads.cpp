/*
 * Lays the roads of a block's court into the road network and ties the court's dead ends to the
 * rest of the town by at most one connector. build_court_roads first brings the stored roads in
 * line with the spine and lanes, then drops the old connectors, collects targets near the dead
 * ends and takes the nearest one whose line clears the parcel footprints. Parcel access is
 * refreshed last, against the finished network. The node queries supply the targets: they read the
 * network's index when it is current, a cell index when one is passed in, and otherwise scan.
 * Their order matters, because the nearest-node search settles ties by the first node it meets.
 */
#include "halvane/src/lib/city_layout/court_roads.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/city_layout/reconnection.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {
namespace {

using Segment = std::pair<WorldTile, WorldTile>;

// Puts the lesser tile first, so a segment and its reverse make one set key. A stored road still
// matches its court line if its start and end are the other way round.
Segment normalised(WorldTile a, WorldTile b) { return b < a ? Segment{b, a} : Segment{a, b}; }

// The first operand is widened to double before the subtraction, so tiles far apart cannot
// overflow an integer.
double tile_distance(WorldTile a, WorldTile b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The last point of each line counts as its dead end; empty lines give none. Repeats are possible
// here, and the caller removes them.
std::vector<Position> dead_ends_of(const Court& court) {
    std::vector<Position> ends;
    if (!court.spine.empty()) ends.push_back(court.spine.back());
    for (const auto& lane : court.lanes) {
        if (!lane.empty()) ends.push_back(lane.back());
    }
    return ends;
}

// std::unique drops equal neighbours only, so the sort has to come first.
void sort_and_dedupe(std::vector<Position>& v) {
    sort_positions_by_tile(v);
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// What a connector lands on. The kind decides which fields of a Candidate are filled and how its
// end node is obtained.
enum class TargetKind { Node, RoadPoint, CourtEnd };

// A possible connector from a dead end to point. Its distance, in tiles, is the sort key. node is
// set for Node alone, road and segment for RoadPoint alone; a CourtEnd is described by point.
struct Candidate {
    Position from;
    double distance = 0.0;
    TargetKind kind = TargetKind::Node;
    RoadNodeId node;
    RoadId road;
    std::uint64_t segment = 0;
    Position point;
};

// Slack round a block's bounds for what lies on it: its parcels' footprints
// and its court's ends, whose rounded corners may stand a tile past them.
constexpr std::int64_t kOnBlockSlack = 4;

// Saturates at the 32-bit limits, where a bare cast would wrap to the far side of the map.
std::int32_t clamped(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// The sums are made in 64 bits and then clamped: a min_x of -2147483646 widened by 4 gives
// -2147483650, which becomes -2147483648.
TileBounds widened(const TileBounds& b, std::int64_t by) {
    return TileBounds{clamped(std::int64_t{b.min_x} - by), clamped(std::int64_t{b.min_y} - by),
                      clamped(std::int64_t{b.max_x} + by), clamped(std::int64_t{b.max_y} + by)};
}

bool crosses_a_footprint(const CityLayout& layout, BlockId building, WorldTile a, WorldTile b) {
    // A connector is short: nearly every footprint lies clear of its box.
    const TileBounds sb = segment_bounds(a, b);
    // A parcel without a footprint blocks nothing. The box test comes first because it is cheaper
    // than the exact polygon test.
    auto crosses = [&](const Parcel& parcel) {
        if (parcel.footprint.empty()) return false;
        if (!segment_may_cross_polygon(sb, polygon_bounds(parcel.footprint))) return false;
        return segment_crosses_polygon(a, b, parcel.footprint);
    };
    // With no block cells filled there is nothing to narrow the search by, so the parcels are
    // tested one after another.
    if (layout.block_cells.empty()) {
        for (const auto& [id, parcel] : layout.parcels) {
            if (crosses(parcel)) return true;
        }
        return false;
    }
    // Each parcel is listed by its block and lies on it: only the blocks
    // whose cells meet the box are read, and the block being built, which
    // infill holds outside the cells while it cuts its parcels.
    auto any_of_block = [&](const Block& block) {
        // Ids that a block lists but the parcel map lacks are passed over.
        for (const ParcelId pid : block.parcels) {
            if (auto p = layout.parcels.find(pid); p != layout.parcels.end() && crosses(p->second)) return true;
        }
        return false;
    };
    for (const BlockId id : blocks_near_rect(layout.block_cells, widened(sb, kOnBlockSlack))) {
        // The block being built is tested once, after the loop, whether or not the cells list it.
        if (id == building) continue;
        if (auto it = layout.blocks.find(id); it != layout.blocks.end() && any_of_block(it->second)) return true;
    }
    auto own = layout.blocks.find(building);
    return own != layout.blocks.end() && any_of_block(own->second);
}

// The other courts' dead ends within reach of a tile box, in the order a
// list of all of them would have after sort_and_dedupe: the sort is stable
// by tile and an end is kept or dropped with its whole tile.
//
// A court's ends lie on its block (rounded corners and ends may differ by a
// tile), so only the blocks whose cells meet the box widened by the reach
// and that slack are read, in ascending id as a walk of every block would.
std::vector<Position> court_ends_near(const CityLayout& layout, std::uint32_t court_id, const TileBounds& box,
                                      double reach) {
    // Rounded up so the box test cannot lose an end within reach: a reach of 7.5 looks 8 tiles
    // out.
    const auto d = static_cast<std::int64_t>(std::ceil(reach));
    // A square test, looser than the reach itself: with a reach of 10, an end 10 tiles off on both
    // axes passes although it is about 14.1 away. The caller measures the true distance and drops
    // it.
    auto near = [&](const Position& p) {
        const WorldTile t = tile_of(p);
        return std::int64_t{t.x} >= std::int64_t{box.min_x} - d && std::int64_t{t.x} <= std::int64_t{box.max_x} + d &&
               std::int64_t{t.y} >= std::int64_t{box.min_y} - d && std::int64_t{t.y} <= std::int64_t{box.max_y} + d;
    };
    std::vector<Position> ends;
    auto gather = [&](const Block& b) {
        // The court's own ends are left out, so it is never offered a connector to itself.
        if (!b.court || b.court->court_id == court_id) return;
        const Court& c = *b.court;
        if (!c.spine.empty() && near(c.spine.back())) ends.push_back(c.spine.back());
        for (const auto& lane : c.lanes) {
            if (!lane.empty() && near(lane.back())) ends.push_back(lane.back());
        }
    };
    // A reach outside 0 to a million tiles, or a layout with no block cells, leads to the walk of
    // the blocks. gather applies the same near test on both paths, so only the cost differs.
    const bool bounded = reach >= 0.0 && reach <= 1.0e6;
    if (bounded && !layout.block_cells.empty()) {
        for (const BlockId id : blocks_near_rect(layout.block_cells, widened(box, d + kOnBlockSlack))) {
            if (auto b = layout.blocks.find(id); b != layout.blocks.end()) gather(b->second);
        }
    } else {
        for (const auto& [id, b] : layout.blocks) gather(b);
    }
    sort_and_dedupe(ends);
    return ends;
}

}  // namespace

// Finds the plain node nearest to p by squared tile distance, with r inclusive: for r = 5, an
// offset of (3, 4) gives 25 and counts, while (4, 4) gives 32 and does not. Empty when none
// qualifies.
std::optional<std::pair<RoadNodeId, Position>> nearest_road_node(const RoadNetwork& network, const Position& p,
                                                                  double r) {
    const WorldTile pt = position_to_world_tile(p);
    std::optional<std::pair<RoadNodeId, Position>> best;
    std::int64_t best_d2 = 0;
    // The cheap distance test first: most nodes are far away, and the set
    // lookup is what a scan of every node pays for.
    const double r2 = r * r;
    for (const auto& [id, node] : network.nodes) {
        const WorldTile t = position_to_world_tile(node.position);
        // A node on p's own tile is no answer; otherwise a dead end that already has a node would
        // find itself.
        if (t == pt) continue;
        const std::int64_t dx = std::int64_t{t.x} - pt.x;
        const std::int64_t dy = std::int64_t{t.y} - pt.y;
        const std::int64_t d2 = dx * dx + dy * dy;
        if (static_cast<double>(d2) > r2) continue;
        // A tie keeps the node met first.
        if (best && d2 >= best_d2) continue;
        // Must stay ahead of the update of best: a node that is not plain would otherwise shut out
        // plain ones farther off.
        if (!network.plain_nodes.contains(id)) continue;
        best = std::pair{id, node.position};
        best_d2 = d2;
    }
    return best;
}

// Unlike nearest_road_node, this keeps a node standing on the centre tile. The scan below serves
// while the index is out of date.
std::vector<NearNode> plain_nodes_within(const RoadNetwork& network, WorldTile centre, double r) {
    if (plain_index_current(network)) return plain_nodes_within(network.indexes.plain_nodes, network.indexes.plain_cells, centre, r);
    std::vector<NearNode> near;
    const double r2 = r * r;
    for (const auto& [id, node] : network.nodes) {
        const WorldTile t = position_to_world_tile(node.position);
        const std::int64_t dx = std::int64_t{t.x} - centre.x;
        const std::int64_t dy = std::int64_t{t.y} - centre.y;
        if (static_cast<double>(dx * dx + dy * dy) > r2) continue;
        if (network.plain_nodes.contains(id)) near.push_back(NearNode{id, t, node.position});
    }
    return near;
}

// Keeps the order of the input, which the indexed overload reproduces by sorting.
std::vector<NearNode> plain_nodes_within(std::span<const NearNode> plain, WorldTile centre, double r) {
    std::vector<NearNode> near;
    const double r2 = r * r;
    for (const NearNode& n : plain) {
        const std::int64_t dx = std::int64_t{n.tile.x} - centre.x;
        const std::int64_t dy = std::int64_t{n.tile.y} - centre.y;
        if (static_cast<double>(dx * dx + dy * dy) <= r2) near.push_back(n);
    }
    return near;
}

// Returns a copy either way, so the caller's list does not follow later changes to the network.
std::vector<NearNode> all_plain_nodes(const RoadNetwork& network) {
    if (plain_index_current(network)) return network.indexes.plain_nodes;
    std::vector<NearNode> plain;
    plain.reserve(network.plain_nodes.size());
    for (const auto& [id, node] : network.nodes) {
        if (network.plain_nodes.contains(id)) plain.push_back(NearNode{id, position_to_world_tile(node.position), node.position});
    }
    return plain;
}

namespace {

// The cells that hold every node within r of centre, or nothing when a plain
// scan is cheaper: a reach that is not finite, or more cells than are filled.
struct CellWindow {
    // Both ends are inclusive. The order x0, x1, y0, y1 is relied on by the initialiser in
    // cell_window and by the structured bindings of its callers, so a change here would mix up the
    // axes without a compile error.
    std::int32_t x0, x1, y0, y1;
};

std::optional<CellWindow> cell_window(WorldTile centre, double r, std::size_t filled) {
    // Every node within r lies within ceil(r) tiles on both axes.
    const double reach = std::ceil(r);
    // Written as a negation so that NaN is refused too. The upper limit also keeps infinity away
    // from the integer cast that follows.
    if (!(reach >= 0.0) || reach > 1.0e6) return std::nullopt;
    const auto d = static_cast<std::int64_t>(reach);
    // Clamped before narrowing, so a window at the edge of the map stops there and does not wrap.
    auto cell = [](std::int64_t t) {
        return cell_of(static_cast<std::int32_t>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX)));
    };
    const CellWindow w{cell(std::int64_t{centre.x} - d), cell(std::int64_t{centre.x} + d),
                       cell(std::int64_t{centre.y} - d), cell(std::int64_t{centre.y} + d)};
    // Counts the cells in 64 bits, both ends included. With 64-tile cells, centre (100, 100) and r
    // = 100 span tiles 0 to 200, thus cells 0 to 3 on each axis: 16 lookups, refused if fewer than
    // 16 cells are filled.
    if ((std::int64_t{w.x1} - w.x0 + 1) * (std::int64_t{w.y1} - w.y0 + 1) > static_cast<std::int64_t>(filled)) {
        return std::nullopt;
    }
    return w;
}

}  // namespace

// The cells hold positions in plain, not node ids, so they are valid only with that same list in
// that same order. Build them again after it changes.
NodeCells index_near_nodes(std::span<const NearNode> plain) {
    NodeCells cells;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        cells[Cell{cell_of(plain[i].tile.x), cell_of(plain[i].tile.y)}].push_back(static_cast<std::uint32_t>(i));
    }
    return cells;
}

// plain has to be the list the cells were built from, since the stored numbers index straight into
// it.
std::vector<NearNode> plain_nodes_within(std::span<const NearNode> plain, const NodeCells& cells, WorldTile centre,
                                         double r) {
    const auto window = cell_window(centre, r, cells.size());
    if (!window) return plain_nodes_within(plain, centre, r);
    const auto [x0, x1, y0, y1] = *window;
    std::vector<std::uint32_t> found;
    for (std::int32_t cy = y0; cy <= y1; ++cy) {
        for (std::int32_t cx = x0; cx <= x1; ++cx) {
            if (auto it = cells.find(Cell{cx, cy}); it != cells.end()) found.insert(found.end(), it->second.begin(), it->second.end());
        }
    }
    // The cells are read row by row, which mixes the positions. Sorting them restores the order of
    // plain, so the result equals the plain scan's and ties fall the same way.
    std::sort(found.begin(), found.end());
    std::vector<NearNode> near;
    const double r2 = r * r;
    for (const std::uint32_t i : found) {
        const NearNode& n = plain[i];
        const std::int64_t dx = std::int64_t{n.tile.x} - centre.x;
        const std::int64_t dy = std::int64_t{n.tile.y} - centre.y;
        if (static_cast<double>(dx * dx + dy * dy) <= r2) near.push_back(n);
    }
    return near;
}

// Here the lists hold the nodes themselves, so plain is read only when the window is refused and
// the scan takes over.
std::vector<NearNode> plain_nodes_within(std::span<const NearNode> plain, const PlainNodeCells& cells, WorldTile centre,
                                         double r) {
    const auto window = cell_window(centre, r, cells.size());
    if (!window) return plain_nodes_within(plain, centre, r);
    const auto [x0, x1, y0, y1] = *window;
    std::vector<NearNode> near;
    const double r2 = r * r;
    cells.for_each_list(x0, y0, x1, y1, [&](const std::vector<NearNode>& list) {
        for (const NearNode& n : list) {
            const std::int64_t dx = std::int64_t{n.tile.x} - centre.x;
            const std::int64_t dy = std::int64_t{n.tile.y} - centre.y;
            if (static_cast<double>(dx * dx + dy * dy) <= r2) near.push_back(n);
        }
    });
    // The lists carry no position in plain, so the id sets the order. This agrees with the
    // fallback scan as long as plain ascends by id.
    std::sort(near.begin(), near.end(), [](const NearNode& a, const NearNode& b) { return a.id < b.id; });
    return near;
}

// Follows the rules of the network overload but takes the nodes as plain already. Of two at equal
// distance, say offsets (3, 4) and (5, 0), both 25, the earlier in the list wins.
std::optional<std::pair<RoadNodeId, Position>> nearest_road_node(std::span<const NearNode> nodes, const Position& p,
                                                                  double r) {
    const WorldTile pt = position_to_world_tile(p);
    std::optional<std::pair<RoadNodeId, Position>> best;
    std::int64_t best_d2 = 0;
    const double r2 = r * r;
    for (const NearNode& n : nodes) {
        if (n.tile == pt) continue;
        const std::int64_t dx = std::int64_t{n.tile.x} - pt.x;
        const std::int64_t dy = std::int64_t{n.tile.y} - pt.y;
        const std::int64_t d2 = dx * dx + dy * dy;
        if (static_cast<double>(d2) > r2) continue;
        if (best && d2 >= best_d2) continue;
        best = std::pair{n.id, n.position};
        best_d2 = d2;
    }
    return best;
}

// May be run again for the same court: roads whose segments are still wanted keep their ids, and
// the connector is chosen afresh. A missing block or one without a court returns before the
// revision is raised.
void build_court_roads(CityLayout& layout, BlockId block_id, std::uint64_t day) {
    auto found = layout.blocks.find(block_id);
    if (found == layout.blocks.end() || !found->second.court) return;
    ++layout.revision.value;
    RoadNetwork& net = layout.road_network;
    // A copy, so the steps below do not depend on the block's entry while the layout is being
    // changed.
    const Court court = *found->second.court;
    const std::uint32_t court_id = court.court_id;
    // The parent road may be gone. Its end nodes then stay unset, and parent_exists guards the
    // later comparison with them.
    const bool parent_exists = net.roads.contains(court.parent_road);
    RoadNodeId parent_start, parent_end;
    if (parent_exists) {
        parent_start = net.roads.at(court.parent_road).start;
        parent_end = net.roads.at(court.parent_road).end;
    }
    const std::uint16_t width = court_width(layout.style);

    std::vector<Position> dead_ends = dead_ends_of(court);
    sort_and_dedupe(dead_ends);

    // A stretch shared by the spine and a lane collapses into one entry, and the set's order fixes
    // the order in which new roads are added.
    std::set<Segment> wanted;
    auto add_segments = [&](const std::vector<Position>& line) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            if (line[i] == line[i + 1]) continue;
            wanted.insert(normalised(position_to_world_tile(line[i]), position_to_world_tile(line[i + 1])));
        }
    };
    add_segments(court.spine);
    for (const auto& lane : court.lanes) add_segments(lane);

    std::vector<RoadId> previous;
    if (auto it = layout.court_roads.find(court_id); it != layout.court_roads.end()) {
        previous = std::move(it->second);
        layout.court_roads.erase(it);
    }
    std::vector<RoadId> roads;
    std::set<Segment> kept;
    for (const RoadId id : previous) {
        auto r = net.roads.find(id);
        // A road on the list may have left the network since the last run; it is neither kept nor
        // removed again.
        if (r == net.roads.end()) continue;
        // Matched by the tiles of its ends, not by node ids, because the wanted segments are known
        // by tile alone.
        const Segment s = normalised(position_to_world_tile(node_at(net, r->second.start).position),
                                     position_to_world_tile(node_at(net, r->second.end).position));
        if (wanted.contains(s)) {
            roads.push_back(id);
            kept.insert(s);
        } else {
            remove_road(net, id);
        }
    }
    for (const Segment& s : wanted) {
        if (kept.contains(s)) continue;
        const RoadNodeId a = second_series_node_at(net, world_position(s.first.x, s.first.y), day);
        const RoadNodeId b = second_series_node_at(net, world_position(s.second.x, s.second.y), day);
        // An edge already joining the two nodes is not doubled. Nor is it listed as the court's,
        // so a later run will not remove it on this court's behalf.
        if (has_edge(net, a, b)) continue;
        roads.push_back(add_road(net, a, b, width, {}, day, true));
    }
    layout.court_roads[court_id] = std::move(roads);

    // Taken out before the search, so that the old connector is not itself found as a road to join
    // and has_edge does not count it as a link.
    if (auto it = layout.court_connectors.find(court_id); it != layout.court_connectors.end()) {
        const std::vector<RoadId> old = std::move(it->second);
        layout.court_connectors.erase(it);
        for (const RoadId id : old) remove_road(net, id);
    }

    // One scan of the blocks for the other courts' ends, and of the network
    // for the plain nodes, near any dead end: a circle round their box holds
    // every node within reach of each.
    std::vector<Position> other_ends;
    std::vector<NearNode> near_nodes;
    if (!dead_ends.empty()) {
        const TileBounds box = polygon_bounds(dead_ends);
        other_ends = court_ends_near(layout, court_id, box, kCourtConnectorReach);
        const double cx = (static_cast<double>(box.min_x) + box.max_x) / 2.0;
        const double cy = (static_cast<double>(box.min_y) + box.max_y) / 2.0;
        const WorldTile centre{tile_round(cx), tile_round(cy)};
        // Half the diagonal of the box. For dead ends at (0, 0) and (30, 40) the centre is (15,
        // 20) and half is 25, so a node within reach of either end lies within 25 plus the reach
        // of the centre. The extra 2 tiles below absorb the rounding of the centre.
        const double half = std::hypot(static_cast<double>(box.max_x) - box.min_x, static_cast<double>(box.max_y) - box.min_y) / 2.0;
        near_nodes = plain_nodes_within(net, centre, half + kCourtConnectorReach + 2.0);
    }
    std::vector<Candidate> candidates;
    for (const Position& e : dead_ends) {
        const WorldTile et = position_to_world_tile(e);
        for (const Position& o : other_ends) {
            // Another court's end at the very same position would give a connector of no length.
            if (o == e) continue;
            const double d = tile_distance(et, position_to_world_tile(o));
            if (d <= kCourtConnectorReach) {
                candidates.push_back(Candidate{e, d, TargetKind::CourtEnd, {}, {}, 0, o});
            }
        }
        if (auto node = nearest_road_node(near_nodes, e, kCourtConnectorReach)) {
            // An end node of the parent road would only lead back to the road the court belongs
            // to. The dead end then gets no node candidate, as the next nearest is not looked up.
            const bool parent_end_node = parent_exists && (node->first == parent_start || node->first == parent_end);
            if (!parent_end_node) {
                const double d = tile_distance(et, position_to_world_tile(node->second));
                candidates.push_back(Candidate{e, d, TargetKind::Node, node->first, {}, 0, node->second});
            }
        }
        if (auto hit = road_point_near(layout, et, kCourtConnectorReach, 2.0)) {
            // The parent road is ruled out here as well, and the landing point must pass
            // connectors_clear on the road it would split.
            if (hit->road != court.parent_road &&
                connectors_clear(layout, hit->road, hit->segment, position_to_world_tile(hit->point))) {
                const double d = tile_distance(et, position_to_world_tile(hit->point));
                candidates.push_back(Candidate{e, d, TargetKind::RoadPoint, {}, hit->road, hit->segment, hit->point});
            }
        }
    }
    // Stable, so equal distances keep the order of collection: dead ends by tile, and for each one
    // court ends, then the node, then the road point.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    for (const Candidate& c : candidates) {
        // Tested before any node is made or road split, so a rejected candidate leaves the network
        // as it was.
        if (crosses_a_footprint(layout, block_id, position_to_world_tile(c.from), position_to_world_tile(c.point))) continue;
        const RoadNodeId from = second_series_node_at(net, c.from, day);
        RoadNodeId to;
        switch (c.kind) {
            case TargetKind::CourtEnd: to = second_series_node_at(net, c.point, day); break;
            case TargetKind::Node: to = c.node; break;
            case TargetKind::RoadPoint: {
                const WorldTile t = position_to_world_tile(c.point);
                // The target road is split only now, for the chosen candidate, which yields a node
                // to attach to.
                to = split_road(layout, SegmentAttachment{c.road, c.segment}, t.x, t.y, day);
                break;
            }
        }
        // If both ends are one node or already share an edge, no road is added and the court has
        // no connector entry. The search ends all the same.
        if (from != to && !has_edge(net, from, to)) {
            layout.court_connectors[court_id] = {add_road(net, from, to, width, {}, day, true)};
        }
        break;
    }

    // Looked up afresh because the layout has changed since the first lookup. The block must still
    // be there.
    auto again = layout.blocks.find(block_id);
    if (again == layout.blocks.end()) platform::fatal("no entry found for key");
    const std::vector<ParcelId> parcels = again->second.parcels;
    for (const ParcelId pid : parcels) {
        if (auto p = layout.parcels.find(pid); p != layout.parcels.end()) {
            // Comes after the court roads and the connector are in place, so access is worked out
            // against the network as it now stands.
            refresh_parcel_access(net, again->second, p->second);
        }
    }
}

}  // namespace halvane::city_layout
