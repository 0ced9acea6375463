#include "halvane/src/lib/city_layout/road_widths.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "halvane/src/lib/city_layout/layout.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {
namespace {

// The parcels each plain road serves directly, by graph slot: a parcel is
// reached from its street, or from its court's parent road; one reached
// from anything else carries nothing.
std::vector<std::uint32_t> count_direct_loads(const CityLayout& layout, const RoadGraph& g) {
    std::vector<std::uint32_t> direct(g.ids.size(), 0);
    auto count = [&](RoadId road) {
        if (auto s = g.road_slot.find(road.value); s != g.road_slot.end()) ++direct[s->second];
    };
    // Every court of the plan by id, made only for a parcel whose court is
    // not its own block's: a court belongs to the block it was made for.
    std::optional<std::map<std::uint32_t, RoadId>> court_road;
    for (const auto& [id, parcel] : layout.parcels) {
        if (parcel.access_kind != AccessKind::CourtLane) {
            count(RoadId{parcel.access_id});
            continue;
        }
        auto b = layout.blocks.find(parcel.block);
        if (b != layout.blocks.end() && b->second.court && b->second.court->court_id == parcel.access_id) {
            count(b->second.court->parent_road);
            continue;
        }
        if (!court_road) {
            court_road.emplace();
            for (const auto& [block_id, block] : layout.blocks) {
                if (block.court) (*court_road)[block.court->court_id] = block.court->parent_road;
            }
        }
        if (auto c = court_road->find(parcel.access_id); c != court_road->end()) count(c->second);
    }
    return direct;
}

}  // namespace

namespace {

using Graph = RoadGraph;

std::uint32_t node_slot_of(Graph& g, RoadNodeId node) {
    auto [it, fresh] = g.node_slot.try_emplace(node.value, static_cast<std::uint32_t>(g.links.size()));
    if (fresh) g.links.emplace_back();
    return it->second;
}

// Into both ends' lists, which stay in ascending road id.
void link_road(Graph& g, std::uint32_t slot) {
    const RoadId id = g.ids[slot];
    auto put = [&](std::uint32_t node, std::uint32_t far) {
        std::vector<Graph::Link>& list = g.links[node];
        auto at = std::find_if(list.begin(), list.end(), [&](const Graph::Link& l) { return id < g.ids[l.road]; });
        list.insert(at, Graph::Link{slot, far});
    };
    put(g.ends[slot].first, g.ends[slot].second);
    put(g.ends[slot].second, g.ends[slot].first);
}

void unlink_road(Graph& g, std::uint32_t slot) {
    for (const std::uint32_t node : {g.ends[slot].first, g.ends[slot].second}) {
        std::vector<Graph::Link>& list = g.links[node];
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Graph::Link& l) { return l.road == slot; }),
                   list.end());
    }
}

std::uint32_t add_slot(Graph& g, RoadId id, Road& road) {
    const auto slot = static_cast<std::uint32_t>(g.ids.size());
    g.ids.push_back(id);
    g.roads.push_back(&road);
    const std::uint32_t a = node_slot_of(g, road.start);
    const std::uint32_t b = node_slot_of(g, road.end);
    g.ends.emplace_back(a, b);
    g.loads.push_back(0);
    g.widths.push_back(road.width);
    g.road_slot.emplace(id.value, slot);
    link_road(g, slot);
    ++g.live;
    return slot;
}

// Slots in ascending road id, from the maps, and the network's change list
// started.
void build_graph(Graph& g, RoadNetwork& net) {
    g = Graph{};
    g.network = &net;
    for (auto& [id, road] : net.roads) {
        if (road.second_series) {
            g.other_roads.insert(id.value);
            continue;
        }
        add_slot(g, id, road);
    }
    net.changes = RoadChanges{};
    net.changes.heard = true;
}

