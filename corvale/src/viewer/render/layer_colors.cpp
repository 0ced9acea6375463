/*
 * Turns numbers into opaque colours by linear blending, between given stops or fixed end colours,
 * or by scattering an id over the channels.
 */
#include "corvale/src/viewer/render/layer_colors.hpp"

#include <cmath>

#include "platform/numeric.hpp"

namespace corvale::viewer {

Rgba ramp_color(std::span<const Rgb> stops, float v) {
    // Needs at least two stops, so that there is a segment to blend in.
    const std::size_t segments = stops.size() - 1;
    const float n = static_cast<float>(segments);
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    const float scaled = n * clamped;
    std::size_t k = platform::saturating_cast<std::size_t>(std::trunc(scaled));
    // v = 1 lands on the last stop, which has no successor, so it becomes the end of the last
    // segment with t = 1. With three stops, v = 0.75 gives k = 1 and t = 0.5.
    if (k > segments - 1) k = segments - 1;
    const float t = scaled - static_cast<float>(k);
    const Rgb& a = stops[k];
    const Rgb& b = stops[k + 1];
    auto channel = [t](std::uint8_t lo, std::uint8_t hi) {
        const float l = static_cast<float>(lo);
        return channel_byte(l + t * (static_cast<float>(hi) - l));
    };
    return Rgba{channel(a[0], b[0]), channel(a[1], b[1]), channel(a[2], b[2]), 255};
}

Rgba travel_cost_color(float u) {
    const float c = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    return Rgba{channel_byte(12.0f + 243.0f * c), channel_byte(14.0f + 191.0f * c), channel_byte(26.0f + 64.0f * c),
                255};
}

Rgba plate_color(std::uint32_t plate) {
    // The odd multipliers give 256 consecutive ids distinct colours; plate 2 gives (14, 98, 142).
    return Rgba{static_cast<std::uint8_t>((135u * plate) & 255u), static_cast<std::uint8_t>((177u * plate) & 255u),
                static_cast<std::uint8_t>((71u * plate) & 255u), 255};
}

}  // namespace corvale::viewer
