/*
 * Continues a road's dead end with a new road and finds a place for a block beside it. Each
 * requested heading is probed for a node or road point to join, and every candidate gives two
 * options: index 2i joins the target, 2i + 1 ends free. The options are checked in order, and the
 * first with room for the block is laid. Until then the layout is unchanged and check results are
 * kept in the options, so these hold only while the layout stays the same. A joined road that
 * closes a circuit is also recorded as a loop.
 */
#include "halvane/src/lib/city_layout/reconnection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "halvane/src/lib/city_layout/cell_scan.hpp"
#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// Lengths and areas up to this count as zero, which keeps divisions by a length away from it.
constexpr double kTiny = 0x1p-52;
constexpr double kPi = std::numbers::pi;
// With more laid plain roads than this, a new road is still built but no loop is looked for.
constexpr std::size_t kLoopRoadLimit = 4000;
constexpr std::uint32_t kLoopDepth = 40;
constexpr std::size_t kTipLimit = 64;

// Converts to double before subtracting, so tiles far apart cannot overflow the 32-bit difference.
double tile_distance(WorldTile a, WorldTile b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// Moves p by a length along an angle in radians, rounded to whole tiles: (10, 20) with length 5
// and angle 0 gives (15, 20). The sum is made in unsigned arithmetic, so leaving the 32-bit range
// wraps instead of being undefined.
WorldTile offset(WorldTile p, double length, double angle) {
    return WorldTile{static_cast<std::int32_t>(static_cast<std::uint32_t>(p.x) +
                                               static_cast<std::uint32_t>(tile_round(length * std::cos(angle)))),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(p.y) +
                                               static_cast<std::uint32_t>(tile_round(length * std::sin(angle))))};
}

// The road's course as tiles: the kept one, or into `out`, whose room is
// kept from call to call.
std::span<const WorldTile> checked_points(const CityLayout& layout, RoadId id, std::vector<WorldTile>& out) {
    const RoadNetwork& net = layout.road_network;
    // The span returned here points into the index, the one at the end into `out`. It must not be
    // used after the network changes or after the next call with the same `out`.
    if (auto c = net.indexes.courses.find(id.value); c != net.indexes.courses.end()) return c->second.tiles;
    auto r = net.roads.find(id);
    if (r == net.roads.end()) platform::fatal("indexed road must exist");
    auto s = net.nodes.find(r->second.start);
    if (s == net.nodes.end()) platform::fatal("road start must exist");
    auto e = net.nodes.find(r->second.end);
    if (e == net.nodes.end()) platform::fatal("road end must exist");
    out.clear();
    out.push_back(position_to_world_tile(s->second.position));
    for (const Position& p : r->second.polyline) out.push_back(position_to_world_tile(p));
    out.push_back(position_to_world_tile(e->second.position));
    return out;
}

// The rectangle roads_near_point reads.
TileBounds bounds_around(WorldTile p, double r) {
    // Rounding up keeps the whole radius inside the box, so 4.5 becomes 5; a radius too big for 32
    // bits is held at the limit.
    const std::int32_t d = platform::saturating_cast<std::int32_t>(std::ceil(r));
    auto widen = [](std::int32_t v, std::int64_t by) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
    };
    return TileBounds{widen(p.x, -d), widen(p.y, -d), widen(p.x, d), widen(p.y, d)};
}

// Whether the segment crosses a block listed near it.
bool segment_cuts_a_block(const CityLayout& layout, BlockLookup* blocks, WorldTile a, WorldTile b) {
    // The segment's box picks the listed blocks and then rules out most of the rest cheaply,
    // before the exact polygon test.
    const TileBounds sb = segment_bounds(a, b);
    return any_listed_in(layout.block_cells, sb, [&](BlockId id) {
        const BlockLookup::Entry e = find_block(layout, blocks, id);
        return segment_may_cross_polygon(sb, e.bounds) && segment_crosses_polygon(a, b, e.block->polygon);
    });
}

// Regular styles, and layouts with the flag set, accept a target only in the dead end's own row or
// column; see probe_heading.
bool grid_snapping(const CityLayout& layout) { return layout.style.regularity >= 0.72f || layout.grid_flag; }

// The area against which loops are measured. Regularity 1, density 0.5 and monumentality 0.5 give
// (30 + 48) * (7 + 18) = 1950.
double loop_unit(const CityStyle& s) {
    const auto lb = static_cast<std::uint16_t>(round_u16(24.0f * s.regularity + 12.0f * s.density) + 48);
    const auto db = static_cast<std::uint16_t>(round_u16(4.0f * s.density + 10.0f * s.monumentality) + 18);
    return static_cast<double>(lb) * static_cast<double>(db);
}

// Whether at most `limit` plain roads were laid: the count stops once past
// it, and a network of no more roads than that needs none.
bool laid_plain_roads_within(const RoadNetwork& net, std::size_t limit) {
    if (net.roads.size() <= limit) return true;
    std::size_t n = 0;
    for (const auto& [id, road] : net.roads) {
        n += (!road.second_series && road.laid) ? 1 : 0;
        if (n > limit) return false;
    }
    return true;
}

