/*
 * Pins down the conversion to premultiplied texels, first for single colours and then for whole
 * images. The image tests cover texel order, buffers that are too short or too long, and equal
 * results on different numbers of threads. Expected values are mostly written out by hand, so they
 * don't lean on the code under test.
 */
#include "gui/color_image.hpp"

#include <gtest/gtest.h>

#include "platform/pool.hpp"

namespace {

using gui::Color32;

TEST(Premultiply, FollowsTheAlphaRule) {
    struct Case {
        std::uint8_t r, g, b, a;
        Color32 want;
    };
    // The last row lands on both sides of the rounding: 127 + 0.5 truncates to 127, 63.75 + 0.5 =
    // 64.25 to 64, and 1.494 + 0.5 = 1.994 to 1.
    const Case cases[] = {
        {200, 100, 1, 128, {100, 50, 1, 128}},  // 100.89, 50.70, 1.002 truncated after + 0.5
        {10, 20, 30, 255, {10, 20, 30, 255}},   // opaque: unchanged
        {255, 255, 255, 0, {0, 0, 0, 0}},       // transparent: black whatever the colour
        {255, 255, 255, 1, {1, 1, 1, 1}},       // 255 / 255 + 0.5
        {1, 0, 255, 254, {1, 0, 254, 254}},     // 0.996 + 0.5 and 254.5
        {255, 128, 3, 127, {127, 64, 1, 127}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::premultiply(c.r, c.g, c.b, c.a), c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
    }
}

TEST(Premultiply, ImageKeepsTexelOrderAndSize) {
    // 2 x 2, top row first.
    const std::vector<std::uint8_t> rgba = {
        255, 0, 0, 255,    0, 255, 0, 0,  //
        200, 100, 1, 128,  9, 9, 9, 255,
    };
    const gui::ColorImage im = gui::from_rgba_unmultiplied(2, 2, rgba);
    ASSERT_EQ(im.width, 2u);
    ASSERT_EQ(im.height, 2u);
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(im.pixels.size(), 4u);
    EXPECT_EQ(im.pixels[0], (Color32{255, 0, 0, 255}));
    EXPECT_EQ(im.pixels[1], (Color32{0, 0, 0, 0}));
    EXPECT_EQ(im.pixels[2], (Color32{100, 50, 1, 128}));
    EXPECT_EQ(im.pixels[3], (Color32{9, 9, 9, 255}));
}

TEST(Premultiply, BufferOfTheWrongLengthNeverReadsPastItsEnd) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::vector<std::uint8_t> bytes;
        std::vector<Color32> want;
    };
    // In the empty image the four bytes would make one group, but the texel count of 0 caps it, so
    // nothing is written.
    const Case cases[] = {
        {"1 x 1", 1, 1, {1, 2, 3, 255}, {{1, 2, 3, 255}}},
        {"empty image", 0, 0, {1, 2, 3, 255}, {}},
        {"short buffer: missing texels transparent", 2, 1, {7, 7, 7, 255}, {{7, 7, 7, 255}, {0, 0, 0, 0}}},
        // A trailing group of 3 bytes: its alpha reads as 0.
        {"partial trailing group", 2, 1, {7, 7, 7, 255, 5, 5, 5}, {{7, 7, 7, 255}, {0, 0, 0, 0}}},
        {"extra bytes ignored", 1, 1, {4, 4, 4, 255, 9, 9, 9, 255}, {{4, 4, 4, 255}}},
    };
    for (const Case& c : cases) {
        const auto im = gui::from_rgba_unmultiplied(c.w, c.h, c.bytes);
        EXPECT_EQ(im.pixels, c.want) << c.what;
    }
}

TEST(Premultiply, SameBytesOnAnyThreadCount) {
    const std::uint32_t w = 256, h = 128;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    // Spreads varied values over colours and alphas without a random generator, so each run
    // converts the same bytes.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // The single-threaded result is the reference for the runs on 2 and 8 threads.
    const auto one = platform::with_threads(1, [&] { return gui::from_rgba_unmultiplied(w, h, rgba); });
    for (int n : {2, 8}) {
        const auto many = platform::with_threads(n, [&] { return gui::from_rgba_unmultiplied(w, h, rgba); });
        EXPECT_EQ(many.pixels, one.pixels) << n << " threads";
    }
    // Spot check against the per-texel rule.
    for (std::size_t i : {std::size_t{0}, std::size_t{777}, one.pixels.size() - 1}) {
        // Equal results could still be equally wrong, so the first, an inner and the last texel
        // are also checked against their source bytes at i * 4.
        EXPECT_EQ(one.pixels[i], gui::premultiply(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]));
    }
}

TEST(FromRgb, OpaqueTexelsInOrder) {
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    const auto im = gui::from_rgb(2, 1, rgb);
    EXPECT_EQ(im.pixels, (std::vector<Color32>{{1, 2, 3, 255}, {4, 5, 6, 255}}));
    // Three bytes fill one texel; the second has no bytes and keeps its default, transparent
    // rather than opaque black. The temporary vector lives until the call has returned, so the
    // span into it stays valid.
    const auto short_im = gui::from_rgb(2, 1, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(short_im.pixels, (std::vector<Color32>{{1, 2, 3, 255}, {0, 0, 0, 0}}));
}

}  // namespace
