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
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {

// Business kind position -> candidate cells in settlement chunk coordinates.
using SiteSurvey = std::map<std::uint64_t, std::vector<std::pair<std::int32_t, std::int32_t>>>;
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

// Fails with the first business that cannot be placed; it and the businesses
// behind it stay queued, in order, and everything done before stays.
platform::Status place_settlement_buildings(std::uint64_t day, const PlacementContext& context,
                                            const WorldConstraint& constraint, const SiteSurvey& survey);
// The same on a constraint built for this call alone.
platform::Status place_settlement_buildings(std::uint64_t day, const PlacementContext& context,
                                            const corvale::GeneratedWorld& world, const SiteSurvey& survey);

// Parcels served through each plain road, accumulated towards the founding
// road; widths from 2 to 11 tiles follow the load.
void update_road_widths(CityLayout& layout);

// Pays the owners of cleared parcels and hands the cleared land to the
// government; the cleared parcel ids.
std::set<std::uint32_t> compensate_displaced_parcels(const PlacementContext& context);

platform::Status relocate_displaced_businesses(const PlacementContext& context, const std::set<std::uint32_t>& displaced,
                                               std::uint64_t day, std::uint32_t chunk_size,
                                               const WorldConstraint* constraint);

platform::Status place_queued_businesses(const PlacementContext& context, std::set<NaturalCell>& occupied,
                                         std::uint64_t day, std::uint32_t chunk_size, const SiteSurvey& survey,
                                         const WorldConstraint* constraint);

// The centre tile of a natural site's chunk.
Position natural_site_centre(NaturalCell cell, std::uint32_t chunk_size);

}  // namespace halvane::city_layout
