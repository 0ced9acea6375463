/*
 * Works out the byte size of an RGBA image in 64 bits, then obtains a buffer of that size, reusing
 * the caller's old one when its capacity suffices. A size that does not fit and an allocation that
 * fails both come back as the same error result. new_rgba_image is this path with clearing
 * switched on.
 */
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "corvale/src/viewer/render/render_support.hpp"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "platform/pool.hpp"

namespace corvale::viewer {

namespace {

constexpr std::size_t kClearGrain = std::size_t{8} << 20;

}  // namespace

std::optional<std::size_t> rgba_byte_count(std::uint64_t width, std::uint64_t height) {
    // Dividing first keeps the product below from wrapping, and the test for 0 keeps the division
    // valid. A zero side counts as 0 bytes here; acquire_rgba_image turns it down before asking.
    if (width != 0 && height > std::numeric_limits<std::uint64_t>::max() / width) return std::nullopt;
    const std::uint64_t pixels = width * height;
    if (pixels > std::numeric_limits<std::uint64_t>::max() / 4) return std::nullopt;
    const std::uint64_t bytes = pixels * 4;
    if (bytes > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

platform::Result<RgbaImage> detail::acquire_rgba_image(std::uint32_t width, std::uint32_t height, RgbaImage recycled,
                                                       bool clear) {
    if (width == 0 || height == 0) {
        return platform::fail(fmt::format("image of {}x{} pixels has no pixels", width, height));
    }
    const auto bytes = rgba_byte_count(width, height);
    const auto too_large = [&] {
        return platform::fail(fmt::format("image of {}x{} pixels is too large", width, height));
    };
    if (!bytes) return too_large();
    RgbaImage image;
    image.width = width;
    image.height = height;
    if (recycled.pixels.capacity() >= *bytes) {
        image.pixels = std::move(recycled.pixels);
        // The capacity already suffices, so this sets the length without a new allocation.
        image.pixels.resize(*bytes);
        if (!clear) return image;
        std::uint8_t* p = image.pixels.data();
        platform::parallel_chunks(0, *bytes, kClearGrain,
                                  [p](std::size_t lo, std::size_t hi) { std::memset(p + lo, 0, hi - lo); });
        return image;
    }
    recycled = RgbaImage{};  // release the smaller buffer before asking for the new one
    try {
        // Nothing is cleared on this path, so an all-zero image relies on make_raster giving
        // zeroed bytes.
        image.pixels = platform::make_raster<std::uint8_t>(*bytes);
    } catch (const std::bad_alloc&) {
        return too_large();
    } catch (const std::length_error&) {
        return too_large();
    }
    return image;
}

platform::Result<RgbaImage> new_rgba_image(std::uint32_t width, std::uint32_t height, RgbaImage recycled) {
    return detail::acquire_rgba_image(width, height, std::move(recycled), true);
}

}  // namespace corvale::viewer
