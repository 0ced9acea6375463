/*
 * Adds and removes the nodes and roads of a town's graph while keeping its edge counts, degrees,
 * position lookup and cached indexes in step. Nodes come first: a road is joined to ids already in
 * the node map, and a removal drops an endpoint once its last road goes. Each change to the road
 * map is followed by note_road_change, which reads that map to renew or drop the road's cached
 * course. Readers take the cached course when there is one and otherwise assemble it from the
 * maps, so a network without indexes still answers.
 */
#include "halvane/src/lib/city_layout/roads.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/error.hpp"

namespace halvane::city_layout {
namespace {

// Refills both lists together, so tiles[i] is the tile of points[i]. Both end nodes must be in the
// map, which the callers check first because road_points_into stops the program otherwise.
void keep_course(RoadCourse& course, const std::map<RoadNodeId, RoadNode>& nodes, const Road& road) {
    road_points_into(nodes, road, course.points);
    course.tiles.clear();
    for (const Position& p : course.points) course.tiles.push_back(position_to_world_tile(p));
}

// Both series share one position lookup, so a node found there is returned whichever series it
// came from, with its first day kept and no id used up. A new node has no degree and no plain mark
// until a road is added to it.
RoadNodeId node_at_or_new(RoadNetwork& network, const Position& position, std::uint64_t day, std::uint32_t& counter,
                          std::uint32_t series) {
    if (auto it = network.node_index.find(position); it != network.node_index.end()) return it->second;
    // The series bit is put over the counter: with bit 31 set, counter 1 gives id 0x80000001.
    const RoadNodeId id{series | take_id(counter)};
    network.nodes[id] = RoadNode{position, day};
    network.node_index.emplace(position, id);
    return id;
}

}  // namespace

RoadNodeId road_node_at(RoadNetwork& network, const Position& position, std::uint64_t day) {
    return node_at_or_new(network, position, day, network.next_node_id, 0);
}

RoadNodeId second_series_node_at(RoadNetwork& network, const Position& position, std::uint64_t day) {
    return node_at_or_new(network, position, day, network.next_second_series_node_id, kSecondSeriesBit);
}

void note_road_change(RoadNetwork& network, RoadId id) {
    auto road = network.roads.find(id);
    // An absent road gives the same end iterators as an absent endpoint, so both cases take the
    // dropping branch below.
    auto s = road == network.roads.end() ? network.nodes.end() : network.nodes.find(road->second.start);
    auto e = road == network.roads.end() ? network.nodes.end() : network.nodes.find(road->second.end);
    if (RoadIndexes& indexes = network.indexes; indexes.built) {
        if (s == network.nodes.end() || e == network.nodes.end()) {
            // Without a kept course, readers go back to the maps instead of seeing a stale one.
            indexes.courses.erase(id.value);
        } else {
            keep_course(indexes.courses[id.value], network.nodes, road->second);
        }
    }
    RoadChanges& c = network.changes;
    if (!c.heard) return;
    if (c.roads.size() >= 65536) {
        // A fresh list has heard unset, so this change and later ones go unrecorded until a reader
        // listens again.
        c = RoadChanges{};
        return;
    }
    c.roads.push_back(id);
}

namespace {

// The shift rounds down for negative tiles too: tile -1 falls in cell -1, tile 63 in cell 0 and
// tile 64 in cell 1.
std::pair<std::int32_t, std::int32_t> cell_of_tile(WorldTile t) { return {t.x >> 6, t.y >> 6}; }

bool by_id(const NearNode& n, RoadNodeId id) { return n.id < id; }

}  // namespace

// The set is the authority and is updated first; marking an id twice stops there, which keeps the
// index free of repeats.
void mark_plain_node(RoadNetwork& network, RoadNodeId id) {
    if (!network.plain_nodes.insert(id).second) return;
    RoadIndexes& index = network.indexes;
    if (!index.built) return;
    auto node = network.nodes.find(id);
    if (node == network.nodes.end()) {
        // Without a node there is no tile to file the entry under, so the index now lacks an id
        // the set holds, and plain_index_current reports false.
        index.broken = true;
        return;
    }
    const NearNode n{id, position_to_world_tile(node->second.position), node->second.position};
    // Inserting at the lower bound keeps the list ascending by id, which the binary searches in
    // unmark_plain_node rely on.
    index.plain_nodes.insert(std::lower_bound(index.plain_nodes.begin(), index.plain_nodes.end(), id, by_id), n);
    std::vector<NearNode>& cell = index.plain_cells[cell_of_tile(n.tile)];
    cell.insert(std::lower_bound(cell.begin(), cell.end(), id, by_id), n);
}

void unmark_plain_node(RoadNetwork& network, RoadNodeId id) {
    if (network.plain_nodes.erase(id) == 0) return;
    RoadIndexes& index = network.indexes;
    if (!index.built) return;
    auto at = std::lower_bound(index.plain_nodes.begin(), index.plain_nodes.end(), id, by_id);
    if (at == index.plain_nodes.end() || at->id != id) {
        index.broken = true;
        return;
    }
    // The cell is looked up from the tile stored in the entry, so this has to come before the
    // erase that invalidates it.
    auto cell = index.plain_cells.find(cell_of_tile(at->tile));
    index.plain_nodes.erase(at);
    if (cell == index.plain_cells.end()) {
        index.broken = true;
        return;
    }
    std::vector<NearNode>& list = cell->second;
    auto in_cell = std::lower_bound(list.begin(), list.end(), id, by_id);
    if (in_cell == list.end() || in_cell->id != id) {
        index.broken = true;
        return;
    }
    list.erase(in_cell);
    if (list.empty()) index.plain_cells.erase(cell);
}

bool plain_index_current(const RoadNetwork& network) { return network.indexes.built && !network.indexes.broken; }

// Built but empty is a true picture only of a network without roads; index_roads fills it straight
// afterwards.
RoadIndexes built_road_indexes() {
    RoadIndexes indexes;
    indexes.built = true;
    return indexes;
}

void index_roads(RoadNetwork& network) {
    RoadIndexes& index = network.indexes;
    if (index.built) return;
    index = built_road_indexes();
    for (const auto& [id, road] : network.roads) {
        // A road lacking an end node is left without a course, since keep_course would stop the
        // program on it.
        if (network.nodes.contains(road.start) && network.nodes.contains(road.end)) {
            keep_course(index.courses[id.value], network.nodes, road);
        }
    }
    // In ascending id, as marking keeps them.
    std::size_t found = 0;
    // Walking the ordered node map instead of the hashed set lets both lists be filled by
    // appending.
    for (const auto& [id, node] : network.nodes) {
        if (!network.plain_nodes.contains(id)) continue;
        ++found;
        const NearNode n{id, position_to_world_tile(node.position), node.position};
        index.plain_nodes.push_back(n);
        index.plain_cells[cell_of_tile(n.tile)].push_back(n);
    }
    // A plain id without a node is not met by the walk: with three plain ids and two of them in
    // the node map, found is 2 and the index is marked broken.
    index.broken = found != network.plain_nodes.size();
}

// The pair must be ordered as node_pair orders it, or has_edge will look under a different key.
void insert_edge(RoadNetwork& network, NodePair pair) { ++network.edges[pair]; }

void erase_edge(RoadNetwork& network, NodePair pair) {
    auto it = network.edges.find(pair);
    if (it == network.edges.end()) return;
    if (--it->second == 0) network.edges.erase(it);
}

bool has_edge(const RoadNetwork& network, RoadNodeId a, RoadNodeId b) {
    return network.edges.contains(node_pair(a, b));
}

// All arguments are checked before an id is taken or a container touched.
RoadId add_road(RoadNetwork& network, RoadNodeId start, RoadNodeId end, std::uint16_t width,
                std::vector<Position> polyline, std::uint64_t day, bool second_series) {
    if (!network.nodes.contains(start)) platform::fatal(fmt::format("unknown road node {}", start));
    if (!network.nodes.contains(end)) platform::fatal(fmt::format("unknown road node {}", end));
    if (start == end) {
        platform::fatal(fmt::format("a road needs two distinct endpoints: {} == {}", start, end));
    }
    if (width == 0) platform::fatal("a road must be at least one tile wide");
    const RoadId id = second_series ? RoadId{kSecondSeriesBit | take_id(network.next_second_series_road_id)}
                                    : RoadId{take_id(network.next_road_id)};
    // The road goes into the map before the change is noted, because the noting looks it up there
    // to build its course.
    network.roads[id] = Road{std::move(polyline), day, start, end, width, second_series, true};
    note_road_change(network, id);
    insert_edge(network, node_pair(start, end));
    // Endpoints of a second-series road are not marked plain by it, though their degrees still
    // count it.
    if (!second_series) {
        mark_plain_node(network, start);
        mark_plain_node(network, end);
    }
    ++network.degrees[start];
    ++network.degrees[end];
    return id;
}

std::optional<Road> remove_road(RoadNetwork& network, RoadId id) {
    auto it = network.roads.find(id);
    if (it == network.roads.end()) return std::nullopt;
    // The road is moved out before the erase because its endpoints are needed below, and noting
    // the change after the erase is what drops the cached course.
    Road road = std::move(it->second);
    network.roads.erase(it);
    note_road_change(network, id);
    erase_edge(network, node_pair(road.start, road.end));
    for (const RoadNodeId n : {road.start, road.end}) {
        auto d = network.degrees.find(n);
        if (d == network.degrees.end()) platform::fatal("a road endpoint must have a degree");
        if (d->second > 1) {
            --d->second;
            continue;
        }
        network.degrees.erase(d);
        unmark_plain_node(network, n);
        if (auto node = network.nodes.find(n); node != network.nodes.end()) {
            // The position lookup goes first, while the node can still supply its key. A leftover
            // entry would make node_at_or_new hand out the id of a node that no longer exists.
            network.node_index.erase(node->second.position);
            network.nodes.erase(node);
        }
    }
    return road;
}

// The span points into the cache or into scratch, so it must not be held past a change to this
// road or the next use of scratch.
std::span<const Position> road_course(const RoadNetwork& network, RoadId id, std::vector<Position>& scratch) {
    if (auto c = network.indexes.courses.find(id.value); c != network.indexes.courses.end()) return c->second.points;
    road_points_into(network.nodes, road_at(network, id), scratch);
    return scratch;
}

std::span<const WorldTile> road_course_tiles(const RoadNetwork& network, RoadId id, std::vector<WorldTile>& scratch) {
    if (auto c = network.indexes.courses.find(id.value); c != network.indexes.courses.end()) return c->second.tiles;
    std::vector<Position> points;
    road_points_into(network.nodes, road_at(network, id), points);
    scratch.clear();
    for (const Position& p : points) scratch.push_back(position_to_world_tile(p));
    return scratch;
}

const Road& road_at(const RoadNetwork& network, RoadId id) {
    auto it = network.roads.find(id);
    if (it == network.roads.end()) platform::fatal("no entry found for key");
    return it->second;
}

const RoadNode& node_at(const RoadNetwork& network, RoadNodeId id) {
    auto it = network.nodes.find(id);
    if (it == network.nodes.end()) platform::fatal("no entry found for key");
    return it->second;
}

// The output is cleared only after both nodes are found. A polyline of three interior points gives
// five points in all.
void road_points_into(const std::map<RoadNodeId, RoadNode>& nodes, const Road& road, std::vector<Position>& out) {
    auto s = nodes.find(road.start);
    auto e = nodes.find(road.end);
    if (s == nodes.end() || e == nodes.end()) platform::fatal("no entry found for key");
    out.clear();
    out.push_back(s->second.position);
    out.insert(out.end(), road.polyline.begin(), road.polyline.end());
    out.push_back(e->second.position);
}

std::vector<Position> road_points(const std::map<RoadNodeId, RoadNode>& nodes, const Road& road) {
    auto s = nodes.find(road.start);
    auto e = nodes.find(road.end);
    if (s == nodes.end() || e == nodes.end()) platform::fatal("no entry found for key");
    std::vector<Position> points;
    points.reserve(road.polyline.size() + 2);
    points.push_back(s->second.position);
    points.insert(points.end(), road.polyline.begin(), road.polyline.end());
    points.push_back(e->second.position);
    return points;
}

}  // namespace halvane::city_layout
