#include "halvane/src/lib/city_layout/system.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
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
// blocks. Anything else is counted afresh.
void count_direct_loads(CityLayout& layout) {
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
                return;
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
}

}  // namespace

void update_road_widths(CityLayout& layout) {
    // Flat arrays indexed by a road's or node's rank among the ids: this runs
    // every day over the whole town, and ordered maps cost most of it.
    RoadNetwork& net = layout.road_network;
    count_direct_loads(layout);
    const std::unordered_map<std::uint32_t, std::uint32_t>& direct = layout.load_cache.direct;
    std::vector<RoadId> ids;  // plain roads, ascending
    std::vector<Road*> plain;
    ids.reserve(net.roads.size());
    plain.reserve(net.roads.size());
    for (auto& [id, road] : net.roads) {
        if (road.second_series) continue;
        ids.push_back(id);
        plain.push_back(&road);
    }
    std::vector<std::uint32_t> load(ids.size(), 0);
    for (std::size_t r = 0; r < ids.size(); ++r) {
        if (auto d = direct.find(ids[r].value); d != direct.end()) load[r] = d->second;
    }
    auto founding = net.roads.find(layout.founding_road);
    if (!net.roads.empty() && founding != net.roads.end()) {
        std::vector<RoadNodeId> nodes;
        nodes.reserve(2 * ids.size() + 1);
        for (const Road* road : plain) {
            nodes.push_back(road->start);
            nodes.push_back(road->end);
        }
        nodes.push_back(founding->second.start);
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        auto node_rank = [&](RoadNodeId n) {
            return static_cast<std::size_t>(std::lower_bound(nodes.begin(), nodes.end(), n) - nodes.begin());
        };
        // Adjacency lists in road order: (road rank, far node rank), all in
        // one array with each node's list starting at first[node].
        std::vector<std::pair<std::size_t, std::size_t>> ends(plain.size());
        std::vector<std::size_t> first(nodes.size() + 1, 0);
        for (std::size_t r = 0; r < plain.size(); ++r) {
            ends[r] = {node_rank(plain[r]->start), node_rank(plain[r]->end)};
            ++first[ends[r].first + 1];
            ++first[ends[r].second + 1];
        }
        for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
        std::vector<std::pair<std::size_t, std::size_t>> links(first.back());
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t r = 0; r < plain.size(); ++r) {
            const auto [a, b] = ends[r];
            links[fill[a]++] = {r, b};
            links[fill[b]++] = {r, a};
        }
        auto adjacent = [&](std::size_t node) {
            return std::span<const std::pair<std::size_t, std::size_t>>(links.data() + first[node],
                                                                         first[node + 1] - first[node]);
        };
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        const std::size_t root = node_rank(founding->second.start);
        std::vector<std::size_t> parent(nodes.size(), kNone);
        std::vector<bool> seen(nodes.size(), false);
        std::vector<std::size_t> order;
        order.reserve(nodes.size());
        seen[root] = true;
        order.push_back(root);
        for (std::size_t head = 0; head < order.size(); ++head) {
            for (const auto& [road, v] : adjacent(order[head])) {
                if (seen[v]) continue;
                seen[v] = true;
                parent[v] = road;
                order.push_back(v);
            }
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const std::size_t p = parent[*it];
            if (p == kNone) continue;
            std::uint64_t sum = 0;
            for (const auto& [road, far] : adjacent(*it)) {
                if (road != p && parent[far] == road) sum += load[road];
            }
            load[p] += static_cast<std::uint32_t>(sum);
        }
    }
    if (!load.empty()) {
        const CityStyle& s = layout.style;
        const std::uint32_t most = *std::max_element(load.begin(), load.end());
        const std::uint16_t a =
            std::max<std::uint16_t>(1, round_u16((1.0f + 2.0f * s.regularity + 3.0f * s.monumentality) * s.road_hierarchy));
        const auto base = static_cast<std::uint16_t>(round_u16(s.regularity + 2.0f * s.monumentality) + 2);
        for (std::size_t r = 0; r < load.size(); ++r) {
            float ratio = most == 0 ? 0.0f : static_cast<float>(static_cast<double>(load[r]) / most);
            ratio = std::min(ratio, 1.0f);
            const auto width = static_cast<std::uint16_t>(round_u16(std::sqrt(ratio) * static_cast<float>(a)) + base);
            if (width == 0) platform::fatal("a road must be at least one tile wide");
            plain[r]->width = width;
        }
    }
    // In place: most roads are there from the day before, and a fresh map
    // would allocate every entry again.
    auto at = layout.road_load.begin();
    for (std::size_t r = 0; r < ids.size(); ++r) {
        while (at != layout.road_load.end() && at->first < ids[r]) at = layout.road_load.erase(at);
        if (at != layout.road_load.end() && at->first == ids[r]) {
            at->second = load[r];
            ++at;
        } else {
            layout.road_load.emplace_hint(at, ids[r], load[r]);
        }
    }
    layout.road_load.erase(at, layout.road_load.end());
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
            note_failed_placement(economy, id, day);
            errors.push_back(parcel.error());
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

void note_failed_placement(SettlementEconomy& economy, BusinessId id, std::uint64_t day) {
    SiteWait& wait = economy.site_waits[id];
    if (wait.failures < std::numeric_limits<std::uint32_t>::max()) ++wait.failures;
    wait.next_try_day = day + site_wait_days(wait.failures);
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
            note_failed_placement(economy, id, day);
            failed.push_back(id);
            errors.push_back(std::move(placed.error()));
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
