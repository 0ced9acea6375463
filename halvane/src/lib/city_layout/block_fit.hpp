#pragma once
// Whether a block of a given size could stand on one side of a frontage
// segment: the request must fit it, and no block, indexed road or small
// enclosed loop may be in the way. Changes nothing.

#include <cstdint>
#include <map>
#include <vector>

#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"

namespace halvane::city_layout {

// The stored blocks by id, for the many tests of one growth search, which
// changes no block while it runs: a slot per id, filled when first asked,
// instead of a walk of the ordered map for every block near every trial.
struct BlockLookup {
    struct Entry {
        const Block* block = nullptr;
        TileBounds bounds;  // of its polygon
    };
    explicit BlockLookup(const std::map<BlockId, Block>& blocks) : blocks(&blocks) {}
    // Stops with "no entry found for key" for an id without a block.
    Entry at(BlockId id);
    const std::map<BlockId, Block>* blocks;
    std::vector<Entry> entries;
};

// The block's entry, from the lookup when there is one.
BlockLookup::Entry find_block(const CityLayout& layout, BlockLookup* lookup, BlockId id);

bool block_fits(const CityLayout& layout, BlockId id, DistrictId district, RoadId road, WorldTile start,
                WorldTile end, std::int8_t side, std::uint16_t frontage, std::uint16_t depth,
                const ParcelRequest& request, std::uint64_t day, const WorldConstraint* constraint,
                BlockLookup* lookup = nullptr);

// The same, telling apart a block whose first parcel has room but stands on
// refused ground. A new block's first parcel takes the frontage's first
// slot at any depth that holds it, so another depth on the same frontage is
// refused too.
enum class BlockFit : std::uint8_t { Fits, Refused, Blocked };
BlockFit block_fit(const CityLayout& layout, BlockId id, DistrictId district, RoadId road, WorldTile start,
                   WorldTile end, std::int8_t side, std::uint16_t frontage, std::uint16_t depth,
                   const ParcelRequest& request, std::uint64_t day, const WorldConstraint* constraint,
                BlockLookup* lookup = nullptr);

}  // namespace halvane::city_layout
