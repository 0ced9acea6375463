/*
 * Uploads tiny images through a texture manager whose backend only records, so the tests can read
 * back the pixels and options that would have reached the GPU. A texture's gpu_name is the key
 * into those records. Between them the tests cover colour conversion, texture lifetime and short
 * input.
 */
#include "corvale/src/viewer/step/texture_upload.hpp"

#include <gtest/gtest.h>

#include <map>

namespace corvale::viewer {
namespace {

// A backend that keeps what it was given.
struct Recorder {
    std::map<std::uint64_t, gui::ColorImage> images;
    std::map<std::uint64_t, gui::TextureOptions> options;
    std::uint64_t next = 1;
    int destroyed = 0;

    // The callbacks capture this, so the recorder must outlive the manager; each test declares it
    // first and it is therefore destroyed last.
    gui::TextureBackend backend() {
        gui::TextureBackend b;
        b.create = [this](const gui::ColorImage& image, gui::TextureOptions o) {
            images[next] = image;
            options[next] = o;
            return next++;
        };
        b.update = [this](std::uint64_t name, const gui::ColorImage& image, gui::TextureOptions) {
            images[name] = image;
        };
        b.destroy = [this](std::uint64_t) { ++destroyed; };
        return b;
    }
};

TEST(TextureUpload, PremultipliesAndUsesNearestFiltering) {
    Recorder rec;
    gui::TextureManager textures(rec.backend());
    // 200 * 128 / 255 = 100.4 gives 100, and 1 * 128 / 255 = 0.502 rounds up to 1. In the last
    // pixel 255 * 1 / 255 = 1.
    const std::vector<std::uint8_t> rgba = {
        200, 100, 1, 128,  // scaled by 128 / 255, rounded half up
        9, 8, 7, 0,        // transparent black
        12, 34, 56, 255,   // unchanged
        255, 255, 255, 1,
    };
    const TextureHandle handle = rgba_to_texture(textures, "land-mask-preview", 2, 2, rgba);
    const gui::Texture t = texture_of(handle);
    ASSERT_TRUE(t);
    EXPECT_EQ(t.label(), "land-mask-preview");
    EXPECT_EQ(t.width(), 2u);
    EXPECT_EQ(t.height(), 2u);
    const gui::ColorImage& image = rec.images.at(t.gpu_name());
    const std::vector<gui::Color32> expected = {{100, 50, 1, 128}, {0, 0, 0, 0}, {12, 34, 56, 255}, {1, 1, 1, 1}};
    EXPECT_EQ(image.pixels, expected);
    EXPECT_EQ(rec.options.at(t.gpu_name()).magnification, gui::TextureFilter::nearest);
    EXPECT_EQ(rec.options.at(t.gpu_name()).minification, gui::TextureFilter::nearest);
}

TEST(TextureUpload, EveryUploadIsANewTexture) {
    Recorder rec;
    gui::TextureManager textures(rec.backend());
    const std::vector<std::uint8_t> px = {1, 2, 3, 255};
    TextureHandle a = rgba_to_texture(textures, "generated-biome-map", 1, 1, px);
    const TextureHandle b = rgba_to_texture(textures, "generated-biome-map", 1, 1, px);
    EXPECT_NE(texture_of(a).serial(), texture_of(b).serial());
    // Drops the only handle to the first texture. The destroy count is read after end_frame, and
    // the second texture must survive although it has the same label.
    a.reset();
    textures.end_frame();
    EXPECT_EQ(rec.destroyed, 1);
    EXPECT_TRUE(texture_of(b)) << "the second texture lives on";
    EXPECT_EQ(textures.live_count(), 1u);
}

TEST(TextureUpload, ShortBufferIsNotReadPastItsEnd) {
    Recorder rec;
    gui::TextureManager textures(rec.backend());
    // Six of the eight bytes needed: the second pixel has its 40 and 50 but no blue or alpha, and
    // comes out wholly transparent rather than half filled.
    const std::vector<std::uint8_t> px = {10, 20, 30, 255, 40, 50};  // a pixel and a half of a 2 x 1 image
    const gui::Texture t = texture_of(rgba_to_texture(textures, "short", 2, 1, px));
    const gui::ColorImage& image = rec.images.at(t.gpu_name());
    ASSERT_EQ(image.pixels.size(), 2u);
    EXPECT_EQ(image.pixels[0], (gui::Color32{10, 20, 30, 255}));
    EXPECT_EQ(image.pixels[1], (gui::Color32{0, 0, 0, 0}));
    EXPECT_FALSE(texture_of(TextureHandle{}));
}

}  // namespace
}  // namespace corvale::viewer