// The roads from a to n through the network without the new road, or
// nothing within 40 roads.
std::optional<std::vector<RoadId>> loop_path(const RoadNetwork& net, RoadNodeId a, RoadNodeId n, RoadId new_road) {
    // Adjacency in ascending road id, as a scan of every road would visit them.
    std::unordered_map<RoadNodeId, std::vector<std::pair<RoadId, RoadNodeId>>> adjacent;
    for (const auto& [id, road] : net.roads) {
        if (road.second_series || id == new_road) continue;
        adjacent[road.start].emplace_back(id, road.end);
        adjacent[road.end].emplace_back(id, road.start);
    }
    // Nodes are marked when they enter the queue, so each enters once and keeps its first
    // predecessor. The path found therefore has the fewest roads. With n equal to a nothing is
    // found, since a is marked from the start.
    std::unordered_set<RoadNodeId> visited{a};
    std::unordered_map<RoadNodeId, std::pair<RoadNodeId, RoadId>> prev;
    std::deque<std::pair<RoadNodeId, std::uint32_t>> queue{{a, 0}};
    while (!queue.empty()) {
        const auto [u, depth] = queue.front();
        queue.pop_front();
        // A node 40 roads away is not expanded, which limits a path to 40 roads.
        if (depth >= kLoopDepth) continue;
        auto adj = adjacent.find(u);
        if (adj == adjacent.end()) continue;
        for (const auto& [road, v] : adj->second) {
            if (visited.contains(v)) continue;
            visited.insert(v);
            prev[v] = {u, road};
            if (v == n) {
                std::vector<RoadId> path;
                RoadNodeId at = n;
                // Follows the predecessors back from n to a, which collects the roads in reverse;
                // the flip below restores the order of travel.
                while (at != a) {
                    auto p = prev.find(at);
                    if (p == prev.end()) platform::fatal("path node must exist");
                    path.push_back(p->second.second);
                    at = p->second.first;
                }
                std::reverse(path.begin(), path.end());
                return path;
            }
            queue.emplace_back(v, depth + 1);
        }
    }
    return std::nullopt;
}

// The reference points into the network's node map, so it lasts only as long as that node does.
const Position& closing_node(const RoadNetwork& net, RoadNodeId id) {
    auto it = net.nodes.find(id);
    if (it == net.nodes.end()) platform::fatal("closing node must exist");
    return it->second.position;
}

// Walks from a to n by the old roads and back along the new one, then files the ring by its area.
// The new road must already be in the network and must run from a to n. Without another way round
// nothing is recorded.
void record_loop(CityLayout& layout, RoadNodeId a, RoadNodeId n, RoadId new_road, DistrictId district,
                 const ParcelRequest& request, std::uint64_t day) {
    const RoadNetwork& net = layout.road_network;
    const std::optional<std::vector<RoadId>> path = loop_path(net, a, n, new_road);
    if (!path) return;
    std::vector<LoopSegment> segments;
    auto add_points = [&segments](const std::vector<Position>& pts, RoadId road) {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) segments.push_back(LoopSegment{pts[i], road, pts[i + 1]});
    };
    // Tracks the node reached so far, since a road on the path may be stored in either direction.
    RoadNodeId at = a;
    for (const RoadId id : *path) {
        auto r = net.roads.find(id);
        if (r == net.roads.end()) platform::fatal("path edge must exist");
        const Road& road = r->second;
        auto s = net.nodes.find(road.start);
        auto e = net.nodes.find(road.end);
        if (s == net.nodes.end() || e == net.nodes.end()) platform::fatal("path node must exist");
        std::vector<Position> pts{s->second.position};
        pts.insert(pts.end(), road.polyline.begin(), road.polyline.end());
        pts.push_back(e->second.position);
        if (road.start == at) {
            at = road.end;
        } else {
            // The road is stored against the direction of travel, so its points are turned round
            // to keep the ring continuous.
            std::reverse(pts.begin(), pts.end());
            at = road.start;
        }
        add_points(pts, id);
    }
    auto nr = net.roads.find(new_road);
    if (nr == net.roads.end()) platform::fatal("new road must exist");
    // The new road is stored from a to n but closes the ring from n to a, hence its bends are read
    // from the back.
    std::vector<Position> closing{closing_node(net, n)};
    closing.insert(closing.end(), nr->second.polyline.rbegin(), nr->second.polyline.rend());
    closing.push_back(closing_node(net, a));
    add_points(closing, new_road);

    std::vector<Position> ring;
    // Each segment starts where the one before ended, so taking the starts alone gives every
    // corner once and leaves the ring without a repeated last point.
    for (const LoopSegment& s : segments) ring.push_back(s.from);
    const double area = polygon_area(ring);
    const double unit = loop_unit(layout.style);
    // With a unit of 1950, rings above 78000 are dropped, those up to 7800 count as enclosed and
    // those in between as large. A ring of no area is dropped too.
    if (area <= kTiny || area > 40.0 * unit) return;
    if (area <= 4.0 * unit) {
        layout.enclosed_loops.push_back(std::move(ring));
    } else {
        // Large loops keep their segments along with the road of each, the day, the district and
        // the requested parcel size; the smaller ones keep the ring alone.
        layout.large_loops.push_back(
            LargeLoop{std::move(segments), std::move(ring), day, district, request.frontage, request.depth});
    }
}

