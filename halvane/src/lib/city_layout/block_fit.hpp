#pragma once
// Whether a block of a given size could stand on one side of a frontage
// segment: the request must fit it, and no block, indexed road or small
// enclosed loop may be in the way. Changes nothing.

#include <cstdint>

#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"

namespace halvane::city_layout {

bool block_fits(const CityLayout& layout, BlockId id, DistrictId district, RoadId road, WorldTile start,
                WorldTile end, std::int8_t side, std::uint16_t frontage, std::uint16_t depth,
                const ParcelRequest& request, std::uint64_t day, const WorldConstraint* constraint);

// The same, telling apart a block whose first parcel has room but stands on
// refused ground. A new block's first parcel takes the frontage's first
// slot at any depth that holds it, so another depth on the same frontage is
// refused too.
enum class BlockFit : std::uint8_t { Fits, Refused, Blocked };
BlockFit block_fit(const CityLayout& layout, BlockId id, DistrictId district, RoadId road, WorldTile start,
                   WorldTile end, std::int8_t side, std::uint16_t frontage, std::uint16_t depth,
                   const ParcelRequest& request, std::uint64_t day, const WorldConstraint* constraint);

}  // namespace halvane::city_layout
