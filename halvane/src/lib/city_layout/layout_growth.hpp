#pragma once
// Room for a parcel that no block of its district can take: outlying
// districts move around the town (clearing their blocks the town has grown
// over), a hinted district moves to the hint, one new block of a jittered
// shape is laid where district growth finds space, and queued road loops
// are filled.

#include <cstdint>
#include <optional>
#include <vector>

#include "halvane/src/lib/city_layout/growth.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {

// Lb = round(24 w0 + 12 w2) + 48 and Db = round(4 w2 + 10 w3) + 18.
std::uint16_t nominal_block_length(const CityStyle& s);
std::uint16_t nominal_block_depth(const CityStyle& s);

// One to eight shapes for the block id, most preferred first.
std::vector<BlockShape> block_shapes(const CityStyle& style, BlockId block, const ParcelRequest& request);

// The new block, now the district's active block; or district growth's error.
platform::Result<BlockId> grow_layout_for_parcel(CityLayout& layout, DistrictId district, const ParcelRequest& request,
                                                 std::uint64_t day, const std::optional<Position>& hint,
                                                 const WorldConstraint* constraint);

// Fills every queued large loop with blocks along its roads and parcels in
// them, then empties the queue.
void infill_pending_regions(CityLayout& layout, const WorldConstraint* constraint);

// Demolishes the blocks (list order), records their footprints and displaced
// parcels, then prunes at most 32 dead-end roads no block uses.
void clear_engulfed_blocks(CityLayout& layout, const std::vector<BlockId>& blocks, std::uint64_t day);

}  // namespace halvane::city_layout