// Gives the course between d and t either no inner point or a single one, moved sideways from the
// middle by a hash. Less regular styles and longer reaches allow a wider bend.
std::vector<Position> bend_polyline(const CityLayout& layout, WorldTile d, WorldTile t, std::uint16_t reach,
                                    std::uint32_t h2, bool straight) {
    if (straight) return {};
    const float w = clamp_min_max(layout.style.regularity, 0.0f, 1.0f);
    const float amp = std::min(static_cast<float>(reach) * 0.1f, 6.0f);
    if (!(w < 0.9f)) return {};
    // The largest sideways shift in tiles: regularity 0.5 and reach 40 give 0.5 * 4 = 2.
    const std::uint16_t k = round_u16((1.0f - w) * amp);
    const double len = tile_distance(d, t);
    if (k == 0 || !(len > kTiny)) return {};
    // Maps the hash to -k..k, so k = 2 takes h2 % 5 - 2, which is -2 to 2. A shift of zero still
    // adds the midpoint.
    const auto off = static_cast<double>(static_cast<std::int64_t>(h2 % (2u * k + 1u)) - k);
    const double mx = 0.5 * (static_cast<double>(d.x) + t.x);
    const double my = 0.5 * (static_cast<double>(d.y) + t.y);
    // The direction turned by a quarter and scaled by the shift. From (0, 0) to (20, 0) with shift
    // 2 this is (0, 2), which puts the bend at (10, 2).
    const double px = -(static_cast<double>(t.y) - d.y) / len * off;
    const double py = (static_cast<double>(t.x) - d.x) / len * off;
    return {world_position(tile_round(mx + px), tile_round(my + py))};
}

// Tests only the half from the middle to t, because the near half starts beside the roads that
// meet at the dead end. The road being continued is left out.
bool free_end_clear(const CityLayout& layout, WorldTile d, WorldTile t, std::optional<RoadId> origin, double w) {
    const WorldTile m{static_cast<std::int32_t>((std::int64_t{d.x} + t.x) / 2),
                      static_cast<std::int32_t>((std::int64_t{d.y} + t.y) / 2)};
    for (const RoadId id : roads_near_segment(layout.road_cells, m, t)) {
        if (origin && id == *origin) continue;
        if (segment_road_distance(layout, id, m, t) < 2.5 * w) return false;
    }
    return true;
}

}  // namespace

// Twice the signed area of the triangle abc; zero means the three tiles are in line, and opposite
// signs mean opposite sides of ab. For (0, 0), (10, 0), (3, 4) it is 40, and with (3, -4) it is
// -40.
std::int64_t orientation(WorldTile a, WorldTile b, WorldTile c) {
    return (std::int64_t{b.x} - a.x) * (std::int64_t{c.y} - a.y) - (std::int64_t{b.y} - a.y) * (std::int64_t{c.x} - a.x);
}

bool segments_cross_properly(WorldTile a, WorldTile b, WorldTile u, WorldTile v) {
    // Crossing segments share a point, so their boxes meet.
    if (std::max(a.x, b.x) < std::min(u.x, v.x) || std::max(u.x, v.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(u.y, v.y) || std::max(u.y, v.y) < std::min(a.y, b.y)) {
        return false;
    }
    // Zero counts as neither side, so segments that only touch, share an end or lie along each
    // other do not cross. Roads may therefore meet at a node.
    auto opposite = [](std::int64_t p, std::int64_t q) { return (p > 0 && q < 0) || (p < 0 && q > 0); };
    return opposite(orientation(a, b, u), orientation(a, b, v)) && opposite(orientation(u, v, a), orientation(u, v, b));
}

// Goes by the segment's bounding box, so callers still have to measure the roads it returns.
NearIds<RoadId> roads_near_segment(const RoadCells& road_cells, WorldTile a, WorldTile b) {
    return roads_near_rect(road_cells, segment_bounds(a, b));
}

namespace {

double segment_road_distance(const CityLayout& layout, RoadId road, WorldTile a, WorldTile b,
                             std::vector<WorldTile>& scratch) {
    const std::span<const WorldTile> pts = checked_points(layout, road, scratch);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const WorldTile u = pts[k];
        const WorldTile v = pts[k + 1];
        if (segments_cross_properly(a, b, u, v)) return 0.0;
        // Segments that do not cross are closest at an end of one of them, so the four projections
        // of an end onto the other segment are enough.
        best = std::min({best, project_tile_on_segment(a, u, v).distance, project_tile_on_segment(b, u, v).distance,
                         project_tile_on_segment(u, a, b).distance, project_tile_on_segment(v, a, b).distance});
    }
    return best;
}

}  // namespace

