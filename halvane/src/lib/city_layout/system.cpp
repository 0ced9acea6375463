/*
 * Runs the daily placement of a settlement's buildings. It stores the new style and the road
 * widths that follow from it, pays for cleared parcels, moves the businesses that stood on them,
 * and last works through the site queue. The steps share the layout and the economy through the
 * placement context, and their order matters: compensation yields the parcel ids that relocation
 * needs, and relocation may add to the queue that the last step empties and refills. A failed
 * placement is returned as a value and given a wait, while a missing business ends in a fatal
 * stop.
 */
#include "halvane/src/lib/city_layout/system.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "halvane/src/lib/city_layout/road_widths.hpp"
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
    // The old parcel must have been given up first, as charge_rebuild does; otherwise its id would
    // be overwritten unnoticed.
    if (b.parcel) platform::fatal("a building cannot move parcels implicitly");
    b.parcel = parcel.value;
}

// Loses the site and owes 40 % of the kind's building again.
void charge_rebuild(const PlacementContext& ctx, BusinessId id) {
    SettlementEconomy& economy = ctx.economy;
    const Business& b = economy.businesses.at(id);
    const pellmark::BusinessKindDef& kind = ctx.kinds[b.kind];
    const Owner owner = b.owner;
    // Money is owed under free-wage labour alone, where a cost of 100 gives 40. Labour and
    // materials are owed under every regime.
    const std::int64_t money = ctx.institutions.labor == LaborRegime::FreeWage
                                   ? platform::round_to<std::int64_t>(0.4f * static_cast<float>(kind.construction_cost_money))
                                   : 0;
    const float labour = 0.4f * kind.construction_labor;
    std::vector<std::pair<std::uint64_t, float>> materials;
    for (const auto& [good, quantity] : kind.construction_cost_goods) {
        // Materials are stored by the good's position in the goods set; a good the set does not
        // hold is left out of the debt.
        if (auto index = ctx.goods.position(good)) materials.emplace_back(*index, 0.4f * quantity);
    }
    // Paid to no one: it leaves the economy like any building cost.
    economy.money_flows.construction_costs += pay_keeping_twenty(economy.accounts, owner, std::nullopt, money);
    Business& again = business_or_stop(economy, id, "business was just read");
    again.parcel.reset();
    // A building still under construction keeps the state it has, so its open debt is neither
    // replaced nor added to. Otherwise a new construction starts with the 40 % shares.
    if (!again.construction) again.construction = ConstructionState{std::move(materials), 0.0f, labour};
}

// The style as stored: a weight that compares equal with another bit
// pattern (0 and -0) is still a change of the plan.
bool same_bits(const CityStyle& a, const CityStyle& b) {
    auto bits = [](const CityStyle& s) {
        return std::array{std::bit_cast<std::uint32_t>(s.regularity), std::bit_cast<std::uint32_t>(s.zoning),
                          std::bit_cast<std::uint32_t>(s.density), std::bit_cast<std::uint32_t>(s.monumentality),
                          std::bit_cast<std::uint32_t>(s.road_hierarchy)};
    };
    return bits(a) == bits(b);
}

}  // namespace

// With a chunk size of 16, cell (3, 2) gives world tile (3 * 16 + 8, 2 * 16 + 8) = (56, 40).
Position natural_site_centre(NaturalCell cell, std::uint32_t chunk_size) {
    return Position{LocalInChunk{ChunkCoord{cell.first, cell.second}, chunk_size, chunk_size / 2, chunk_size / 2}};
}

std::set<std::uint32_t> compensate_displaced_parcels(const PlacementContext& ctx) {
    SettlementEconomy& economy = ctx.economy;
    const Owner government = government_owner(ctx.settlement);
    // The list is taken out and left empty, so a second call pays nobody twice. The revision moves
    // only when the list held something.
    std::vector<DisplacedParcel> displaced = std::move(ctx.layout.displaced_parcels);
    ctx.layout.displaced_parcels.clear();
    if (!displaced.empty()) ++ctx.layout.revision.value;
    std::set<std::uint32_t> ids;
    for (const DisplacedParcel& d : displaced) {
        auto owner = economy.parcel_owners.find(d.parcel.value);
        if (owner != economy.parcel_owners.end()) {
            // Copied before the erase, which makes the iterator invalid.
            const Owner was = owner->second;
            economy.parcel_owners.erase(owner);
            const auto compensation = platform::round_to<std::int64_t>(d.area * 0.01);
            // An area of 300 pays 3, and one of 49 rounds to 0 and pays nothing. The government
            // does not pay itself for land it already owned.
            if (compensation > 0 && was != government) {
                economy.land_sales += pay_keeping_twenty(economy.accounts, government, was, compensation);
            }
        }
        // This runs for parcels without a recorded owner too, so their cleared footprints also
        // pass to the government and their ids still reach the relocation step.
        economy.footprint_owners.insert_or_assign(d.footprint, government);
        ids.insert(d.parcel.value);
    }
    return ids;
}

