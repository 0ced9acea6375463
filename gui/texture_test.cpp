/*
 * Follows texture handles through their life by way of the calls the manager makes to its backend,
 * without a GPU. Apart from the headless case, each test hands the lambdas of a `Recorder` to a
 * `TextureManager`, so that uploads, replacements and deletions land as text lines in `calls`, to
 * be compared in order. Dropping a handle adds no line by itself: the destroy line comes only once
 * `end_frame` or `shutdown` empties the queue.
 */
#include "gui/texture.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace {

// A backend that records what the manager asks of the GPU.
struct Recorder {
    // The first upload is named 100 and the next 101, which is where the numbers in the expected
    // lines come from.
    std::uint64_t next = 100;
    std::vector<std::string> calls;

    // The lambdas capture `this`, so the recorder must stay where it is and outlive the manager.
    // The tests declare it first, so that it is destroyed last.
    gui::TextureBackend backend() {
        return gui::TextureBackend{
            [this](const gui::ColorImage& im, gui::TextureOptions) {
                calls.push_back("create " + std::to_string(next) + " " + std::to_string(im.width) + "x" + std::to_string(im.height));
                // Incremented only after the line is logged, so the logged name and the returned
                // one agree.
                return next++;
            },
            [this](std::uint64_t name, const gui::ColorImage& im, gui::TextureOptions) {
                calls.push_back("update " + std::to_string(name) + " " + std::to_string(im.width) + "x" + std::to_string(im.height));
            },
            [this](std::uint64_t name) { calls.push_back("destroy " + std::to_string(name)); },
        };
    }
};

// The product is taken in `size_t`, so it does not wrap at 32 bits; a 0x0 image gets no pixels.
gui::ColorImage image(std::uint32_t w, std::uint32_t h) {
    return gui::ColorImage{w, h, std::vector<gui::Color32>(std::size_t{w} * h, gui::Color32{1, 2, 3, 255})};
}

TEST(Textures, TwoUploadsUnderOneLabelAreTwoTextures) {
    Recorder rec;
    gui::TextureManager m(rec.backend());
    gui::Texture a = m.load("land-mask-preview", image(2, 2));
    gui::Texture b = m.load("land-mask-preview", image(2, 2));
    EXPECT_NE(a.serial(), b.serial());
    EXPECT_NE(a.gpu_name(), b.gpu_name());
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.label(), "land-mask-preview");
    EXPECT_FALSE(a == b);
    // Drops the only handle of texture 100, while `b` keeps 101 alive under the same label.
    a = gui::Texture();
    m.end_frame();
    EXPECT_EQ(rec.calls.back(), "destroy 100");
    EXPECT_TRUE(b);
    EXPECT_EQ(b.gpu_name(), 101u);
    EXPECT_EQ(m.live_count(), 1u);
}

TEST(Textures, DeletedOnlyAfterTheFrameThatDroppedTheLastHandle) {
    Recorder rec;
    gui::TextureManager m(rec.backend());
    std::optional<gui::Texture> t = m.load("generated-elevation-map", image(4, 3));
    gui::Texture copy = *t;
    t.reset();  // a copy still holds it
    m.end_frame();
    EXPECT_EQ(m.pending_release_count(), 0u);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"create 100 4x3"}));

    copy = gui::Texture();  // last handle gone mid-frame: the frame may still draw it
    EXPECT_EQ(m.pending_release_count(), 1u);
    EXPECT_EQ(m.live_count(), 0u);
    EXPECT_EQ(rec.calls.size(), 1u);
    m.end_frame();  // after the swap
    EXPECT_EQ(rec.calls.back(), "destroy 100");
    EXPECT_EQ(m.pending_release_count(), 0u);
    m.end_frame();
    EXPECT_EQ(rec.calls.size(), 2u);  // destroyed once
}

TEST(Textures, ReleasesQueueInDropOrder) {
    Recorder rec;
    gui::TextureManager m(rec.backend());
    auto a = std::make_unique<gui::Texture>(m.load("a", image(1, 1)));
    auto b = std::make_unique<gui::Texture>(m.load("b", image(1, 1)));
    auto c = std::make_unique<gui::Texture>(m.load("c", image(1, 1)));
    // The drop order differs from the creation order and from its reverse, so 102, 100, 101 can
    // only come from the order of the drops.
    c.reset();
    a.reset();
    b.reset();
    m.end_frame();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"create 100 1x1", "create 101 1x1", "create 102 1x1", "destroy 102", "destroy 100",
                                                   "destroy 101"}));
}

TEST(Textures, ReplacementInPlaceKeepsIdAndSerial) {
    Recorder rec;
    gui::TextureManager m(rec.backend());
    gui::Texture t = m.load("civ-territory", image(8, 8), {gui::TextureFilter::linear, gui::TextureFilter::linear});
    const gui::Texture seen_by_other_owner = t;
    const auto serial = t.serial();
    m.set(t, image(8, 8), {gui::TextureFilter::linear, gui::TextureFilter::linear});
    // The options left out fall back to nearest, so this call changes both the size and the
    // filters.
    m.set(t, image(16, 4));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"create 100 8x8", "update 100 8x8", "update 100 16x4"}));
    EXPECT_EQ(t.serial(), serial);
    EXPECT_EQ(t.gpu_name(), 100u);
    // Every copy sees the new size and options.
    EXPECT_EQ(seen_by_other_owner.width(), 16u);
    EXPECT_EQ(seen_by_other_owner.height(), 4u);
    EXPECT_EQ(seen_by_other_owner.options(), gui::TextureOptions{});
    m.set(gui::Texture(), image(1, 1));  // an empty handle: nothing
    EXPECT_EQ(rec.calls.size(), 3u);
}

TEST(Textures, HandleDroppedOnAnotherThreadIsFreedOnTheGuiThread) {
    Recorder rec;
    gui::TextureManager m(rec.backend());
    gui::Texture t = m.load("overview", image(2, 2));
    // The move leaves the closure with the last handle, so the release happens on the thread. The
    // join must come before `calls` is read, since the recorder has no lock.
    std::thread([h = std::move(t)]() mutable { h = gui::Texture(); }).join();
    EXPECT_EQ(rec.calls.size(), 1u);  // nothing touched the GPU off the GUI thread
    m.end_frame();
    EXPECT_EQ(rec.calls.back(), "destroy 100");
}

TEST(Textures, HandlesOutlivingShutdownReleaseNothing) {
    Recorder rec;
    // Declared outside the block so that it outlives the manager itself, not just the shutdown.
    gui::Texture survivor;
    {
        gui::TextureManager m(rec.backend());
        gui::Texture dropped = m.load("a", image(1, 1));
        survivor = m.load("b", image(1, 1));
        dropped = gui::Texture();
        m.shutdown();  // queued textures go now
        EXPECT_EQ(rec.calls.back(), "destroy 100");
    }
    EXPECT_EQ(survivor.width(), 1u);
    survivor = gui::Texture();
    // The three calls are two creates and the destroy made by `shutdown`.
    EXPECT_EQ(rec.calls.size(), 3u);  // no call after the context went away
}

TEST(Textures, HeadlessBackendCountsNames) {
    gui::TextureManager m(gui::headless_texture_backend());
    const auto a = m.load("a", image(1, 1));
    // An image without pixels still takes a name of its own.
    const auto b = m.load("b", image(0, 0));
    EXPECT_EQ(a.gpu_name(), 1u);
    EXPECT_EQ(b.gpu_name(), 2u);
    EXPECT_EQ(gui::Texture().id(), nullptr);
}

}  // namespace