// Brings its own buffer for single calls; loops over many roads pass a shared one to the other
// overload and spare the allocations.
double segment_road_distance(const CityLayout& layout, RoadId road, WorldTile a, WorldTile b) {
    std::vector<WorldTile> pts;
    return segment_road_distance(layout, road, a, b, pts);
}

std::optional<RoadPoint> road_point_near(const CityLayout& layout, WorldTile p, double r, double min_end) {
    std::optional<RoadPoint> best;
    double best_distance = std::numeric_limits<double>::infinity();
    // A segment whose box lies farther than r along either axis projects
    // farther than r; the tile allows for the projection's rounding.
    const double beyond = r + 1.0;
    // How far v lies outside the range between a and b, in either order: 3 against 5..9 gives 2,
    // and 7 gives 0. Working in double avoids overflow.
    auto gap = [](std::int32_t v, std::int32_t a, std::int32_t b) {
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        return std::max({lo - v, v - hi, 0.0});
    };
    std::vector<WorldTile> scratch;
    // The nearest, ties to the lower road and then the earlier segment, as
    // a walk of the roads in ascending id would keep the first.
    any_listed_in(layout.road_cells, bounds_around(p, r), [&](RoadId id) {
        const std::span<const WorldTile> pts = checked_points(layout, id, scratch);
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            const WorldTile s0 = pts[k];
            const WorldTile s1 = pts[k + 1];
            if (gap(p.x, s0.x, s1.x) > beyond || gap(p.y, s0.y, s1.y) > beyond) continue;
            const TileProjection s = project_tile_on_segment(p, s0, s1);
            if (s.distance > r) continue;
            const TileF q = to_f64(s.point);
            // Measured from the rounded tile to both ends of its own segment, bends included, so a
            // split there leaves no piece of the segment shorter than min_end.
            if (min_end > std::hypot(q.x - s0.x, q.y - s0.y) || min_end > std::hypot(q.x - s1.x, q.y - s1.y)) continue;
            if (!best || s.distance < best_distance ||
                (s.distance == best_distance && std::pair{id, k} < std::pair{best->road, best->segment})) {
                best = RoadPoint{world_position(s.point.x, s.point.y), id, k};
                best_distance = s.distance;
            }
        }
        // A true result would end the visit, and a nearer road may still follow.
        return false;
    });
    return best;
}

// Splitting at p turns the segment into two lines from its ends to p. Since p is a whole tile it
// can lie slightly off the old line, so both new lines are tested against the blocks.
bool connectors_clear(const CityLayout& layout, RoadId road, std::uint64_t segment, WorldTile p, BlockLookup* blocks) {
    std::vector<WorldTile> scratch;
    const std::span<const WorldTile> pts = checked_points(layout, road, scratch);
    // A segment index past the course is refused here, before the two points are read.
    if (!(segment + 1 < pts.size())) return false;
    for (const WorldTile a : {pts[segment], pts[segment + 1]}) {
        if (segment_cuts_a_block(layout, blocks, a, p)) return false;
    }
    return true;
}

namespace {

// The bearings from p to the next point of every road ending at p.
std::vector<double> end_bearings(const CityLayout& layout, WorldTile p) {
    const double w = road_clearance(layout.style);
    const RoadNetwork& net = layout.road_network;
    std::vector<double> bearings;
    std::vector<WorldTile> scratch;
    for (const RoadId id : roads_near_point(layout.road_cells, p, 2.0 * w)) {
        const std::span<const WorldTile> pts = road_course_tiles(net, id, scratch);
        if (pts.size() < 2) continue;
        WorldTile neighbour;
        if (pts.front() == p) {
            neighbour = pts[1];
        } else if (pts.back() == p) {
            neighbour = pts[pts.size() - 2];
        } else {
            continue;
        }
        // Points from p into the road, so a new road with nearly this heading would run alongside
        // it.
        bearings.push_back(std::atan2(static_cast<double>(neighbour.y) - p.y, static_cast<double>(neighbour.x) - p.x));
    }
    return bearings;
}

bool bearing_conflicts(std::span<const double> bearings, double heading) {
    for (const double alpha : bearings) {
        // Folds the difference into 0 to 180 degrees. Bearings of 170 and -175 degrees differ by
        // 345, which folds to 15 and conflicts, being under 25.
        const double d = std::fmod(std::fabs(alpha - heading), 2.0 * kPi);
        if (std::min(d, 2.0 * kPi - d) < 25.0 * kPi / 180.0) return true;
    }
    return false;
}

}  // namespace

// Lets a caller compute the bearings once and hand them to dead_end_options for the same dead end.
std::vector<double> dead_end_bearings(const CityLayout& layout, WorldTile dead_end) {
    return end_bearings(layout, dead_end);
}

