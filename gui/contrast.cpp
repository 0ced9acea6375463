/*
 * Channels are turned into linear light, weighted into a luminance and compared as a ratio that is
 * the same whichever colour comes first; blending works on the encoded channel values.
 */
#include "gui/contrast.hpp"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

double linear(std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relative_luminance(Rgb c) { return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]); }

double contrast_ratio(Rgb a, Rgb b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb over(Rgb top, std::uint8_t alpha, Rgb bottom) {
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Adding 127 rounds to nearest: 0 at alpha 128 over 100 gives 12827 / 255 = 50, not 49.
        const int v = (top[i] * alpha + bottom[i] * (255 - alpha) + 127) / 255;
        out[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
    return out;
}

}  // namespace gui
