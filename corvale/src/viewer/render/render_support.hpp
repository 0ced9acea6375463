#pragma once
// Small pieces the layer renderers share.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvale/src/viewer/render/layer_colors.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer::detail {

// new_rgba_image, except that a reused buffer keeps its old bytes unless
// `clear`: for renderers that write every pixel.
platform::Result<RgbaImage> acquire_rgba_image(std::uint32_t width, std::uint32_t height, RgbaImage recycled,
                                               bool clear);

// The value at i, or `fallback` past the end of the list.
template <class T>
T at_or(std::span<const T> list, std::size_t i, T fallback = T{}) {
    return i < list.size() ? list[i] : fallback;
}

// body(y) for every row, rows in parallel; each row is written by one task.
template <class Body>
void for_each_row(std::uint32_t height, Body&& body) {
    platform::parallel_for(0, height, [&](std::size_t y) { body(static_cast<std::uint32_t>(y)); });
}

// clamp that keeps a NaN (std::clamp's order of tests).
inline float clamp_keep_nan(float v, float lo, float hi) { return v < lo ? lo : (hi < v ? hi : v); }

// The span of the relief grey ramp above the land base, for every world.
inline constexpr float kReliefSpan = 2.0f;

// (clamp(e, b, b + 2) - b) / 2 * 255, not yet rounded.
inline float relief_level(float e, float base) {
    return (clamp_keep_nan(e, base, base + kReliefSpan) - base) / kReliefSpan * 255.0f;
}

// The elevation layer's grey: the level rounded half away from zero, then
// clamped to a byte (NaN gives 0).
inline std::uint8_t elevation_grey(float e, float base) {
    const auto g = platform::round_to<std::int32_t>(relief_level(e, base));
    return static_cast<std::uint8_t>(g < 0 ? 0 : (g > 255 ? 255 : g));
}

// The hydrology layer's grey: the rounded level times the hillshade.
inline std::uint8_t shaded_grey(float e, float e_left, float e_up, float base) {
    const float g = std::round(relief_level(e, base));
    const float s = clamp_keep_nan(1.0f + 3.0f * (e - (e_left + e_up) / 2.0f) / kReliefSpan, 0.5f, 1.5f);
    return channel_byte(g * s);
}

inline Rgba grey(std::uint8_t g) { return Rgba{g, g, g, 255}; }

}  // namespace corvale::viewer::detail
