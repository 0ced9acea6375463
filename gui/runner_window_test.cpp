// Runs under Xvfb with Mesa's software renderer (see CMakeLists.txt); the
// NoDisplay tests run without any display.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/paint.hpp"
#include "gui/panels.hpp"
#include "gui/plot.hpp"
#include "gui/runner.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
    int r, g, b;
};

Rgb pixel(const gui::RgbaImage& im, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * im.width + static_cast<std::size_t>(x)) * 4;
    return {im.bytes[i], im.bytes[i + 1], im.bytes[i + 2]};
}

void save_ppm(const gui::RgbaImage& im, const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << im.width << " " << im.height << "\n255\n";
    for (std::size_t i = 0; i < im.bytes.size(); i += 4) out.write(reinterpret_cast<const char*>(&im.bytes[i]), 3);
}

// A texture of four quadrants: red, green, blue opaque, and white at half
// opacity (drawn over black it must read about 128 with premultiplied
// blending, 64 if alpha were applied twice).
std::vector<std::uint8_t> quadrant_rgba(int n) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * n + x) * 4];
            const bool right = x >= n / 2, low = y >= n / 2;
            if (!right && !low) p[0] = 255, p[3] = 255;
            if (right && !low) p[1] = 255, p[3] = 255;
            if (!right && low) p[2] = 255, p[3] = 255;
            if (right && low) p[0] = p[1] = p[2] = 255, p[3] = 128;
        }
    return px;
}

const ImVec2 image_min(300, 60);
const ImVec2 image_max(428, 188);  // 128 x 128 points
const ImVec2 gl_min(300, 220);
const ImVec2 gl_max(360, 260);

class ShowcaseApp : public gui::App {
public:
    explicit ShowcaseApp(gui::CreationContext& cc) {
        const auto rgba = quadrant_rgba(8);
        texture_ = cc.textures.load("quadrants", gui::from_rgba_unmultiplied(8, 8, rgba));
    }

    void update(gui::Frame& frame) override {
        gui::SidePanelOptions panel;
        panel.default_width = 240.0f;
        panel.max_width = 400.0f;
        gui::side_panel(gui::Side::left, "controls", panel, [&] {
            gui::text("▶ Play  ⏸ Pause");
            gui::text("Pipeline");
            gui::text("🔽");
            gui::text("Day 12 · 0.03 years — 5 × 5 … → ≥ ≤ ■");
            ImGui::Button("⏸ Pause");
        });
        gui::central_panel([&] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            list->AddRectFilled(image_min, image_max, IM_COL32(0, 0, 0, 255));
            gui::draw_image(list, texture_, image_min, image_max);
            gui::add_gl_paint(list, gl_min, gl_max, [this](const gui::GlPaintInfo& info) {
                gl_paint_ran_ = true;
                gl_viewport_w_ = info.viewport[2];
                glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            });
            gui::draw_text(list, frame.fonts().proportional(20), 20, ImVec2(460, 60), gui::kLeftTop, IM_COL32(255, 255, 255, 255),
                           "▶ ⏸ 🔽 — × … → ≥ ≤ ■");
            gui::draw_text(list, frame.fonts().monospace(11), 11, ImVec2(460, 90), gui::kLeftTop, IM_COL32(200, 200, 200, 255),
                           "elevation   0.1234");
            const ImVec2 star[] = {{480, 140}, {500, 180}, {540, 180}, {505, 200}, {520, 240}, {480, 215}, {440, 240}, {455, 200}, {420, 180}, {460, 180}};
            gui::fill_polygon(list, star, IM_COL32(240, 200, 60, 255));
            gui::dashed_line(list, ImVec2(300, 280), ImVec2(600, 280), 12, IM_COL32(235, 195, 90, 255), 2.0f);
            ImGui::SetCursorScreenPos(ImVec2(260, 300));
            gui::Plot plot;
            plot.id = "demo";
            plot.x_label = "Temperature";
            plot.y_label = "Humidity";
            plot.add(gui::PlotPoints{"tundra", {{0.1, 0.2}, {0.2, 0.3}, {0.15, 0.25}}, IM_COL32(120, 200, 255, 255), 2.5f, gui::MarkerShape::square, true});
            gui::PlotBars low{"low", {{0.3, 0.4, 0.1, 0}, {0.5, 0.6, 0.1, 0}}, IM_COL32(255, 120, 40, 51), IM_COL32(255, 120, 40, 255)};
            gui::PlotBars high{"high", {{0.3, 0.2, 0.1, 0}, {0.5, 0.1, 0.1, 0}}, IM_COL32(64, 156, 255, 51), IM_COL32(64, 156, 255, 255)};
            gui::stack_on(high, low);
            plot.add(low).add(high).add(gui::PlotVLine{"desert min", 0.7, IM_COL32(220, 200, 120, 255), 1.0f});
            gui::show_plot(plot, ImVec2(360, 170));
        });

