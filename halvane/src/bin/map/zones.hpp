#pragma once
// The city land uses as the map and the legend show them: one opaque
// colour, a name and a letter per LandUse, in the order of its values.

#include <array>
#include <cstdint>

namespace halvane::viewer {

struct Zone {
    const char* name;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    char letter;
};

inline constexpr std::array<Zone, 6> kZones{{
    {"Residential", 75, 145, 224, 'H'},
    {"Commercial", 232, 164, 65, 'C'},
    {"Industrial", 196, 84, 88, 'I'},
    {"Civic", 151, 103, 211, 'V'},
    {"Agricultural", 89, 171, 101, 'A'},
    {"Extractive", 143, 111, 82, 'X'},
}};

// The zone of a land use value; values past the table read as Residential.
inline const Zone& zone_of(std::uint8_t land_use) { return kZones[land_use < kZones.size() ? land_use : 0]; }

}  // namespace halvane::viewer