void relocate_displaced_businesses(const PlacementContext& ctx, PlacementErrors& errors, std::uint64_t day,
                                   const std::set<std::uint32_t>& displaced, std::uint32_t chunk_size,
                                   const WorldConstraint* constraint) {
    if (displaced.empty()) return;  // most days: no scan of every business
    SettlementEconomy& economy = ctx.economy;
    std::vector<BusinessId> moving;
    for (const auto& [id, b] : economy.businesses) {
        // The ids are gathered before anything is changed, because the loop below edits these
        // businesses and looks each one up again.
        if (b.parcel && displaced.contains(*b.parcel)) moving.push_back(id);
    }
    for (const BusinessId id : moving) {
        if (!economy.businesses.contains(id)) continue;
        // The charge comes before the search for a new parcel and clears the old one, which
        // take_parcel requires. A business that finds no space has therefore already paid, and is
        // not charged again when the queue places it later.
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
            // The wait set here ends at least 30 days from now, so the queue pass of the same day
            // merely puts the business back and does not record a second failure.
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
    // The loop stops once the limit is reached, so a huge failure count can neither overflow the
    // wait nor run long. Six failures double 30 up to 960, which the final minimum cuts to 720; 0
    // gives 30, like 1.
    for (std::uint32_t i = 1; i < failures && wait < kLongestSiteWaitDays; ++i) wait *= 2;
    return std::min(wait, kLongestSiteWaitDays);
}

bool note_failed_placement(SettlementEconomy& economy, BusinessId id, std::uint64_t day) {
    // The first failure creates the entry with a count of 0. The count stops at its maximum
    // instead of wrapping, so an old failure can never look like a first one again.
    SiteWait& wait = economy.site_waits[id];
    if (wait.failures < std::numeric_limits<std::uint32_t>::max()) ++wait.failures;
    wait.next_try_day = day + site_wait_days(wait.failures);
    return wait.failures == 1;
}

void place_queued_businesses(const PlacementContext& ctx, PlacementErrors& errors, std::set<NaturalCell>& occupied,
                             std::uint64_t day, std::uint32_t chunk_size, const SiteSurvey& survey,
                             const WorldConstraint* constraint) {
    SettlementEconomy& economy = ctx.economy;
    // The queue is moved out and emptied, so ids pushed back during the loop land in the new queue
    // and are not visited twice in this pass.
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
                // A site chosen on an earlier try is kept, even if the survey has changed or no
                // longer lists it.
                site = *business.natural_site;
            } else {
                auto list = survey.find(business.kind);
                if (list == survey.end() || list->second.empty()) {
                    return platform::fail(
                        fmt::format("no valid unoccupied natural site remains for business `{}`", kind.id));
                }
                auto free = std::find_if(list->second.begin(), list->second.end(),
                                         [&](const NaturalCell& c) { return !occupied.contains(c); });
                // When each surveyed cell is taken, the first one is shared rather than failing
                // the business.
                site = free == list->second.end() ? list->second.front() : *free;
            }
            occupied.insert(site);
            // The site is recorded before the parcel is sought. If no parcel is found, the
            // business keeps its site for the next try and the cell counts as occupied for those
            // behind it.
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
            // The business is gone or already housed, so it leaves the queue and its old wait goes
            // with it.
            economy.site_waits.erase(id);
            continue;
        }
        if (auto wait = economy.site_waits.find(id); wait != economy.site_waits.end() && day < wait->second.next_try_day) {
            // Businesses still waiting go back in their old order, ahead of those that fail today,
            // which are added after the loop.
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
    index_roads(layout.road_network);  // again after a copy of the plan
    const CityStyle style = city_style_from_culture(ctx.culture.values, ctx.culture.government.centralization);
    // The comparison must come before the new style is stored, and the revision must move before
    // the widths are updated, since kept widths stand while the revision does.
    if (!same_bits(style, layout.style)) ++layout.revision.value;
    layout.style = style;
    update_road_widths(layout);
    const std::uint32_t chunk_size = constraint.world->chunk_size;
    const std::set<std::uint32_t> displaced = compensate_displaced_parcels(ctx);
    PlacementErrors errors;
    // Displaced businesses choose before the queued ones, and those that find no space are in the
    // queue by the time it is read below.
    relocate_displaced_businesses(ctx, errors, day, displaced, chunk_size, &constraint);
    // The occupied cells are read only to pick a survey cell for a queued
    // business that has none yet: without one in the queue, no scan of every
    // business.
    const SettlementEconomy& economy = ctx.economy;
    const bool picks_a_site = std::any_of(economy.site_queue.begin(), economy.site_queue.end(), [&](BusinessId id) {
        // Ids without a business and kinds beyond the definitions are passed over here, so this
        // check never indexes outside the kinds.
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
    place_queued_businesses(ctx, errors, occupied, day, chunk_size, survey, &constraint);
    return errors;
}

// Wraps the world in a shared_ptr that shares no ownership, because it aliases an empty pointer;
// destroying the constraint therefore does not delete the caller's world.
PlacementErrors place_settlement_buildings(std::uint64_t day, const PlacementContext& ctx,
                                           const corvale::GeneratedWorld& world, const SiteSurvey& survey) {
    // The constraint lives for this call only; the world outlives it.
    const WorldConstraint constraint =
        make_world_constraint(std::shared_ptr<const corvale::GeneratedWorld>(std::shared_ptr<void>{}, &world));
    return place_settlement_buildings(day, ctx, constraint, survey);
}

}  // namespace halvane::city_layout
