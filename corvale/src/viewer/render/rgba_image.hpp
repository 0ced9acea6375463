#pragma once
// The tool's RGBA image: 8 bits per channel, row-major, top row first, no
// row padding, straight alpha. World-size images reach a gigabyte, so the
// size is checked in 64 bits before anything is allocated and a buffer that
// cannot be had comes back as an error, not as a crash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale::viewer {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width * height * 4 bytes: red, green, blue, alpha per pixel.
    platform::Raster<std::uint8_t> pixels;

    std::size_t pixel_count() const { return static_cast<std::size_t>(width) * height; }
};

// A colour as it is stored: red, green, blue, alpha.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline Rgba opaque(std::array<std::uint8_t, 3> rgb) { return Rgba{rgb[0], rgb[1], rgb[2], 255}; }

// Bytes of a width x height image, or nothing when the count does not fit
// in 64 bits (nor in this machine's size type).
std::optional<std::size_t> rgba_byte_count(std::uint64_t width, std::uint64_t height);

// A transparent black image (every byte 0). Fails with "image of {}x{}
// pixels has no pixels" for a zero side and "image of {}x{} pixels is too
// large" when the buffer cannot be allocated.
//
// `recycled` lends its buffer: when it is large enough it is reused (and
// cleared in parallel) instead of allocating afresh, which spares the page
// faults of a gigabyte-sized image on every export.
platform::Result<RgbaImage> new_rgba_image(std::uint32_t width, std::uint32_t height, RgbaImage recycled = {});

// Pixel access by cell index; callers keep i below pixel_count().
inline void store_pixel(RgbaImage& image, std::size_t i, Rgba c) {
    const std::uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
    std::memcpy(image.pixels.data() + 4 * i, bytes, 4);
}
inline Rgba load_pixel(const RgbaImage& image, std::size_t i) {
    const std::uint8_t* p = image.pixels.data() + 4 * i;
    return Rgba{p[0], p[1], p[2], p[3]};
}

}  // namespace corvale::viewer
