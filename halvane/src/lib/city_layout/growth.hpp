#pragma once
// Where a district's next block goes: the mirror of its last block, a slot
// along a nearby road, a new road from a frontier tip, the extension of its
// street, the founding road, a new road from the nearest nodes, and for
// farmland and extraction a road out to a site around the district.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "halvane/src/lib/city_layout/block_fit.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "platform/error.hpp"

namespace halvane::city_layout {

struct BlockShape {
    std::uint16_t frontage = 0;
    std::uint16_t depth = 0;
    friend bool operator==(const BlockShape&, const BlockShape&) = default;
};

struct GrowthRequest {
    BlockId block;
    DistrictId district;
    std::span<const BlockShape> shapes;  // most preferred first
    ParcelRequest request;
    std::uint64_t day = 0;
    std::optional<Position> hint;
    const WorldConstraint* constraint = nullptr;
    // The blocks by id for the search; grow_district keeps its own when none is given.
    BlockLookup* blocks = nullptr;
};

// Fails with "connected city layout could not find space for a new {kind}
// block in district {id} on day {day}".
platform::Result<BlockPlacement> grow_district(CityLayout& layout, const GrowthRequest& request);

// Headings whose step ends nearest the centre (in half-step bands) first.
std::vector<double> order_headings_towards(std::pair<double, double> centre, WorldTile from, std::uint16_t step,
                                           std::span<const double> headings);

std::vector<double> founding_headings(float w0, double bearing, bool grid, BlockId block);

// The heading set around a base angle for the layout's style.
std::vector<double> heading_set(const CityLayout& layout, double base);

const BlockPlacement& record_growth(CityLayout& layout, DistrictId district, const BlockPlacement& placement);

}  // namespace halvane::city_layout
