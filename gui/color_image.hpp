#pragma once
// Images on their way to the GPU: pixels in premultiplied alpha, the form
// the textures hold and the painter blends.

#include <cstdint>
#include <span>
#include <vector>

namespace gui {

// One texel, colours already multiplied by alpha.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

// width x height texels, row-major, top row first.
struct ColorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Color32> pixels;
};

// Straight alpha to premultiplied: alpha 255 keeps the colour, alpha 0 is
// transparent black, otherwise each channel is c * (a / 255) + 0.5 in single
// precision, truncated (no gamma).
Color32 premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Converts straight-alpha RGBA bytes (4 a texel, row-major, top row first)
// on the work pool. The image always holds width x height texels: a short
// buffer leaves the missing texels transparent (a trailing partial group
// reads its missing bytes as 0), extra bytes are ignored.
ColorImage from_rgba_unmultiplied(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// Opaque RGB bytes (3 a texel), with the same size rule.
ColorImage from_rgb(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb);

// Straight-alpha RGBA bytes of a framebuffer read-back or an export.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;  // width * height * 4
};

}  // namespace gui
