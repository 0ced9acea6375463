#pragma once
// A civilisation's map colour from its chain of parent civilisations: a
// break-away is drawn 18 to 39 degrees of hue from its parent.

#include <cstdint>
#include <map>

#include "halvane/src/lib/utils/ids.hpp"

namespace halvane::viewer {

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// The hue in degrees, [0, 360).
float lineage_hue(CivilisationId civilisation, const std::map<CivilisationId, CivilisationId>& parents);

// Opaque sRGB colour of the hue at saturation 0.62 and value 0.95.
Rgba8 lineage_color(CivilisationId civilisation, const std::map<CivilisationId, CivilisationId>& parents);

}  // namespace halvane::viewer
