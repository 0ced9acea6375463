/*
 * Turns a plan into lines of text, each opening with a word for its kind of record, so a plain
 * text diff shows which part of two plans differs. The road network comes first, then blocks,
 * districts, parcels and the smaller tables, with the style and the plan's own counters on the
 * last line. Small lambdas format floats, points and rings, and one of them appends each finished
 * line to the result. Tables whose iteration order cannot be relied on are gathered and sorted
 * before they are appended.
 */
#pragma once
// Every field of a town's plan as text, hash containers in sorted order and
// floats by their bits, so two plans compare equal exactly when the texts do.

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::testing {

inline std::string dump_city_layout(const city_layout::CityLayout& l) {
    using namespace city_layout;
    std::string s;
    // Takes the line by value so that the sorted lines below can be moved in.
    auto put = [&s](std::string line) {
        s += line;
        s += '\n';
    };
    // Bits keep apart what decimal text could round together: 1.0f gives 3f800000, and 0.0f and
    // -0.0f differ although they compare equal.
    auto f32 = [](float v) { return fmt::format("{:08x}", std::bit_cast<std::uint32_t>(v)); };
    auto f64 = [](double v) { return fmt::format("{:016x}", std::bit_cast<std::uint64_t>(v)); };
    auto tf = [&](TileF t) { return f64(t.x) + "," + f64(t.y); };
    // Points keep their stored order, so the same polygon begun at another corner gives another
    // text.
    auto ring = [](const std::vector<Position>& r) {
        std::string out;
        for (const Position& p : r) out += to_string(p) + " ";
        return out;
    };
    auto tile = [](WorldTile t) { return fmt::format("{},{}", t.x, t.y); };
    const RoadNetwork& n = l.road_network;
    for (const auto& [id, node] : n.nodes) put(fmt::format("node {} {} {}", id, to_string(node.position), node.day));
    for (const auto& [id, r] : n.roads) {
        put(fmt::format("road {} [{}] {} {} {} {} {} {}", id, ring(r.polyline), r.day, r.start, r.end, r.width,
                        r.second_series, r.laid));
    }
    std::vector<std::string> lines;
    for (const auto& [p, id] : n.node_index) lines.push_back(fmt::format("node_index {} {}", to_string(p), id));
    for (const auto& [e, c] : n.edges) lines.push_back(fmt::format("edge {} {} {}", e.first, e.second, c));
    for (const auto& id : n.plain_nodes) lines.push_back(fmt::format("plain {}", id));
    for (const auto& [id, d] : n.degrees) lines.push_back(fmt::format("degree {} {}", id, d));
    // Ids stay in the order the cell holds them; only whole lines are sorted, so two cells listing
    // the same roads in a different order still differ.
    for (const auto& [c, ids] : l.road_cells) {
        lines.push_back(fmt::format("road_cell {},{} [{}]", c.first, c.second, fmt::join(ids, ",")));
    }
    for (const auto& [c, ids] : l.block_cells) {
        lines.push_back(fmt::format("block_cell {},{} [{}]", c.first, c.second, fmt::join(ids, ",")));
    }
    // Text order, not numeric: road_cell 10,0 comes before road_cell 2,0. That is enough, as the
    // order only has to be the same for equal contents.
    std::sort(lines.begin(), lines.end());
    for (std::string& line : lines) put(std::move(line));
    // Two plans with the same roads can still differ here, and would then number their next road
    // or node differently.
    put(fmt::format("counters {} {} {} {} {}", n.next_road_id, n.next_node_id, n.next_second_series_road_id,
                    n.next_split_road_id, n.next_second_series_node_id));
    for (const auto& [id, b] : l.blocks) {
        std::string edges;
        for (const BlockEdge& e : b.edges) {
            edges += fmt::format("{}>{}:{}:{} ", to_string(e.from), to_string(e.to), static_cast<int>(e.kind), e.road);
        }
        std::string rows;
        for (const CourtRow& r : b.court_rows) {
            rows += fmt::format("{}/{}/{}/{}/{} ", r.lane_start, r.parcel_start, r.depth, r.used, static_cast<int>(r.side));
        }
        // The dash marks a block without a court, which stays distinct from a court whose spine is
        // empty, printed as [].
        std::string court = "-";
        if (b.court) {
            court = fmt::format("{} {} {} [{}]", b.court->court_id, b.court->parent_road, b.court->lane_width,
                                ring(b.court->spine));
            // Each lane has its own brackets, so one lane of four points does not read like two
            // lanes of two.
            for (const auto& lane : b.court->lanes) court += " <" + ring(lane) + ">";
        }
        // Placeholders and arguments match by position. A new field needs both, because fmt
        // ignores a surplus argument and the field would silently be left out.
        put(fmt::format("block {} {} {} [{}] [{}] [{}] [{}] {} {} {} {} {} {} {} {} {} {} {} {} {}", id, b.district,
                        b.road, ring(b.polygon), edges, rows, fmt::join(b.parcels, ","), court, tf(b.anchor),
                        tf(b.origin), tf(b.direction), tf(b.normal), b.created_day, f32(b.straightness),
                        static_cast<int>(b.mode), b.street_depth, b.lane_offset, b.frontage, b.depth, b.frontage_used));
    }
    for (const auto& [id, d] : l.districts) {
        put(fmt::format("district {} [{}] {} {} {} {} {} {} {}", id, fmt::join(d.blocks, ","), to_string(d.position),
                        f64(d.mean_x), f64(d.mean_y), d.founded_day, d.mean_count, d.relocations,
                        static_cast<int>(d.kind)));
    }
    for (const auto& [id, p] : l.parcels) {
        // The brackets keep an empty outline or footprint visible as [], so the two rings cannot
        // be mistaken for each other.
        put(fmt::format("parcel {} [{}] [{}] {} {} {} {} {} {} {} {}", id, ring(p.outline), ring(p.footprint),
                        to_string(p.access_point), to_string(p.entrance), static_cast<int>(p.access_kind), p.access_id,
                        p.created_day, p.block, p.district, static_cast<int>(p.land_use)));
    }
    // From here on tables are written in their own iteration order; one changed to a hash
    // container would have to join the sorted lines above.
    for (const auto& [d, b] : l.active_blocks) put(fmt::format("active {} {}", d, b));
    // Enums are written as their numbers, so reordering the enumerators changes the text of an
    // unchanged plan.
    for (const auto& [k, d] : l.district_by_kind) put(fmt::format("by_kind {} {}", static_cast<int>(k), d));
    for (const auto& [d, g] : l.district_growth) {
        put(fmt::format("growth {} {} {} {} {} {} {} {} {} {}", d, tile(g.start), tile(g.end), tile(g.tip), f64(g.heading),
                        g.road, g.placements, g.frontage, g.mirror_pending, g.mirror_side));
    }
    // Loops carry no id in the text, so their place in the list is part of what is compared.
    for (const auto& r : l.enclosed_loops) put("enclosed [" + ring(r) + "]");
    for (const auto& loop : l.large_loops) {
        std::string segs;
        for (const LoopSegment& sg : loop.segments) segs += fmt::format("{}>{}:{} ", to_string(sg.from), to_string(sg.to), sg.road);
        put(fmt::format("large [{}] [{}] {} {} {} {}", segs, ring(loop.ring), loop.day, loop.district, loop.frontage,
                        loop.depth));
    }
    for (const auto& [d, tips] : l.frontier_tips) {
        for (const FrontierTip& t : tips) {
            put(fmt::format("tip {} {},{} {} {} {} {}", d, t.x, t.y, f64(t.heading), t.road, t.node, t.attempts));
        }
    }
    for (const auto& [r, d] : l.road_owner_district) put(fmt::format("owner {} {}", r, d));
    for (const auto& d : l.displaced_parcels) put(fmt::format("displaced {} {} {}", f64(d.area), d.parcel, d.footprint));
    for (const auto& [id, f] : l.cleared_footprints) put(fmt::format("cleared {} [{}] {}", id, ring(f.polygon), f.day));
    for (const auto& [r, n2] : l.road_load) put(fmt::format("load {} {}", r, n2));
    for (const auto& [c, rs] : l.court_roads) put(fmt::format("court_roads {} [{}]", c, fmt::join(rs, ",")));
    for (const auto& [c, rs] : l.court_connectors) put(fmt::format("court_connectors {} [{}]", c, fmt::join(rs, ",")));
    const CityStyle& st = l.style;
    put(fmt::format("layout {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}", to_string(l.centre), f64(l.urban_radius),
                    f32(st.regularity), f32(st.zoning), f32(st.density), f32(st.monumentality), f32(st.road_hierarchy),
                    l.next_block_id, l.next_district_id, l.next_parcel_id, l.next_footprint_id, l.next_court_id,
                    l.founding_road, l.axis_aligned_footprints, l.grid_flag, l.founding_frontage_used));
    return s;
}

}  // namespace halvane::testing
