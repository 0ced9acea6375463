#pragma once
// A new town's plan: its centre, its style and the one road it is founded on.

#include <cstdint>

#include "halvane/src/lib/city_layout/layout.hpp"

namespace halvane::city_layout {

// The founding road: west to east through the centre tile.
struct FoundingRoadRequest {
    Position start;
    Position end;
    std::uint16_t width = 1;
    std::uint64_t day = 0;
    friend bool operator==(const FoundingRoadRequest&, const FoundingRoadRequest&) = default;
};

// Nodes 0 and 1, road 0, listed in road_cells; everything else empty.
CityLayout found_city_layout(const Position& centre, const CityStyle& style, const FoundingRoadRequest& road);

}  // namespace halvane::city_layout
