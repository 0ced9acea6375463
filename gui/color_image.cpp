/*
 * Turns straight-alpha RGBA or opaque RGB bytes into premultiplied texels for textures. Both
 * converters size the image first, then fill it on the work pool; an iteration reads its own group
 * of bytes and writes its own texel, so they need no locking and the result doesn't depend on the
 * thread count.
 */
#include "gui/color_image.hpp"

#include <algorithm>
#include <array>

#include "platform/pool.hpp"

namespace gui {

Color32 premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return {r, g, b, 255};
    if (a == 0) return {0, 0, 0, 0};
    const float f = static_cast<float>(a) / 255.0f;
    auto channel = [f](std::uint8_t c) {
        // Adding 0.5 makes the truncating cast round to nearest: 200 at alpha 128 is 100.39 + 0.5
        // = 100.89, stored as 100.
        const float v = static_cast<float>(c) * f + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return {channel(r), channel(g), channel(b), a};
}

namespace {

std::size_t texel_count(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Bytes of group i (stride bytes each); bytes past the end read as 0.
template <std::size_t Stride>
std::array<std::uint8_t, Stride> group(std::span<const std::uint8_t> bytes, std::size_t i) {
    std::array<std::uint8_t, Stride> out{};
    const std::size_t start = i * Stride;
    for (std::size_t k = 0; k < Stride && start + k < bytes.size(); ++k) out[k] = bytes[start + k];
    return out;
}

}  // namespace

ColorImage from_rgba_unmultiplied(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    ColorImage image{width, height, {}};
    const std::size_t n = texel_count(width, height);
    image.pixels.resize(n);
    // Rounds up so a partial last group still counts: 7 bytes give (7 + 3) / 4 = 2 groups. The
    // minimum with n drops surplus bytes.
    const std::size_t groups = std::min(n, (rgba.size() + 3) / 4);
    platform::parallel_for(0, groups, [&](std::size_t i) {
        const auto p = group<4>(rgba, i);
        image.pixels[i] = premultiply(p[0], p[1], p[2], p[3]);
    });
    return image;
}

ColorImage from_rgb(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb) {
    ColorImage image{width, height, {}};
    const std::size_t n = texel_count(width, height);
    image.pixels.resize(n);
    // A partial last group still becomes an opaque texel here, while texels with no bytes at all
    // stay transparent.
    const std::size_t groups = std::min(n, (rgb.size() + 2) / 3);
    platform::parallel_for(0, groups, [&](std::size_t i) {
        const auto p = group<3>(rgb, i);
        image.pixels[i] = {p[0], p[1], p[2], 255};
    });
    return image;
}

}  // namespace gui
