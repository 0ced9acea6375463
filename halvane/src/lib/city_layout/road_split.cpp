/*
 * Cuts a road in two at a tile and brings the records that name it into line with the pieces.
 * split_road takes the road out of the indexes, finds or makes the node, rewrites the road and
 * adds the new piece, registers both, and then hands blocks, parcels, district growth and frontier
 * tips to the nearer or matching piece. The old id stays with the piece at the start. A broken
 * precondition stops the program, even when some of these changes are already made. The crossing
 * test at the end works on its own, on a segment and a convex polygon.
 */
#include "halvane/src/lib/city_layout/road_split.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "halvane/src/lib/city_layout/geometry.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// The spacing of doubles at 1; values up to this size are treated as zero and not divided by.
constexpr double kTiny = 0x1p-52;

const Road& road_to_split(const RoadNetwork& n, RoadId id) {
    auto it = n.roads.find(id);
    if (it == n.roads.end()) platform::fatal("road to split must exist");
    return it->second;
}

void move_blocks_to_piece(CityLayout& layout, RoadId old_road, RoadId piece, std::span<const BlockId> on_road,
                          std::span<const Position> kept, std::span<const Position> cut) {
    // The new piece goes first and so must be strictly nearer: a block at equal distances stays
    // with the old road.
    for (const BlockId id : blocks_strictly_nearer(on_road, layout.blocks, cut, kept)) {
        auto it = layout.blocks.find(id);
        if (it == layout.blocks.end()) platform::fatal("selected block must exist");
        Block& b = it->second;
        if (b.road == old_road) {
            b.road = piece;
            for (BlockEdge& e : b.edges) {
                if (e.kind == BlockEdgeKind::Fronting && e.road == old_road) e.road = piece;
            }
            if (b.court && b.court->parent_road == old_road) b.court->parent_road = piece;
        }
        for (const ParcelId pid : b.parcels) {
            auto p = layout.parcels.find(pid);
            if (p == layout.parcels.end()) platform::fatal("a block's parcel must exist");
            // The kind is checked too, because the id of a court could equal the number of the
            // road.
            if (p->second.access_kind == AccessKind::Street && p->second.access_id == old_road.value) {
                p->second.access_id = piece.value;
            }
        }
    }
    // The second pass includes the blocks that stay, because their road has become shorter, and
    // runs after the first so that it reads the new road ids.
    for (const BlockId id : on_road) {
        const Block& b = layout.blocks.at(id);
        for (const ParcelId pid : b.parcels) {
            auto p = layout.parcels.find(pid);
            if (p == layout.parcels.end()) platform::fatal("a block's parcel must exist");
            refresh_parcel_access(layout.road_network, b, p->second);
        }
    }
}

}  // namespace