bool heading_conflicts(const CityLayout& layout, WorldTile p, double heading) {
    return bearing_conflicts(end_bearings(layout, p), heading);
}

namespace {

// Every probe of one dead end ends within reach + 1 tile of it; the nodes a
// probe can snap to lie within 0.45 reach of its end.
std::vector<NearNode> probe_nodes(const CityLayout& layout, const std::vector<NearNode>* plain, const NodeCells* cells,
                                  WorldTile d, std::uint16_t reach) {
    // A reach of 20 gives a radius of 31: the probe's own length, 0.45 of it for snapping, and two
    // tiles for rounding.
    const double r = 1.45 * reach + 2.0;
    // Prefers the network's own index while it is current, then the caller's list with its cells,
    // then that list alone, and last a search of the network.
    if (plain_index_current(layout.road_network)) return plain_nodes_within(layout.road_network, d, r);
    if (plain && cells) return plain_nodes_within(*plain, *cells, d, r);
    return plain ? plain_nodes_within(*plain, d, r) : plain_nodes_within(layout.road_network, d, r);
}

}  // namespace

// Reads the plain-node index without checking it, so callers must first make sure with
// plain_index_current that it is up to date. A node on p itself is passed over.
std::optional<std::pair<RoadNodeId, Position>> nearest_indexed_node(const RoadNetwork& net, WorldTile p, double r) {
    const NearNode* best = nullptr;
    std::int64_t best_d2 = 0;
    const double r2 = r * r;
    any_listed_in(net.indexes.plain_cells, bounds_around(p, r), [&](const NearNode& n) {
        if (n.tile == p) return false;
        const std::int64_t dx = std::int64_t{n.tile.x} - p.x;
        const std::int64_t dy = std::int64_t{n.tile.y} - p.y;
        // Squared distances in whole numbers are exact, so equal distances are recognised as ties
        // without rounding.
        const std::int64_t d2 = dx * dx + dy * dy;
        if (static_cast<double>(d2) > r2) return false;
        // A node replaces the best when it is nearer, or equally near with a lower id, so the
        // order of the visit does not affect the result.
        if (best && (d2 > best_d2 || (d2 == best_d2 && !(n.id < best->id)))) return false;
        best = &n;
        best_d2 = d2;
        return false;
    });
    if (!best) return std::nullopt;
    return std::pair{best->id, best->position};
}

namespace {

// `bearings`: end_bearings at d. `nodes`: the plain nodes near d (see
// probe_nodes), unless the network's index holds them.
std::optional<ReconnectionCandidate> probe_heading(const CityLayout& layout, std::span<const NearNode> nodes,
                                                   std::span<const double> bearings, WorldTile d,
                                                   std::optional<RoadNodeId> origin_node, std::uint16_t reach,
                                                   double heading, BlockLookup* blocks) {
    // No result means the heading is too close to an existing road and is dropped. That differs
    // from a candidate with outcome None, which found nothing to join but can still end free.
    if (bearing_conflicts(bearings, heading)) return std::nullopt;
    const double r = reach;
    const WorldTile t0 = offset(d, r, heading);
    const bool snap = grid_snapping(layout);
    auto on_axis = [&](WorldTile q) { return !snap || q.x == d.x || q.y == d.y; };
    ReconnectionCandidate c{heading, ProbeOutcome::None, 0, 0, t0};
    const bool indexed = plain_index_current(layout.road_network);
    if (auto node = indexed ? nearest_indexed_node(layout.road_network, t0, 0.45 * r)
                            : nearest_road_node(nodes, world_position(t0.x, t0.y), 0.45 * r)) {
        const WorldTile q = position_to_world_tile(node->second);
        // A target must not be the node the road comes from, must lie at least half the reach away
        // and must suit the grid. If the nearest node fails, no other node is tried and the search
        // moves on to road points.
        if ((!origin_node || node->first != *origin_node) && tile_distance(q, d) >= 0.5 * r && on_axis(q)) {
            c.outcome = ProbeOutcome::Node;
            c.target_id = node->first.value;
            c.target = q;
            return c;
        }
    }
    // The point found must keep 0.15 of the reach from the ends of its segment, so a split does
    // not leave very short pieces.
    if (auto hit = road_point_near(layout, t0, 0.45 * r, 0.15 * r)) {
        const WorldTile q = position_to_world_tile(hit->point);
        if (tile_distance(q, d) >= 0.5 * r && on_axis(q) &&
            connectors_clear(layout, hit->road, hit->segment, q, blocks)) {
            c.outcome = ProbeOutcome::RoadPoint;
            c.target_id = hit->road.value;
            c.segment = hit->segment;
            c.target = q;
            return c;
        }
    }
    return c;
}

}  // namespace

// Probes a single heading, looking up nodes and bearings afresh; dead_end_options looks them up
// once for all its headings.
std::optional<ReconnectionCandidate> heading_candidate(const CityLayout& layout, WorldTile d,
                                                       std::optional<RoadNodeId> origin_node, std::uint16_t reach,
                                                       double heading) {
    return probe_heading(layout, probe_nodes(layout, nullptr, nullptr, d, reach), end_bearings(layout, d), d, origin_node, reach,
                         heading, nullptr);
}

