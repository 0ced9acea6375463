#pragma once
// How well text reads on its background: the contrast ratio of two colours
// from their relative luminance (sRGB, as the web's accessibility rules
// measure it), and a colour drawn with some opacity over another. 4.5:1 is
// the least body text wants.

#include <array>
#include <cstdint>

namespace gui {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr double kReadableContrast = 4.5;

// 0 for black to 1 for white.
double relative_luminance(Rgb c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
double contrast_ratio(Rgb a, Rgb b);
// `top` at opacity alpha (0..255, straight) over the opaque `bottom`.
Rgb over(Rgb top, std::uint8_t alpha, Rgb bottom);

}  // namespace gui
