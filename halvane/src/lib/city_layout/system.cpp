#include "halvane/src/lib/city_layout/system.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <span>

#include <fmt/format.h>

#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

ParcelRequest request_of(const pellmark::BusinessKindDef& kind) {
    return ParcelRequest{kind.site.frontage, kind.site.depth, kind.site.land_use};
}

Business& business_or_stop(SettlementEconomy& economy, BusinessId id, const char* message) {
    auto it = economy.businesses.find(id);
    if (it == economy.businesses.end()) platform::fatal(message);
    return it->second;
}

void take_parcel(SettlementEconomy& economy, BusinessId id, ParcelId parcel, const char* message) {
    Business& b = business_or_stop(economy, id, message);
    if (b.parcel) platform::fatal("a building cannot move parcels implicitly");
    b.parcel = parcel.value;
}

// Loses the site and owes 40 % of the kind's building again.
void charge_rebuild(const PlacementContext& ctx, BusinessId id) {
    SettlementEconomy& economy = ctx.economy;
    const Business& b = economy.businesses.at(id);
    const pellmark::BusinessKindDef& kind = ctx.kinds[b.kind];
    const Owner owner = b.owner;
    const std::int64_t money = ctx.institutions.labor == LaborRegime::FreeWage
                                   ? platform::round_to<std::int64_t>(0.4f * static_cast<float>(kind.construction_cost_money))
                                   : 0;
    const float labour = 0.4f * kind.construction_labor;
    std::vector<std::pair<std::uint64_t, float>> materials;
    for (const auto& [good, quantity] : kind.construction_cost_goods) {
        if (auto index = ctx.goods.position(good)) materials.emplace_back(*index, 0.4f * quantity);
    }
    // Paid to no one: it leaves the economy like any building cost.
    economy.money_flows.construction_costs += pay_keeping_twenty(economy.accounts, owner, std::nullopt, money);
    Business& again = business_or_stop(economy, id, "business was just read");
    again.parcel.reset();
    if (!again.construction) again.construction = ConstructionState{std::move(materials), 0.0f, labour};
}

}  // namespace

Position natural_site_centre(NaturalCell cell, std::uint32_t chunk_size) {
    return Position{LocalInChunk{ChunkCoord{cell.first, cell.second}, chunk_size, chunk_size / 2, chunk_size / 2}};
}

namespace {

// The road a parcel is reached from: its street, or its court's parent road.
std::optional<RoadId> access_road(const Parcel& parcel, const std::map<std::uint32_t, RoadId>& court_road) {
    if (parcel.access_kind != AccessKind::CourtLane) return RoadId{parcel.access_id};
    auto c = court_road.find(parcel.access_id);
    if (c == court_road.end()) return std::nullopt;
    return c->second;
}

// The parcels each road serves directly, into the layout's cache. Parcels
// are only added (ids count up), removed (with their blocks) or moved to a
// split road's new piece (the split series counts up): while no parcel went
// and no road was split, the count of the day before stands and only the
// parcels added since are counted, their courts looked up by their own
// blocks. Anything else is counted afresh. Gives the roads of the parcels
// added when only those were counted, one entry a parcel.
std::optional<std::vector<RoadId>> count_direct_loads(CityLayout& layout) {
    RoadLoadCache& cache = layout.load_cache;
    const RoadNetwork& net = layout.road_network;
    if (cache.counted && cache.next_split_road_id == net.next_split_road_id &&
        layout.next_parcel_id >= cache.next_parcel_id) {
        const auto added = layout.parcels.lower_bound(ParcelId{cache.next_parcel_id});
        const auto count = static_cast<std::size_t>(std::distance(added, layout.parcels.end()));
        if (layout.parcels.size() == cache.parcels + count) {
            std::vector<RoadId> roads;
            bool known = true;
            for (auto it = added; it != layout.parcels.end() && known; ++it) {
                const Parcel& parcel = it->second;
                if (parcel.access_kind != AccessKind::CourtLane) {
                    roads.push_back(RoadId{parcel.access_id});
                    continue;
                }
                // A court belongs to the one block it was made for.
                auto b = layout.blocks.find(parcel.block);
                known = b != layout.blocks.end() && b->second.court && b->second.court->court_id == parcel.access_id;
                if (known) roads.push_back(b->second.court->parent_road);
            }
            if (known) {
                for (const RoadId r : roads) ++cache.direct[r.value];
                cache.parcels = layout.parcels.size();
                cache.next_parcel_id = layout.next_parcel_id;
                return roads;
            }
        }
    }
    std::map<std::uint32_t, RoadId> court_road;
    for (const auto& [id, block] : layout.blocks) {
        if (block.court) court_road[block.court->court_id] = block.court->parent_road;
    }
    cache.direct.clear();
    for (const auto& [id, parcel] : layout.parcels) {
        if (auto r = access_road(parcel, court_road)) ++cache.direct[r->value];
    }
    cache.counted = true;
    cache.parcels = layout.parcels.size();
    cache.next_parcel_id = layout.next_parcel_id;
    cache.next_split_road_id = net.next_split_road_id;
    return std::nullopt;
}

}  // namespace