// True when the course from d through the polyline to t cuts no block and crosses no road but the
// origin. A snapped course must also keep 1.5 clearances from other roads, except near its two
// ends, where it has to meet them.
bool check_reconnection_candidate(const CityLayout& layout, WorldTile d, WorldTile t, std::span<const Position> polyline,
                                  std::optional<RoadId> origin, bool snapped, BlockLookup* blocks) {
    const double w = road_clearance(layout.style);
    const double len = tile_distance(d, t);
    // The length left untested at each end of the course. With w = 4 and len = 40 it is max(6, 12)
    // = 12, so a straight course is tested from 12 to 28.
    const double clear = std::fmax(1.5 * w, 0.3 * len);
    // Courses of a bend or none, checked many times a search: on the stack.
    std::array<WorldTile, 6> held;
    std::vector<WorldTile> many;
    const std::size_t count = polyline.size() + 2;
    if (count > held.size()) many.resize(count);
    const std::span<WorldTile> pts = count > held.size() ? std::span<WorldTile>(many) : std::span(held).first(count);
    pts.front() = d;
    for (std::size_t i = 0; i < polyline.size(); ++i) pts[i + 1] = position_to_world_tile(polyline[i]);
    pts.back() = t;
    const RoadNetwork& net = layout.road_network;
    std::vector<WorldTile> rp;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const WorldTile a = pts[i];
        const WorldTile b = pts[i + 1];
        if (segment_cuts_a_block(layout, blocks, a, b)) return false;
        const bool crosses = any_listed_in(layout.road_cells, segment_bounds(a, b), [&](RoadId id) {
            if (origin && id == *origin) return false;
            const std::span<const WorldTile> course = checked_points(layout, id, rp);
            for (std::size_t k = 0; k + 1 < course.size(); ++k) {
                if (segments_cross_properly(a, b, course[k], course[k + 1])) return true;
            }
            return false;
        });
        if (crosses) return false;
        // Free ends skip the distance test here; option_passes measures them with free_end_clear
        // instead.
        if (!snapped) continue;
        const double seg = tile_distance(a, b);
        if (seg < 0x1p-52) continue;
        // Only the first and last segments are shortened; those between are tested over their full
        // length.
        const double s = (i == 0) ? clear : 0.0;
        const double e = (i + 2 == pts.size()) ? seg - clear : seg;
        // Nothing remains to test when the cuts use up the segment, as with a first segment of 10
        // and a cut of 12.
        if (!(s < e)) continue;
        const double ux = (static_cast<double>(b.x) - a.x) / seg;
        const double uy = (static_cast<double>(b.y) - a.y) / seg;
        const WorldTile ta{tile_round(a.x + s * ux), tile_round(a.y + s * uy)};
        const WorldTile tb{tile_round(a.x + e * ux), tile_round(a.y + e * uy)};
        const bool near = any_listed_in(layout.road_cells, segment_bounds(ta, tb), [&](RoadId id) {
            return !(origin && id == *origin) && segment_road_distance(layout, id, ta, tb, rp) < 1.5 * w;
        });
        if (near) return false;
        (void)net;
    }
    return true;
}

// Puts a tip on each end of the road whose node has none yet in this district, then trims the
// district's list to its limit.
void add_road_end_tips(CityLayout& layout, DistrictId district, RoadId road) {
    ++layout.revision.value;
    const RoadNetwork& net = layout.road_network;
    const Road& r = road_at(net, road);
    const std::vector<Position> pts = road_points(net.nodes, r);
    if (pts.size() < 2) return;
    std::vector<FrontierTip>& tips = layout.frontier_tips[district];
    auto has_node = [&tips](RoadNodeId n) {
        return std::any_of(tips.begin(), tips.end(), [n](const FrontierTip& t) { return t.node == n; });
    };
    auto tip_at = [&](const Position& p, const Position& inner, RoadNodeId node) {
        const TileF a = tile_f(p);
        const TileF b = tile_f(inner);
        const WorldTile t = position_to_world_tile(p);
        // Takes the bearing out of the road's end and adds a quarter turn, so the tip's heading
        // stands at right angles to the road. A road from (0, 0) to (10, 0) gets pi / 2 at its far
        // end.
        return FrontierTip{t.x, t.y, std::atan2(a.y - b.y, a.x - b.x) + kPi / 2.0, road, node, 0};
    };
    if (!has_node(r.end)) tips.push_back(tip_at(pts.back(), pts[pts.size() - 2], r.end));
    if (!has_node(r.start)) tips.push_back(tip_at(pts.front(), pts[1], r.start));
    if (tips.size() <= kTipLimit) return;
    const auto [cx, cy] = district_centre(layout, district);
    while (tips.size() > kTipLimit) {
        std::size_t far = 0;
        double far_d = -1.0;
        for (std::size_t i = 0; i < tips.size(); ++i) {
            const double dd = std::hypot(tips[i].x - cx, tips[i].y - cy);
            // The comparison lets a later tip win a tie, so of equally distant tips the newest is
            // dropped. Starting from -1 makes sure that some tip is chosen.
            if (dd >= far_d) {
                far = i;
                far_d = dd;
            }
        }
        tips.erase(tips.begin() + static_cast<std::ptrdiff_t>(far));
    }
}

