/*
 * Blends a culture's values into five plan weights and turns those weights into whole-number road
 * widths, clearances and setbacks. The lengths are pure functions of the style; the block setback
 * builds on the road clearance, while the others read the weights directly.
 */
#include "halvane/src/lib/city_layout/style.hpp"

#include <algorithm>
#include <cmath>

#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// NaN passes through, as the weights promise.
float clamp01(float v) { return clamp_keep_nan(v, 0.0f, 1.0f); }

}  // namespace

CityStyle city_style_from_culture(const pellmark::CulturalValues& c, float centralization) {
    CityStyle s;
    // The factors of each blended weight add up to 1, so inputs within [0, 1] stay there and the
    // clamp catches the rest.
    s.regularity = clamp01(0.3f * c.hierarchy + 0.15f * c.militarism + 0.1f * c.tradition + 0.45f * centralization);
    s.zoning = clamp01(0.25f * c.hierarchy + 0.15f * c.collectivism + 0.15f * c.militarism + 0.45f * centralization);
    s.density = clamp01(0.25f * c.openness + 0.2f * c.expansionism + 0.25f * (1.0f - c.nature_affinity) +
                        0.15f * c.private_property + 0.15f * centralization);
    s.monumentality = clamp01(c.monumentalism);
    s.road_hierarchy = clamp01(0.4f * c.hierarchy + 0.35f * centralization + 0.25f * c.monumentalism);
    return s;
}

std::uint16_t round_u16(float v) { return platform::round_to<std::uint16_t>(v); }

std::uint16_t road_width(const CityStyle& s) {
    return static_cast<std::uint16_t>(round_u16(s.regularity + 2.0f * s.monumentality) + 2);
}

std::uint16_t road_clearance(const CityStyle& s) {
    const float w0 = s.regularity;
    const float w3 = s.monumentality;
    const float w4 = s.road_hierarchy;
    const std::uint16_t base = round_u16(w0 + 2.0f * w3);
    // The extra is at least 1: a zero style gives 0 + 1 + 2 = 3, while regularity, monumentality
    // and road_hierarchy at 1 give 3 + 6 + 2 = 11.
    const std::uint16_t extra = std::max<std::uint16_t>(1, round_u16((2.0f * w0 + 1.0f + 3.0f * w3) * w4));
    return static_cast<std::uint16_t>(base + extra + 2);
}

std::uint16_t block_setback(const CityStyle& s) {
    const std::uint16_t w = road_clearance(s);
    const float straight = clamp01(s.regularity);
    // Half the clearance, rounded up: 3 gives 2, so a zero style is set back 6 + 2 = 8.
    const std::uint16_t half_up = static_cast<std::uint16_t>((w >> 1) + (w & 1));
    return static_cast<std::uint16_t>(round_u16((1.0f - straight) * 6.0f) + half_up);
}

std::uint16_t court_width(const CityStyle& s) {
    // Saturates rather than wrapping so a court road is never 0 wide.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(round_u16(2.0f * s.monumentality + s.regularity) + 1u, 65535u));
}

}  // namespace halvane::city_layout