namespace {

using Graph = RoadGraphCache;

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

void add_parcel_loads(Graph& g, std::span<const RoadId> roads, std::vector<std::uint32_t>& touched) {
    for (const RoadId r : roads) {
        auto s = g.road_slot.find(r.value);
        if (s == g.road_slot.end()) continue;  // not a plain road: carries nothing
        add_loads(g, s->second, 1, touched);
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
    // The plain roads' graph is kept from day to day (see RoadGraphCache):
    // most days add a few roads to thousands.
    RoadNetwork& net = layout.road_network;
    const std::optional<std::vector<RoadId>> new_parcels = count_direct_loads(layout);
    const std::unordered_map<std::uint32_t, std::uint32_t>& direct = layout.load_cache.direct;
    Graph& g = layout.road_graph;
    std::vector<std::uint32_t> added;
    std::vector<RoadId> gone;
    bool reshaped = false;
    const std::size_t walked_slots = g.loads.size();
    const bool fresh = !catch_up(g, net, added, gone, reshaped);
    if (fresh) build_graph(g, net);
    const CityStyle& s = layout.style;
    const std::uint16_t a =
        std::max<std::uint16_t>(1, round_u16((1.0f + 2.0f * s.regularity + 3.0f * s.monumentality) * s.road_hierarchy));
    const auto base = static_cast<std::uint16_t>(round_u16(s.regularity + 2.0f * s.monumentality) + 2);
    auto founding = net.roads.find(layout.founding_road);
    // Most days only add parcels, or court lanes, to a network whose plain
    // roads stand: the loads and widths of the day before move only along
    // the new parcels' ways up the walk.
    const bool stands = new_parcels && !fresh && !reshaped && gone.empty() && g.loads_walked &&
                        founding != net.roads.end() && walked_slots + added.size() == g.ids.size() &&
                        g.walk_root == node_slot_of(g, founding->second.start) && g.parent.size() <= g.links.size();
    if (stands && (added.empty() ? g.walk_kept && g.parent.size() == g.links.size()
                                 : hang_new_roads(g, added, g.walk_root))) {
        std::vector<std::uint32_t> touched;
        // A new road starts with the parcels counted on it before today's.
        g.loads.resize(g.ids.size(), 0);
        for (const std::uint32_t r : added) {
            std::uint32_t before = 0;
            if (auto d = direct.find(g.ids[r].value); d != direct.end()) before = d->second;
            for (const RoadId p : *new_parcels) before -= p == g.ids[r] ? 1u : 0u;
            touched.push_back(r);
            add_loads(g, r, before, touched);
        }
        add_parcel_loads(g, *new_parcels, touched);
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
        if (!g.roads[r]) continue;
        if (auto d = direct.find(g.ids[r].value); d != direct.end()) load[r] = d->second;
    }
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

std::set<std::uint32_t> compensate_displaced_parcels(const PlacementContext& ctx) {
    SettlementEconomy& economy = ctx.economy;
    const Owner government = government_owner(ctx.settlement);
    std::vector<DisplacedParcel> displaced = std::move(ctx.layout.displaced_parcels);
    ctx.layout.displaced_parcels.clear();
    std::set<std::uint32_t> ids;
    for (const DisplacedParcel& d : displaced) {
        auto owner = economy.parcel_owners.find(d.parcel.value);
        if (owner != economy.parcel_owners.end()) {
            const Owner was = owner->second;
            economy.parcel_owners.erase(owner);
            const auto compensation = platform::round_to<std::int64_t>(d.area * 0.01);
            if (compensation > 0 && was != government) {
                economy.land_sales += pay_keeping_twenty(economy.accounts, government, was, compensation);
            }
        }
        economy.footprint_owners.insert_or_assign(d.footprint, government);
        ids.insert(d.parcel.value);
    }
    return ids;
}

void relocate_displaced_businesses(const PlacementContext& ctx, const std::set<std::uint32_t>& displaced,
                                   std::uint64_t day, std::uint32_t chunk_size, const WorldConstraint* constraint,
                                   PlacementErrors& errors) {
    if (displaced.empty()) return;  // most days: no scan of every business
    SettlementEconomy& economy = ctx.economy;
    std::vector<BusinessId> moving;
    for (const auto& [id, b] : economy.businesses) {
        if (b.parcel && displaced.contains(*b.parcel)) moving.push_back(id);
    }
    for (const BusinessId id : moving) {
        if (!economy.businesses.contains(id)) continue;
        charge_rebuild(ctx, id);
        const Business& b = economy.businesses.at(id);
        const pellmark::BusinessKindDef& kind = ctx.kinds[b.kind];
        const Owner owner = b.owner;
        std::optional<Position> hint;
        if (kind.environment.satellite && b.natural_site) hint = natural_site_centre(*b.natural_site, chunk_size);
        auto parcel = allocate_parcel(ctx.layout, request_of(kind), day, hint, constraint);
        if (!parcel) {
            // It waits for a site like a new business, without holding up
            // the others.
            economy.site_queue.push_back(id);
            const bool first = note_failed_placement(economy, id, day);
            errors.push_back(PlacementFailure{id, first, parcel.error()});
            continue;
        }
        take_parcel(economy, id, *parcel, "business was just read");
        occupy_parcel(ctx.institutions.land_access, ctx.settlement, economy, ctx.layout, owner, *parcel);
    }
}

std::uint64_t site_wait_days(std::uint32_t failures) {
    std::uint64_t wait = kFirstSiteWaitDays;
    for (std::uint32_t i = 1; i < failures && wait < kLongestSiteWaitDays; ++i) wait *= 2;
    return std::min(wait, kLongestSiteWaitDays);
}

bool note_failed_placement(SettlementEconomy& economy, BusinessId id, std::uint64_t day) {
    SiteWait& wait = economy.site_waits[id];
    if (wait.failures < std::numeric_limits<std::uint32_t>::max()) ++wait.failures;
    wait.next_try_day = day + site_wait_days(wait.failures);
    return wait.failures == 1;
}

void place_queued_businesses(const PlacementContext& ctx, std::set<NaturalCell>& occupied, std::uint64_t day,
                             std::uint32_t chunk_size, const SiteSurvey& survey, const WorldConstraint* constraint,
                             PlacementErrors& errors) {
    SettlementEconomy& economy = ctx.economy;
    std::deque<BusinessId> queue = std::move(economy.site_queue);
    economy.site_queue.clear();
    std::vector<BusinessId> failed;  // to the back of the queue, in order
    std::set<BusinessId> seen;
    auto place = [&](BusinessId id, Business& business) -> platform::Status {
        const pellmark::BusinessKindDef& kind = ctx.kinds[business.kind];
        const Owner buyer = business.owner;
        std::optional<Position> hint;
        if (pellmark::has_requirements(kind.environment)) {
            NaturalCell site;
            if (business.natural_site) {
                site = *business.natural_site;
            } else {
                auto list = survey.find(business.kind);
                if (list == survey.end() || list->second.empty()) {
                    return platform::fail(
                        fmt::format("no valid unoccupied natural site remains for business `{}`", kind.id));
                }
                auto free = std::find_if(list->second.begin(), list->second.end(),
                                         [&](const NaturalCell& c) { return !occupied.contains(c); });
                site = free == list->second.end() ? list->second.front() : *free;
            }
            occupied.insert(site);
            business_or_stop(economy, id, "queued business must still exist").natural_site = site;
            if (kind.environment.satellite) hint = natural_site_centre(site, chunk_size);
        }
        auto parcel = allocate_parcel(ctx.layout, request_of(kind), day, hint, constraint);
        if (!parcel) return platform::fail(parcel.error());
        take_parcel(economy, id, *parcel, "queued business must still exist");
        occupy_parcel(ctx.institutions.land_access, ctx.settlement, economy, ctx.layout, buyer, *parcel);
        return {};
    };
    for (const BusinessId id : queue) {
        if (!seen.insert(id).second) continue;  // queued twice: one place in the queue
        auto found = economy.businesses.find(id);
        if (found == economy.businesses.end() || found->second.parcel) {
            economy.site_waits.erase(id);
            continue;
        }
        if (auto wait = economy.site_waits.find(id); wait != economy.site_waits.end() && day < wait->second.next_try_day) {
            economy.site_queue.push_back(id);
            continue;
        }
        if (auto placed = place(id, found->second); !placed) {
            const bool first = note_failed_placement(economy, id, day);
            failed.push_back(id);
            errors.push_back(PlacementFailure{id, first, std::move(placed.error())});
            continue;
        }
        economy.site_waits.erase(id);
    }
    economy.site_queue.insert(economy.site_queue.end(), failed.begin(), failed.end());
}

PlacementErrors place_settlement_buildings(std::uint64_t day, const PlacementContext& ctx,
                                           const WorldConstraint& constraint, const SiteSurvey& survey) {
    CityLayout& layout = ctx.layout;
    layout.style = city_style_from_culture(ctx.culture.values, ctx.culture.government.centralization);
    // Most days add no road, parcel or block: the widths of yesterday stand.
    const RoadNetwork& net = layout.road_network;
    const RoadWidthInputs inputs{net.roads.size(),     layout.parcels.size(),
                                 layout.blocks.size(), net.next_road_id,
                                 net.next_second_series_road_id, net.next_split_road_id,
                                 layout.next_parcel_id, layout.next_block_id,
                                 layout.next_court_id, layout.founding_road,
                                 layout.style};
    if (layout.widths_from != inputs) {
        update_road_widths(layout);
        layout.widths_from = inputs;
    }
    const std::uint32_t chunk_size = constraint.world->chunk_size;
    const std::set<std::uint32_t> displaced = compensate_displaced_parcels(ctx);
    PlacementErrors errors;
    relocate_displaced_businesses(ctx, displaced, day, chunk_size, &constraint, errors);
    // The occupied cells are read only to pick a survey cell for a queued
    // business that has none yet: without one in the queue, no scan of every
    // business.
    const SettlementEconomy& economy = ctx.economy;
    const bool picks_a_site = std::any_of(economy.site_queue.begin(), economy.site_queue.end(), [&](BusinessId id) {
        auto b = economy.businesses.find(id);
        return b != economy.businesses.end() && !b->second.natural_site && b->second.kind < ctx.kinds.size() &&
               pellmark::has_requirements(ctx.kinds[b->second.kind].environment);
    });
    std::set<NaturalCell> occupied;
    if (picks_a_site) {
        for (const auto& [id, b] : economy.businesses) {
            if (b.natural_site) occupied.insert(*b.natural_site);
        }
    }
    place_queued_businesses(ctx, occupied, day, chunk_size, survey, &constraint, errors);
    return errors;
}

PlacementErrors place_settlement_buildings(std::uint64_t day, const PlacementContext& ctx,
                                           const corvale::GeneratedWorld& world, const SiteSurvey& survey) {
    // The constraint lives for this call only; the world outlives it.
    const WorldConstraint constraint =
        make_world_constraint(std::shared_ptr<const corvale::GeneratedWorld>(std::shared_ptr<void>{}, &world));
    return place_settlement_buildings(day, ctx, constraint, survey);
}

}  // namespace halvane::city_layout
