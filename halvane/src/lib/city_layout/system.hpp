#pragma once
// The city-layout step of a settlement's day: restyle the town, set street
// widths by the parcels they serve, compensate and rehouse the businesses
// whose parcels were cleared, and place every queued business on a parcel
// and, where its kind needs one, a natural site.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/city_layout/allocation.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/utils/id_map.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {

// Business kind position -> candidate cells in settlement chunk coordinates.
using SiteSurvey = IdMap<std::uint64_t, std::vector<std::pair<std::int32_t, std::int32_t>>>;
using NaturalCell = std::pair<std::int32_t, std::int32_t>;

struct PlacementContext {
    const pellmark::Culture& culture;
    const Institutions& institutions;
    const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds;
    const pellmark::DefinitionSet<pellmark::GoodDef>& goods;
    SettlementEconomy& economy;
    SettlementId settlement;
    CityLayout& layout;
};

// A business that could not be placed: why, and whether this was its first
// failure since it began to wait for a site.
struct PlacementFailure {
    BusinessId business;
    bool first = false;
    platform::Error error;
};
// The failed placements of the call, one per business that could not be
// placed, in the order they were tried. A business that fails goes to the
// back of the site queue and is not tried again before its wait is over
// (`site_wait_days`); the businesses behind it are placed regardless.
using PlacementErrors = std::vector<PlacementFailure>;
PlacementErrors place_settlement_buildings(std::uint64_t day, const PlacementContext& context,
                                           const WorldConstraint& constraint, const SiteSurvey& survey);
// The same on a constraint built for this call alone.
PlacementErrors place_settlement_buildings(std::uint64_t day, const PlacementContext& context,
                                           const corvale::GeneratedWorld& world, const SiteSurvey& survey);

inline constexpr std::uint64_t kFirstSiteWaitDays = 30;
inline constexpr std::uint64_t kLongestSiteWaitDays = 720;
// Days before a business is tried again after its `failures`-th failed
// placement (1 or more): 30, doubling with each failure, at most 720.
std::uint64_t site_wait_days(std::uint32_t failures);
// Counts a failed placement of a queued business and sets its next try;
// true on its first failure.
bool note_failed_placement(SettlementEconomy& economy, BusinessId id, std::uint64_t day);

// Pays the owners of cleared parcels and hands the cleared land to the
// government; the cleared parcel ids.
std::set<std::uint32_t> compensate_displaced_parcels(const PlacementContext& context);

// Failures join `errors`; a business that cannot be moved waits in the
// site queue.
void relocate_displaced_businesses(const PlacementContext& context, PlacementErrors& errors, std::uint64_t day,
                                   const std::set<std::uint32_t>& displaced, std::uint32_t chunk_size,
                                   const WorldConstraint* constraint);

// Failures join `errors`; the natural sites taken join `occupied`.
void place_queued_businesses(const PlacementContext& context, PlacementErrors& errors,
                             std::set<NaturalCell>& occupied, std::uint64_t day, std::uint32_t chunk_size,
                             const SiteSurvey& survey, const WorldConstraint* constraint);

// The centre tile of a natural site's chunk.
Position natural_site_centre(NaturalCell cell, std::uint32_t chunk_size);

}  // namespace halvane::city_layout
