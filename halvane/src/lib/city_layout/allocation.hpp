#pragma once
// A parcel for a building: the district of its land use (created on first
// use), a padded and jittered size, an existing block that takes it or a new
// one, the cut, its court roads and its access; and who then owns the land
// and what the occupant pays for it.

#include <cstdint>
#include <optional>

#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "halvane/src/lib/economy/institutions.hpp"
#include "halvane/src/lib/economy/settlement_economy.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {

// The district kind of a land use under the style's zoning.
DistrictKind district_kind_for(pellmark::LandUse use, const CityStyle& style);

// The request grown by the style's padding and the jitter of the next parcel id.
ParcelRequest padded_request(const CityLayout& layout, const ParcelRequest& request);

// Fails for a request of frontage or depth 0 and with district growth's error.
platform::Result<ParcelId> allocate_parcel(CityLayout& layout, const ParcelRequest& request, std::uint64_t day,
                                           const std::optional<Position>& hint, const WorldConstraint* constraint);

// Price per square tile: 0.5 at the centre down to 0.01 at the urban radius.
double land_factor(const CityLayout& layout, const Parcel& parcel);

void occupy_parcel(LandAccess access, SettlementId settlement, SettlementEconomy& economy, const CityLayout& layout,
                   const Owner& buyer, ParcelId parcel);

// Pays up to `amount`, keeping the payer at 20 or more; the sum paid.
std::int64_t pay_keeping_twenty(Accounts& accounts, const Owner& payer, const std::optional<Owner>& payee,
                                std::int64_t amount);

}  // namespace halvane::city_layout
