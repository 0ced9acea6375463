#include "halvane/src/lib/city_layout/system.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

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
    pay_keeping_twenty(economy.accounts, owner, std::nullopt, money);
    Business& again = business_or_stop(economy, id, "business was just read");
    again.parcel.reset();
    if (!again.construction) again.construction = ConstructionState{std::move(materials), 0.0f, labour};
}

}  // namespace

Position natural_site_centre(NaturalCell cell, std::uint32_t chunk_size) {
    return Position{LocalInChunk{ChunkCoord{cell.first, cell.second}, chunk_size, chunk_size / 2, chunk_size / 2}};
}

void update_road_widths(CityLayout& layout) {
    RoadNetwork& net = layout.road_network;
    std::map<std::uint32_t, RoadId> court_road;
    for (const auto& [id, block] : layout.blocks) {
        if (block.court) court_road[block.court->court_id] = block.court->parent_road;
    }
    std::map<RoadId, std::uint32_t> load;
    for (const auto& [id, road] : net.roads) {
        if (!road.second_series) load[id] = 0;
    }
    for (const auto& [id, parcel] : layout.parcels) {
        RoadId road{parcel.access_id};
        if (parcel.access_kind == AccessKind::CourtLane) {
            auto c = court_road.find(parcel.access_id);
            if (c == court_road.end()) continue;
            road = c->second;
        }
        if (auto counter = load.find(road); counter != load.end()) ++counter->second;
    }
    auto founding = net.roads.find(layout.founding_road);
    if (!net.roads.empty() && founding != net.roads.end()) {
        std::map<RoadNodeId, std::vector<std::pair<RoadId, RoadNodeId>>> adjacent;
        for (const auto& [id, road] : net.roads) {
            if (road.second_series) continue;
            adjacent[road.start].emplace_back(id, road.end);
            adjacent[road.end].emplace_back(id, road.start);
        }
        const RoadNodeId root = founding->second.start;
        std::map<RoadNodeId, RoadId> parent;
        std::set<RoadNodeId> seen{root};
        std::vector<RoadNodeId> order;
        std::deque<RoadNodeId> queue{root};
        while (!queue.empty()) {
            const RoadNodeId u = queue.front();
            queue.pop_front();
            order.push_back(u);
            for (const auto& [road, v] : adjacent[u]) {
                if (!seen.insert(v).second) continue;
                parent[v] = road;
                queue.push_back(v);
            }
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto p = parent.find(*it);
            if (p == parent.end()) continue;
            std::uint64_t sum = 0;
            for (const auto& [road, far] : adjacent[*it]) {
                if (road == p->second) continue;
                auto fp = parent.find(far);
                if (fp == parent.end() || fp->second != road) continue;
                if (auto c = load.find(road); c != load.end()) sum += c->second;
            }
            if (auto c = load.find(p->second); c != load.end()) c->second += static_cast<std::uint32_t>(sum);
        }
    }
    if (!load.empty()) {
        const CityStyle& s = layout.style;
        std::uint32_t most = 0;
        for (const auto& [id, n] : load) most = std::max(most, n);
        const std::uint16_t a =
            std::max<std::uint16_t>(1, round_u16((1.0f + 2.0f * s.regularity + 3.0f * s.monumentality) * s.road_hierarchy));
        const auto base = static_cast<std::uint16_t>(round_u16(s.regularity + 2.0f * s.monumentality) + 2);
        for (const auto& [id, n] : load) {
            auto road = net.roads.find(id);
            if (road == net.roads.end() || road->second.second_series) continue;
            float ratio = most == 0 ? 0.0f : static_cast<float>(static_cast<double>(n) / most);
            ratio = std::min(ratio, 1.0f);
            const auto width = static_cast<std::uint16_t>(round_u16(std::sqrt(ratio) * static_cast<float>(a)) + base);
            if (width == 0) platform::fatal("a road must be at least one tile wide");
            road->second.width = width;
        }
    }
    layout.road_load = std::move(load);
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

platform::Status relocate_displaced_businesses(const PlacementContext& ctx, const std::set<std::uint32_t>& displaced,
                                               std::uint64_t day, std::uint32_t chunk_size,
                                               const WorldConstraint* constraint) {
    SettlementEconomy& economy = ctx.economy;
    std::vector<BusinessId> moving;
    for (const auto& [id, b] : economy.businesses) {
        if (b.parcel && displaced.contains(*b.parcel)) moving.push_back(id);
    }
    for (std::size_t i = 0; i < moving.size(); ++i) {
        const BusinessId id = moving[i];
        if (!economy.businesses.contains(id)) continue;
        charge_rebuild(ctx, id);
        const Business& b = economy.businesses.at(id);
        const pellmark::BusinessKindDef& kind = ctx.kinds[b.kind];
        const Owner owner = b.owner;
        std::optional<Position> hint;
        if (kind.environment.satellite && b.natural_site) hint = natural_site_centre(*b.natural_site, chunk_size);
        auto parcel = allocate_parcel(ctx.layout, request_of(kind), day, hint, constraint);
        if (!parcel) {
            // Nobody is left without a site: this business and the ones not
            // yet moved wait at the front of the queue.
            std::deque<BusinessId> waiting{id};
            for (std::size_t k = i + 1; k < moving.size(); ++k) {
                if (!economy.businesses.contains(moving[k])) continue;
                charge_rebuild(ctx, moving[k]);
                waiting.push_back(moving[k]);
            }
            economy.site_queue.insert(economy.site_queue.begin(), waiting.begin(), waiting.end());
            return platform::fail(parcel.error());
        }
        take_parcel(economy, id, *parcel, "business was just read");
        occupy_parcel(ctx.institutions.land_access, ctx.settlement, economy, ctx.layout, owner, *parcel);
    }
    return {};
}

platform::Status place_queued_businesses(const PlacementContext& ctx, std::set<NaturalCell>& occupied,
                                         std::uint64_t day, std::uint32_t chunk_size, const SiteSurvey& survey,
                                         const WorldConstraint* constraint) {
    SettlementEconomy& economy = ctx.economy;
    std::deque<BusinessId> queue = std::move(economy.site_queue);
    economy.site_queue.clear();
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const BusinessId id = queue[i];
        auto found = economy.businesses.find(id);
        if (found == economy.businesses.end() || found->second.parcel) continue;
        const pellmark::BusinessKindDef& kind = ctx.kinds[found->second.kind];
        const Owner buyer = found->second.owner;
        auto keep_rest_queued = [&] {
            economy.site_queue.insert(economy.site_queue.end(), queue.begin() + static_cast<std::ptrdiff_t>(i),
                                      queue.end());
        };
        std::optional<Position> hint;
        if (pellmark::has_requirements(kind.environment)) {
            NaturalCell site;
            if (found->second.natural_site) {
                site = *found->second.natural_site;
            } else {
                auto list = survey.find(found->second.kind);
                if (list == survey.end() || list->second.empty()) {
                    keep_rest_queued();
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
        if (!parcel) {
            keep_rest_queued();
            return platform::fail(parcel.error());
        }
        take_parcel(economy, id, *parcel, "queued business must still exist");
        occupy_parcel(ctx.institutions.land_access, ctx.settlement, economy, ctx.layout, buyer, *parcel);
    }
    return {};
}

platform::Status place_settlement_buildings(std::uint64_t day, const PlacementContext& ctx,
                                            const corvale::GeneratedWorld& world, const SiteSurvey& survey) {
    CityLayout& layout = ctx.layout;
    layout.style = city_style_from_culture(ctx.culture.values, ctx.culture.government.centralization);
    update_road_widths(layout);
    // The constraint lives for this call only; the world outlives it.
    const WorldConstraint constraint =
        make_world_constraint(std::shared_ptr<const corvale::GeneratedWorld>(std::shared_ptr<void>{}, &world));
    const std::uint32_t chunk_size = world.chunk_size;
    const std::set<std::uint32_t> displaced = compensate_displaced_parcels(ctx);
    if (auto moved = relocate_displaced_businesses(ctx, displaced, day, chunk_size, &constraint); !moved) return moved;
    std::set<NaturalCell> occupied;
    for (const auto& [id, b] : ctx.economy.businesses) {
        if (b.natural_site) occupied.insert(*b.natural_site);
    }
    return place_queued_businesses(ctx, occupied, day, chunk_size, survey, &constraint);
}

}  // namespace halvane::city_layout
