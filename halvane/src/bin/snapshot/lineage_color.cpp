/*
 * Derives a civilisation's colour from its ancestry alone, so the same id and parents give the
 * same colour. The hue starts at the oldest ancestor, spread by the golden angle, and is turned
 * once for each generation on the way down. lineage_color then converts hue, saturation and value
 * to linear RGB and encodes it as sRGB bytes.
 */
#include "halvane/src/bin/snapshot/lineage_color.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvane::viewer {
namespace {

// fmod keeps the sign, so -25 becomes 335. A tiny negative value plus 360 can round to 360 itself,
// which the last check brings back to 0.
float wrap_degrees(float h) {
    float w = std::fmod(h, 360.0f);
    if (w < 0.0f) w += 360.0f;
    if (w >= 360.0f) w -= 360.0f;
    return w;
}

std::uint8_t srgb_byte(float linear) {
    const double x = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    const double s = x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
}

}  // namespace

float lineage_hue(CivilisationId civilisation, const std::map<CivilisationId, CivilisationId>& parents) {
    std::vector<CivilisationId> chain{civilisation};
    for (;;) {
        const auto it = parents.find(chain.back());
        // Stops at a root or at an ancestor already in the chain; without the second test a cycle
        // would loop forever.
        if (it == parents.end() || std::ranges::find(chain, it->second) != chain.end()) break;
        chain.push_back(it->second);
    }
    float hue = wrap_degrees(static_cast<float>(chain.back()) * 137.508f);
    // Starts at the root's child and ends at index 0, the civilisation itself. A chain of one runs
    // no step.
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
        const std::uint32_t e = chain[i];
        // The remainder is 0 to 21, so the turn is 18 to 39 degrees. Id 1 gives 29 % 22 = 7, so
        // 25, negative because 1 is odd: under root 0 its hue is 335.
        float offset = static_cast<float>((e * 29u) % 22u) + 18.0f;
        if (e % 2u == 1u) offset = -offset;
        hue = wrap_degrees(hue + offset);
    }
    return hue;
}

Rgba8 lineage_color(CivilisationId civilisation, const std::map<CivilisationId, CivilisationId>& parents) {
    const float h = lineage_hue(civilisation, parents) / 360.0f;
    constexpr float s = 0.62f;
    constexpr float v = 0.95f;
    const float scaled = 6.0f * (h - std::floor(h));
    const int sector = static_cast<int>(std::floor(scaled)) % 6;
    const float f = scaled - std::floor(scaled);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float r = v, g = t, b = p;
    switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
    return Rgba8{srgb_byte(r), srgb_byte(g), srgb_byte(b), 255};
}

}  // namespace halvane::viewer