        if (frame.number() == 3) {
            frame.request_screenshot([this](gui::RgbaImage im) { shot_ = std::move(im); });
        }
        if (frame.number() < 5) frame.request_repaint();
        if (frame.number() == 5) frame.request_close();
        frames_ = frame.number() + 1;
    }

    gui::Texture texture_;
    gui::RgbaImage shot_;
    bool gl_paint_ran_ = false;
    int gl_viewport_w_ = 0;
    std::uint64_t frames_ = 0;
};

gui::WindowOptions test_window() {
    gui::WindowOptions o;
    o.inner_size = gui::WindowSize{640, 480};
    o.depth_bits = 24;
    return o;
}

// The runner destroys the app when the window closes, so the app hands what
// it saw to the test through a record.
struct Seen {
    gui::RgbaImage shot;
    bool gl_paint_ran = false;
    int gl_viewport_w = 0;
    std::uint64_t frames = 0;
    std::size_t live_textures_at_end = 0;
};

class RecordingApp : public ShowcaseApp {
public:
    RecordingApp(gui::CreationContext& cc, Seen& seen) : ShowcaseApp(cc), seen_(seen), textures_(cc.textures) {}
    ~RecordingApp() override {
        seen_.shot = shot_;
        seen_.gl_paint_ran = gl_paint_ran_;
        seen_.gl_viewport_w = gl_viewport_w_;
        seen_.frames = frames_;
        seen_.live_textures_at_end = textures_.live_count();
    }

private:
    Seen& seen_;
    gui::TextureManager& textures_;
};

TEST(Window, RenderedPixelsShowEveryPart) {
    Seen seen;
    const platform::Status status = gui::run_native("Tarnhollow gui test", test_window(), [&](gui::CreationContext& cc) {
        return std::make_unique<RecordingApp>(cc, seen);
    });
    ASSERT_TRUE(status.has_value()) << status.error().full();
    EXPECT_EQ(seen.frames, 6u);
    EXPECT_EQ(seen.live_textures_at_end, 1u);
    ASSERT_EQ(seen.shot.width, 640u);
    ASSERT_EQ(seen.shot.height, 480u);
    if (const char* path = std::getenv("TARNHOLLOW_GUI_SCREENSHOT")) save_ppm(seen.shot, path);

    // Texture quadrants, sampled at their centres: exact colours (nearest).
    const Rgb red = pixel(seen.shot, 332, 92);
    const Rgb green = pixel(seen.shot, 396, 92);
    const Rgb blue = pixel(seen.shot, 332, 156);
    const Rgb half = pixel(seen.shot, 396, 156);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.r, 0);
    EXPECT_EQ(blue.b, 255);
    // Half-opaque white over black: premultiplied blending gives 128.
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.g, 128, 2);

    // The OpenGL callback cleared exactly its rectangle to magenta.
    EXPECT_TRUE(seen.gl_paint_ran);
    EXPECT_EQ(seen.gl_viewport_w, 60);
    const Rgb inside = pixel(seen.shot, 330, 240);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(inside.b, 255);
    const Rgb outside = pixel(seen.shot, 370, 240);
    EXPECT_FALSE(outside.r == 255 && outside.g == 0 && outside.b == 255);

    // Text and symbols: bright pixels in the text rows of both panels.
    auto bright_in = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb p = pixel(seen.shot, x, y);
                if (p.r > 180 && p.g > 180 && p.b > 180) ++n;
            }
        return n;
    };
    EXPECT_GT(bright_in(460, 60, 640, 84), 100);  // the symbol line at 20 points
    EXPECT_GT(bright_in(0, 0, 240, 120), 100);    // side panel labels
    // The filled star and the plot's stacked bars.
    const Rgb star = pixel(seen.shot, 480, 190);
    EXPECT_EQ(star.r, 240);
    EXPECT_EQ(star.g, 200);
}