RoadNodeId split_road(CityLayout& layout, const RoadAttachment& at, std::int32_t x, std::int32_t y,
                      std::uint64_t day) {
    if (const auto* node = std::get_if<NodeAttachment>(&at)) return node->node;
    ++layout.revision.value;
    const auto& seg = std::get<SegmentAttachment>(at);
    RoadNetwork& net = layout.road_network;
    const RoadId r = seg.road;
    // A copy, because the entry in the map gets a new end and polyline below while the old end,
    // day and width are still needed.
    const Road old = road_to_split(net, r);
    const std::vector<Position> points = road_points(net.nodes, old);
    // The road leaves the indexes while the network still holds its full course, so the entries
    // removed are those of the whole road.
    unregister_road(layout, r);

    const Position here = world_position(x, y);
    const RoadNodeId n = road_node_at(net, here, day);
    const std::size_t count = points.size();
    if (!(seg.segment + 1 < count)) platform::fatal("split segment must exist in the road polyline");
    if (points.front() == here) {
        platform::fatal(fmt::format("a road cannot be split at its start node: {} != {}", points.front(), here));
    }
    if (points.back() == here) {
        platform::fatal(fmt::format("a road cannot be split at its end node: {} != {}", points.back(), here));
    }
    const std::size_t i = static_cast<std::size_t>(seg.segment);
    // Neither list holds the road's end points. Cutting (0,0), (10,0), (20,0), (20,10), (20,20) on
    // segment 1 at (20,0) gives first = (10,0) and second = (20,0), (20,10). The trims below then
    // drop (20,0), which would repeat the position of the new node.
    std::vector<Position> first(points.begin() + 1, points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    std::vector<Position> second(points.begin() + static_cast<std::ptrdiff_t>(i) + 1, points.end() - 1);
    while (!first.empty() && first.back() == here) first.pop_back();
    std::size_t lead = 0;
    while (lead < second.size() && second[lead] == here) ++lead;
    second.erase(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(lead));

    erase_edge(net, node_pair(old.start, old.end));
    const RoadId q{kSplitSeriesBit | take_id(net.next_split_road_id)};
    {
        auto it = net.roads.find(r);
        if (it == net.roads.end()) platform::fatal("road to split must exist");
        it->second.end = n;
        it->second.polyline = std::move(first);
    }
    net.roads[q] = Road{std::move(second), old.day, n, old.end, old.width, old.second_series, false};
    note_road_change(net, r);
    note_road_change(net, q);
    insert_edge(net, node_pair(old.start, n));
    insert_edge(net, node_pair(n, old.end));
    if (!old.second_series) mark_plain_node(net, n);
    // One end of each piece meets at n, and += keeps the count of a node that was there before.
    // The old ends keep their degrees, since the far one swaps the old road for the new.
    net.degrees[n] += 2;
    register_road(layout, r);
    register_road(layout, q);
    if (auto owner = layout.road_owner_district.find(r); owner != layout.road_owner_district.end()) {
        layout.road_owner_district[q] = owner->second;
    }

    const std::vector<Position> kept = road_points(net.nodes, net.roads.at(r));
    const std::vector<Position> cut = road_points(net.nodes, net.roads.at(q));
    std::vector<BlockId> on_road;
    for (const auto& [id, b] : layout.blocks) {
        if (b.road == r) on_road.push_back(id);
    }
    move_blocks_to_piece(layout, r, q, on_road, kept, cut);

    for (auto& [district, growth] : layout.district_growth) {
        if (growth.road != r) continue;
        const Position tip = world_position(growth.tip.x, growth.tip.y);
        // A tie stays: with a cut at x = 50, a tip at (50, 5) is 5 tiles from both pieces.
        if (distance_to_polyline(tip, kept) > distance_to_polyline(tip, cut)) growth.road = q;
    }
    if (!net.roads.contains(q)) platform::fatal("split road must exist");
    for (auto& [district, tips] : layout.frontier_tips) {
        for (FrontierTip& tip : tips) {
            // Tips at the old far end now belong to the new piece, and so do those at the cut;
            // tips at the start keep the old road.
            if (tip.road == r && (tip.node == n || tip.node == old.end)) tip.road = q;
        }
    }
    return n;
}

std::vector<BlockId> blocks_strictly_nearer(std::span<const BlockId> ids, const std::map<BlockId, Block>& blocks,
                                            std::span<const Position> first, std::span<const Position> second) {
    std::vector<BlockId> out;
    for (const BlockId id : ids) {
        auto it = blocks.find(id);
        if (it == blocks.end()) platform::fatal("no entry found for key");
        const Position a = round_position(it->second.anchor);
        const double d1 = distance_to_polyline(a, first);
        const double d2 = distance_to_polyline(a, second);
        if (d2 > d1) out.push_back(id);
    }
    return out;
}

bool segment_crosses_polygon(WorldTile a, WorldTile b, std::span<const Position> polygon) {
    const bool ccw = ring_orientation_sum(polygon) > 0;
    // On the stack for the usual quadrilateral: this runs for every block
    // near a probed road.
    std::array<EdgeNormal, 8> few;
    std::vector<EdgeNormal> many;
    if (polygon.size() > few.size()) many.resize(polygon.size());
    const std::span<EdgeNormal> edges =
        many.empty() ? std::span<EdgeNormal>(few.data(), polygon.size()) : std::span<EdgeNormal>(many);
    inward_edge_normals(polygon, ccw, edges);
    const TileF af = to_f64(a);
    const TileF d{static_cast<double>(b.x) - af.x, static_cast<double>(b.y) - af.y};
    // The part of the segment inside the polygon is narrowed edge by edge as a range of t, from 0
    // at a to 1 at b.
    double t_in = 0.0;
    double t_out = 1.0;
    for (const EdgeNormal& e : edges) {
        const double v = d.x * e.normal.x + d.y * e.normal.y;
        const double w = (af.x - e.start.x) * e.normal.x + (af.y - e.start.y) * e.normal.y;
        if (std::fabs(v) <= kTiny) {
            if (w < 0.0) return false;
            continue;
        }
        const double t = -w / v;
        if (v > 0.0) {
            t_in = std::max(t_in, t);
        } else {
            t_out = std::min(t_out, t);
        }
        if (t_in >= t_out) return false;
    }
    if (t_out <= t_in) return false;
    // The middle of the inside part has to be more than one tile from each edge. For (5,-5) to
    // (5,3) in a square from 0 to 10, t runs from 0.625 to 1, the middle is at 0.8125 and y = 1.5,
    // which passes.
    const double mid = (t_in + t_out) / 2.0;
    const TileF m{af.x + mid * d.x, af.y + mid * d.y};
    for (const EdgeNormal& e : edges) {
        const double len = std::hypot(e.normal.x, e.normal.y);
        // Repeated vertices give a normal of no length, which would divide by zero.
        if (len <= kTiny) continue;
        const double inside = ((m.x - e.start.x) * e.normal.x + (m.y - e.start.y) * e.normal.y) / len;
        if (!(inside > 1.0)) return false;
    }
    return true;
}

}  // namespace halvane::city_layout