// Brings the graph up to date from the change list: the new slots and the
// roads gone. False when the graph cannot follow (another network, a list
// not kept, counts that disagree, too many dead slots): build it afresh.
// `reshaped` tells of a road removed or cut.
bool catch_up(Graph& g, RoadNetwork& net, std::vector<std::uint32_t>& added, std::vector<RoadId>& gone,
              bool& reshaped) {
    if (g.network != &net || !net.changes.heard) return false;
    for (const RoadId id : net.changes.roads) {
        auto it = net.roads.find(id);
        auto s = g.road_slot.find(id.value);
        if (it == net.roads.end()) {
            if (s == g.road_slot.end()) {
                g.other_roads.erase(id.value);
                continue;
            }
            unlink_road(g, s->second);
            g.walk_kept = false;
            reshaped = true;
            g.roads[s->second] = nullptr;
            g.road_slot.erase(s);
            --g.live;
            gone.push_back(id);
            continue;
        }
        Road& road = it->second;
        if (road.second_series) {
            g.other_roads.insert(id.value);
            continue;
        }
        if (s == g.road_slot.end()) {
            added.push_back(add_slot(g, id, road));
            g.walk_kept = false;
            continue;
        }
        // Cut: the same road now ends at the cut's node.
        const std::uint32_t slot = s->second;
        g.roads[slot] = &road;
        const std::pair ends{node_slot_of(g, road.start), node_slot_of(g, road.end)};
        if (ends != g.ends[slot]) {
            g.walk_kept = false;
            reshaped = true;
            unlink_road(g, slot);
            g.ends[slot] = ends;
            link_road(g, slot);
        }
    }
    net.changes.roads.clear();
    return g.live + g.other_roads.size() == net.roads.size() && g.ids.size() <= 2 * g.live + 1024;
}

}  // namespace

namespace {

constexpr std::uint32_t kNoSlot = static_cast<std::uint32_t>(-1);

std::uint16_t road_width(std::uint32_t load, std::uint32_t most, std::uint16_t a, std::uint16_t base) {
    float ratio = most == 0 ? 0.0f : static_cast<float>(static_cast<double>(load) / most);
    ratio = std::min(ratio, 1.0f);
    const auto width = static_cast<std::uint16_t>(round_u16(std::sqrt(ratio) * static_cast<float>(a)) + base);
    if (width == 0) platform::fatal("a road must be at least one tile wide");
    return width;
}

// The loads of the day before with more parcels on some roads: while the
// walk stands, a parcel adds one to its road and to each road its load is
// passed up to, as the full sum would (the sums wrap alike). The slots
// touched go to `touched`, a slot once for each addition below it.
void add_loads(Graph& g, std::uint32_t from, std::uint32_t parcels, std::vector<std::uint32_t>& touched) {
    std::uint32_t slot = from;
    while (slot != kNoSlot) {
        g.loads[slot] += parcels;
        touched.push_back(slot);
        // The node this road was walked to, if the walk went along it.
        const auto [a, b] = g.ends[slot];
        const std::uint32_t below = g.parent[a] == slot ? a : g.parent[b] == slot ? b : kNoSlot;
        slot = below == kNoSlot ? kNoSlot : g.parent[g.up[below]];
    }
}

// New roads that only hang new nodes below one node the walk reached, as a
// tree, leave the walk of every other node as it was: a fresh walk reaches
// the new nodes through that node alone, each by the one way there. Such
// roads are walked onto the walk kept; false (and nothing changed) for any
// other new roads.
bool hang_new_roads(Graph& g, std::span<const std::uint32_t> added, std::uint32_t root) {
    const std::size_t old_nodes = g.parent.size();
    const std::size_t nodes = g.links.size();
    auto is_new = [&](std::uint32_t n) { return n >= old_nodes; };
    auto reached = [&](std::uint32_t n) { return n == root || g.parent[n] != kNoSlot; };
    // Each new node's roads are new ones; one walk from each old end over new
    // nodes only must meet every new road once and no node twice.
    std::vector<std::uint32_t> parent(nodes - old_nodes, kNoSlot);
    std::vector<std::uint32_t> up(nodes - old_nodes, kNoSlot);
    std::vector<std::uint32_t> order;
    std::size_t met = 0;
    for (const std::uint32_t r : added) {
        const auto [a, b] = g.ends[r];
        if (!is_new(a) && !is_new(b)) return false;  // joins two old nodes
        if (a == b) return false;
    }
    for (const std::uint32_t r : added) {
        for (const std::uint32_t u : {g.ends[r].first, g.ends[r].second}) {
            if (is_new(u)) continue;
            const std::uint32_t n = g.ends[r].first == u ? g.ends[r].second : g.ends[r].first;
            if (!reached(u) || parent[n - old_nodes] != kNoSlot) return false;
            parent[n - old_nodes] = r;
            up[n - old_nodes] = u;
            ++met;
            const std::size_t start = order.size();
            order.push_back(n);
            for (std::size_t head = start; head < order.size(); ++head) {
                const std::uint32_t at = order[head];
                for (const Graph::Link& l : g.links[at]) {
                    if (l.road == parent[at - old_nodes]) continue;
                    if (!is_new(l.far) || parent[l.far - old_nodes] != kNoSlot) return false;  // a loop
                    parent[l.far - old_nodes] = l.road;
                    up[l.far - old_nodes] = at;
                    ++met;
                    order.push_back(l.far);
                }
            }
        }
    }
    // Every new road walked and every new node reached, each once.
    if (met != added.size() || order.size() != nodes - old_nodes) return false;
    g.parent.insert(g.parent.end(), parent.begin(), parent.end());
    g.up.insert(g.up.end(), up.begin(), up.end());
    g.walk.insert(g.walk.end(), order.begin(), order.end());
    g.walk_kept = true;
    return true;
}

}  // namespace