// An idle window sleeps until the time it asked for; a repaint request from
// another thread wakes it.
class IdleApp : public gui::App {
public:
    // A request asks for a frame no later than its time; a frame that comes
    // earlier (a follow-up to an expose event) satisfies it, so like any app
    // this one asks again every frame.
    void update(gui::Frame& frame) override {
        const auto now = Clock::now();
        ++frames;
        if (frame.number() == 0) idle_from = now;
        if (!woke_late) {
            if (now - idle_from < std::chrono::milliseconds(250)) {
                frame.request_repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(idle_from + std::chrono::milliseconds(300) - now));
                return;
            }
            woke_late = true;
            frames_in_idle = frames - 1;
            idle_elapsed = now - idle_from;
            // Now only a worker asks for the next frame; the fallback closes
            // the window should that request be lost.
            worker_asked = now;
            handle = frame.repaint_handle();
            worker = std::thread([h = handle] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                h.request_repaint();
            });
        }
        if (now - worker_asked >= std::chrono::milliseconds(90)) {
            woken_by_worker_after = now - worker_asked;
            frame.request_close();
            return;
        }
        frame.request_repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(worker_asked + std::chrono::milliseconds(3000) - now));
    }
    ~IdleApp() override {
        if (worker.joinable()) worker.join();
    }

    Clock::time_point idle_from, worker_asked;
    bool woke_late = false;
    int frames = 0;
    int frames_in_idle = 0;
    Clock::duration idle_elapsed{}, woken_by_worker_after{};
    gui::RepaintHandle handle;
    std::thread worker;
};

TEST(Window, IdleWindowWaitsForRequestedTimeAndWakesOnWorkerRequest) {
    struct Result {
        int frames_in_idle = -1;
        Clock::duration idle{}, worker{};
    } result;
    struct Reporting : IdleApp {
        Result& r;
        explicit Reporting(Result& res) : r(res) {}
        ~Reporting() override {
            r.frames_in_idle = frames_in_idle;
            r.idle = idle_elapsed;
            r.worker = woken_by_worker_after;
        }
    };
    const auto status = gui::run_native("Tarnhollow gui idle test", test_window(),
                                        [&](gui::CreationContext&) { return std::make_unique<Reporting>(result); });
    ASSERT_TRUE(status.has_value()) << status.error().full();
    // Frame 0, possibly a follow-up for the window's first expose event,
    // then nothing until the requested time.
    EXPECT_LE(result.frames_in_idle, 3);
    EXPECT_GE(result.idle, std::chrono::milliseconds(250));
    // Woken by the worker long before the 3 s fallback.
    EXPECT_GT(result.worker, std::chrono::milliseconds(0));
    EXPECT_LT(result.worker, std::chrono::milliseconds(1500));
}

TEST(Window, SecondRunInOneProcessWorks) {
    struct Once : gui::App {
        void update(gui::Frame& f) override { f.request_close(); }
    };
    for (int i = 0; i < 2; ++i) {
        const auto status = gui::run_native("Tarnhollow gui test", test_window(),
                                            [](gui::CreationContext&) { return std::make_unique<Once>(); });
        EXPECT_TRUE(status.has_value()) << status.error().full();
    }
}

TEST(NoDisplay, RunNativeReturnsAnErrorInsteadOfCrashing) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    bool factory_called = false;
    const auto status = gui::run_native("Tarnhollow gui test", test_window(), [&](gui::CreationContext&) {
        factory_called = true;
        return std::unique_ptr<gui::App>();
    });
    ASSERT_FALSE(status.has_value());
    EXPECT_FALSE(factory_called);
    EXPECT_NE(status.error().outermost().find("DISPLAY"), std::string::npos) << status.error().outermost();
    EXPECT_EQ(status.error().chain().size(), 1u);
}

}  // namespace