DeadEndOptions dead_end_options(const CityLayout& layout, const DeadEndRequest& q, const std::vector<double>* bearings) {
    DeadEndOptions o;
    // Regularity 0.5 and frontage 20 give (1.7 + 0.4) * 20 = 42 tiles.
    o.reach = platform::round_to<std::uint16_t>((1.7 + 0.8 * static_cast<double>(layout.style.regularity)) * q.frontage);
    const WorldTile d = q.dead_end;
    // Every option's course starts on the dead end's tile: on refused ground
    // none would pass, so there is nothing to probe.
    if (q.constraint && !tile_allowed_by_world(*q.constraint, d.x, d.y)) return o;
    // The network stays as it is until an option is taken: the nodes near the
    // dead end and the roads ending there serve every probe and option.
    const std::vector<NearNode> nodes = plain_index_current(layout.road_network)
                                            ? std::vector<NearNode>{}
                                            : probe_nodes(layout, q.plain_nodes, q.plain_cells, d, o.reach);
    o.bearings = bearings ? *bearings : end_bearings(layout, d);
    for (const double h : q.headings) {
        if (auto c = probe_heading(layout, nodes, o.bearings, d, q.origin_node, o.reach, h, q.blocks)) {
            o.candidates.push_back(*c);
        }
    }
    // Sorting must come before the check arrays are filled, since option k refers to candidate k /
    // 2 by its position in the sorted list.
    sort_usable_first(o.candidates);
    // Two options for each candidate, even for the joined road of one without a target;
    // first_fitting_option passes over that one. Option 5, for instance, is the free end of
    // candidate 2.
    o.checked.assign(2 * o.candidates.size(), DeadEndOptions::Unchecked);
    o.block_ends.resize(2 * o.candidates.size());
    o.polylines.resize(2 * o.candidates.size());
    return o;
}