void update_road_widths(CityLayout& layout) {
    RoadWidthCache& cache = layout.road_widths;
    if (cache.revision == layout.revision.value) return;
    // The plain roads' graph is kept from one change of the plan to the
    // next: most add a few roads to thousands.
    RoadNetwork& net = layout.road_network;
    Graph& g = cache.graph;
    std::vector<std::uint32_t> added;
    std::vector<RoadId> gone;
    bool reshaped = false;
    const std::size_t walked_slots = g.loads.size();
    const bool fresh = !catch_up(g, net, added, gone, reshaped);
    if (fresh) build_graph(g, net);
    std::vector<std::uint32_t> direct = count_direct_loads(layout, g);
    cache.revision = layout.revision.value;
    const CityStyle& s = layout.style;
    const std::uint16_t a =
        std::max<std::uint16_t>(1, round_u16((1.0f + 2.0f * s.regularity + 3.0f * s.monumentality) * s.road_hierarchy));
    const auto base = static_cast<std::uint16_t>(round_u16(s.regularity + 2.0f * s.monumentality) + 2);
    auto founding = net.roads.find(layout.founding_road);
    // Most changes add parcels, or court lanes, to a network whose plain
    // roads stand: the loads and widths of the time before move only along
    // the ways up the walk of the roads whose parcels changed.
    const bool stands = !fresh && !reshaped && gone.empty() && g.loads_walked && founding != net.roads.end() &&
                        walked_slots + added.size() == g.ids.size() &&
                        g.walk_root == node_slot_of(g, founding->second.start) && g.parent.size() <= g.links.size();
    if (stands && (added.empty() ? g.walk_kept && g.parent.size() == g.links.size()
                                 : hang_new_roads(g, added, g.walk_root))) {
        std::vector<std::uint32_t> touched;
        // A new road starts with no load and no parcels counted on it.
        g.loads.resize(g.ids.size(), 0);
        g.direct.resize(g.ids.size(), 0);
        for (const std::uint32_t r : added) touched.push_back(r);
        for (std::size_t r = 0; r < g.ids.size(); ++r) {
            if (g.roads[r] && direct[r] != g.direct[r]) {
                add_loads(g, static_cast<std::uint32_t>(r), direct[r] - g.direct[r], touched);
            }
        }
        g.direct = std::move(direct);
        std::uint32_t most = 0;
        for (std::size_t r = 0; r < g.ids.size(); ++r) {
            if (g.roads[r]) most = std::max(most, g.loads[r]);
        }
        const bool same_scale = most == g.most && a == g.width_a && base == g.width_base;
        auto set_width = [&](std::size_t r) {
            const std::uint16_t width = road_width(g.loads[r], most, a, base);
            if (width != g.widths[r]) {
                g.roads[r]->width = width;
                g.widths[r] = width;
            }
        };
        if (same_scale) {
            for (const std::uint32_t r : touched) set_width(r);
        } else if (g.live > 0) {
            for (std::size_t r = 0; r < g.ids.size(); ++r) {
                if (g.roads[r]) set_width(r);
            }
        }
        g.most = most;
        g.width_a = a;
        g.width_base = base;
        for (const std::uint32_t r : touched) layout.road_load.insert_or_assign(g.ids[r], g.loads[r]);
        return;
    }
    const std::size_t slots = g.ids.size();
    std::vector<std::uint32_t> load(slots, 0);
    for (std::size_t r = 0; r < slots; ++r) {
        if (g.roads[r]) load[r] = direct[r];
    }
    g.direct = std::move(direct);
    g.loads_walked = !net.roads.empty() && founding != net.roads.end();
    if (g.loads_walked) {
        // Breadth first from the founding road's start, each node's roads
        // in ascending id; each road then carries its own parcels and those
        // of the roads below it.
        constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
        const std::uint32_t root = node_slot_of(g, founding->second.start);
        const std::size_t nodes = g.links.size();
        // Most days add parcels to a network whose plain roads stand: the
        // walk of the day before serves.
        if (!g.walk_kept || g.walk_root != root || g.parent.size() != nodes) {
            g.parent.assign(nodes, kNone);
            g.up.assign(nodes, kNone);
            std::vector<bool> seen(nodes, false);
            g.walk.clear();
            g.walk.reserve(nodes);
            seen[root] = true;
            g.walk.push_back(root);
            for (std::size_t head = 0; head < g.walk.size(); ++head) {
                for (const Graph::Link& l : g.links[g.walk[head]]) {
                    if (seen[l.far]) continue;
                    seen[l.far] = true;
                    g.parent[l.far] = l.road;
                    g.up[l.far] = g.walk[head];
                    g.walk.push_back(l.far);
                }
            }
            g.walk_root = root;
            g.walk_kept = true;
        }
        const std::vector<std::uint32_t>& order = g.walk;
        const std::vector<std::uint32_t>& parent = g.parent;
        const std::vector<std::uint32_t>& up = g.up;
        // Each node's road passes its load to the road above it once the
        // nodes below have passed theirs: the sums wrap as 32-bit ones, so
        // adding child by child gives what a sum per node would, without a
        // second walk of the nodes' lists.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const std::uint32_t p = parent[*it];
            if (p == kNone) continue;
            const std::uint32_t above = parent[up[*it]];
            if (above != kNone) load[above] += load[p];
        }
    }
    std::uint32_t most = 0;
    for (std::size_t r = 0; r < slots; ++r) {
        if (g.roads[r]) most = std::max(most, load[r]);
    }
    g.most = most;
    g.width_a = a;
    g.width_base = base;
    if (g.live > 0) {
        for (std::size_t r = 0; r < slots; ++r) {
            if (!g.roads[r]) continue;
            const std::uint16_t width = road_width(load[r], most, a, base);
            // Only the widths that changed: most stand, and each write
            // would touch a road's map node.
            if (fresh || width != g.widths[r]) {
                g.roads[r]->width = width;
                g.widths[r] = width;
            }
        }
    }
    if (fresh) {
        // In place, the slots being in ascending id: most roads are there
        // from the day before, and a fresh map would allocate every entry
        // again.
        auto at = layout.road_load.begin();
        for (std::size_t r = 0; r < slots; ++r) {
            while (at != layout.road_load.end() && at->first < g.ids[r]) at = layout.road_load.erase(at);
            if (at != layout.road_load.end() && at->first == g.ids[r]) {
                at->second = load[r];
                ++at;
            } else {
                layout.road_load.emplace_hint(at, g.ids[r], load[r]);
            }
        }
        layout.road_load.erase(at, layout.road_load.end());
    } else {
        for (const RoadId id : gone) layout.road_load.erase(id);
        for (const std::uint32_t r : added) {
            if (g.roads[r]) layout.road_load.insert_or_assign(g.ids[r], load[r]);
        }
        for (std::size_t r = 0; r < slots; ++r) {
            if (!g.roads[r] || load[r] == g.loads[r]) continue;
            layout.road_load.insert_or_assign(g.ids[r], load[r]);
        }
    }
    g.loads = std::move(load);
}

KeptRoadWidths kept_road_widths(const CityLayout& layout) {
    const RoadWidthCache& cache = layout.road_widths;
    KeptRoadWidths kept;
    kept.revision = cache.revision;
    if (!cache.revision) return kept;
    const RoadGraph& g = cache.graph;
    for (std::size_t r = 0; r < g.ids.size(); ++r) {
        if (!g.roads[r]) continue;
        kept.loads.emplace(g.ids[r], g.loads[r]);
        kept.widths.emplace(g.ids[r], g.widths[r]);
    }
    return kept;
}

}  // namespace halvane::city_layout