namespace {

// The checks of one option that read the network alone, once; the block's
// end along it when they pass.
bool option_passes(const CityLayout& layout, const DeadEndRequest& q, DeadEndOptions& o, std::size_t k) {
    if (o.checked[k] != DeadEndOptions::Unchecked) return o.checked[k] == DeadEndOptions::Passed;
    // Marked as failed in advance, so each early return below leaves the right result behind; only
    // the end of the function changes it to passed.
    o.checked[k] = DeadEndOptions::Failed;
    const ReconnectionCandidate& c = o.candidates[k / 2];
    const bool snapped = k % 2 == 0;
    const WorldTile d = q.dead_end;
    const WorldTile t = snapped ? c.target : offset(d, o.reach, c.heading);
    // The bend follows from the block id alone, so the same block gets the same bend however often
    // the option is worked out.
    const std::uint32_t h2 = lowbias32((q.block.value + 0xC2B2AE35u) ^ 0x793269f3u);
    std::vector<Position> polyline = bend_polyline(layout, d, t, o.reach, h2, q.straight);
    if (!check_reconnection_candidate(layout, d, t, polyline, q.origin_road, snapped, q.blocks)) return false;
    if (q.constraint && !course_allowed_by_world(*q.constraint, d, polyline, t)) return false;
    // Joining a target turns the road away from the heading that was probed, so the bearing it
    // really takes is tested again.
    if (bearing_conflicts(o.bearings, std::atan2(static_cast<double>(t.y) - d.y, static_cast<double>(t.x) - d.x))) {
        return false;
    }
    if (!snapped && !free_end_clear(layout, d, t, q.origin_road, road_clearance(layout.style))) return false;
    // A second road between two nodes that are already joined is refused.
    if (snapped && c.outcome == ProbeOutcome::Node && q.origin_node &&
        has_edge(layout.road_network, *q.origin_node, RoadNodeId{c.target_id})) {
        return false;
    }
    const double len = tile_distance(d, t);
    WorldTile p = t;
    // The block ends at the frontage's length along the straight line from d to t, or at t if the
    // road is shorter. From (0, 0) to (40, 0) with frontage 20 it ends at (20, 0).
    if (q.frontage < len) {
        const double f = q.frontage / len;
        p = WorldTile{d.x + tile_round((static_cast<double>(t.x) - d.x) * f),
                      d.y + tile_round((static_cast<double>(t.y) - d.y) * f)};
    }
    // A front that starts and ends on the same tile leaves no side for a block.
    if (p == d) return false;
    o.checked[k] = DeadEndOptions::Passed;
    o.block_ends[k] = p;
    o.polylines[k] = std::move(polyline);
    return true;
}

// The option's index, and the side of the road for the block as 1 or -1.
struct FittingOption {
    std::size_t k = 0;
    std::int8_t side = 0;
};

// The first option, in order, whose checks pass and beside which the block
// fits. Changes nothing but the options' own checks.
std::optional<FittingOption> first_fitting_option(const CityLayout& layout, const DeadEndRequest& q, DeadEndOptions& o) {
    // A hash of the block id decides which side is tried first, so blocks do not all favour one
    // side while the choice stays repeatable.
    const bool plus_first = lowbias32(q.block.value ^ 0x5252c6a5u) % 2 == 0;
    const std::int8_t sides[2] = {static_cast<std::int8_t>(plus_first ? 1 : -1),
                                  static_cast<std::int8_t>(plus_first ? -1 : 1)};
    const WorldTile d = q.dead_end;
    // Even indexes come first, so a candidate's free end is tried before the next candidate's
    // target.
    for (std::size_t k = 0; k < o.checked.size(); ++k) {
        const ReconnectionCandidate& c = o.candidates[k / 2];
        const bool snapped = k % 2 == 0;
        if (snapped && c.outcome == ProbeOutcome::None) continue;
        if (!option_passes(layout, q, o, k)) continue;
        const WorldTile p = o.block_ends[k];
        for (const std::int8_t sd : sides) {
            // Asked anew on each call; unlike the checks of the road itself, this result is not
            // kept in the options.
            if (block_fits(layout, q.block, q.district, q.trial_road, d, p, sd, q.frontage, q.depth, q.request, q.day,
                           q.constraint, q.blocks)) {
                return FittingOption{k, sd};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Asks whether take_dead_end_option would succeed without laying anything. The checks it makes
// stay in the options and are not repeated by a later take.
bool dead_end_option_fits(const CityLayout& layout, const DeadEndRequest& request, DeadEndOptions& options) {
    return first_fitting_option(layout, request, options).has_value();
}

// Lays the first fitting option and reports where the block goes; adding the block is left to the
// caller. The options must come from the same request and a layout unchanged since then. Without a
// fit the layout stays as it was.
std::optional<BlockPlacement> take_dead_end_option(CityLayout& layout, const DeadEndRequest& q, DeadEndOptions& o) {
    const std::uint16_t width = road_width(layout.style);
    const WorldTile d = q.dead_end;
    if (const std::optional<FittingOption> fit = first_fitting_option(layout, q, o)) {
        const std::size_t k = fit->k;
        const ReconnectionCandidate& c = o.candidates[k / 2];
        const bool snapped = k % 2 == 0;
        const WorldTile t = snapped ? c.target : offset(d, o.reach, c.heading);
        const WorldTile p = o.block_ends[k];
        const std::optional<std::int8_t> side = fit->side;

        ++layout.revision.value;
        RoadNetwork& net = layout.road_network;
        // Copied out before the options are cleared below.
        std::vector<Position> polyline = o.polylines[k];
        RoadId road;
        if (!snapped) {
            const RoadNodeId a = road_node_at(net, world_position(d.x, d.y), q.day);
            const RoadNodeId b = road_node_at(net, world_position(t.x, t.y), q.day);
            road = add_road(net, a, b, width, std::move(polyline), q.day, false);
        } else {
            // A node can be joined directly, while a point within a road must first become a node
            // by splitting that road at t.
            const RoadAttachment at = c.outcome == ProbeOutcome::Node
                                          ? RoadAttachment{NodeAttachment{RoadNodeId{c.target_id}}}
                                          : RoadAttachment{SegmentAttachment{RoadId{c.target_id}, c.segment}};
            // The new road needs the id of a node at t, so the split has to come before add_road.
            // The dead end's node is looked up after it, in the network as the split leaves it.
            const RoadNodeId n = split_road(layout, at, t.x, t.y, q.day);
            const RoadNodeId a = road_node_at(net, world_position(d.x, d.y), q.day);
            road = add_road(net, a, n, width, std::move(polyline), q.day, false);
            // A road back to its own node has no other way round to search for, and very large
            // networks skip the search for its cost.
            if (a != n && laid_plain_roads_within(net, kLoopRoadLimit)) {
                record_loop(layout, a, n, road, q.district, q.request, q.day);
            }
        }
        // The road is registered after both of its nodes and its course are final.
        register_road(layout, road);
        layout.road_owner_district[road] = q.district;
        add_road_end_tips(layout, q.district, road);
        const BlockPlacement placed{d, p, t, c.heading, road, q.frontage, q.depth, *side};
        // The network changed: what was checked no longer holds.
        o = DeadEndOptions{};
        return placed;
    }
    return std::nullopt;
}

// Probes and takes in one call, for callers that need not ask beforehand whether an option fits.
std::optional<BlockPlacement> reconnect_dead_end(CityLayout& layout, const DeadEndRequest& q) {
    DeadEndOptions options = dead_end_options(layout, q);
    return take_dead_end_option(layout, q, options);
}

}  // namespace halvane::city_layout
