#pragma once
// The native runner: one GLFW window with an OpenGL 3 context, Dear ImGui
// on its GLFW and OpenGL 3 backends, and the application driven once a
// frame. Input is queued and handed to ImGui a frame at a time
// (input_queue.hpp). Frames are drawn when input arrives or a repaint is
// requested, and go on while each differs from the one before; otherwise
// the loop sleeps.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/color_image.hpp"
#include "gui/fonts.hpp"
#include "gui/input_queue.hpp"
#include "gui/repaint.hpp"
#include "gui/texture.hpp"
#include "platform/error.hpp"

namespace gui {

// Sizes in points (the window system's screen coordinates).
struct WindowSize {
    int width = 0;
    int height = 0;
};

struct WindowOptions {
    std::optional<WindowSize> inner_size;      // none: 1024 x 768
    std::optional<WindowSize> min_inner_size;  // none: no minimum
    std::optional<WindowSize> max_inner_size;  // none: no maximum
    int depth_bits = 0;
    int stencil_bits = 0;
    bool vsync = true;
    bool resizable = true;
    // Title and application id; empty: the application name.
    std::string title;
    std::string app_id;
};

// Everything a frame may use besides ImGui itself.
class Frame {
public:
    Frame(TextureManager& textures, const Fonts& fonts, std::shared_ptr<RepaintScheduler> repaint, std::uint64_t number);

    TextureManager& textures() { return textures_; }
    const Fonts& fonts() const { return fonts_; }
    // Counts frames from 0.
    std::uint64_t number() const { return number_; }

    // Another frame as soon as possible.
    void request_repaint() { repaint_->request_now(); }
    // Another frame no later than `delay` from now.
    void request_repaint_after(std::chrono::milliseconds delay) { repaint_->request_after(delay); }
    // For other threads; safe after the window has gone.
    RepaintHandle repaint_handle() const { return RepaintHandle(repaint_); }

    // The window's input queue; none in headless frames. Scripted sessions
    // push events into it as the window system would.
    InputQueue* input() const { return input_; }
    void set_input(InputQueue* queue) { input_ = queue; }

    // Closes the window after this frame.
    void request_close() { close_requested_ = true; }
    bool close_requested() const { return close_requested_; }

    // Calls `done` with the framebuffer as it is once this frame has been
    // rendered (straight RGBA, top row first). Headless frames never call it.
    void request_screenshot(std::function<void(RgbaImage)> done) { screenshots_.push_back(std::move(done)); }
    std::vector<std::function<void(RgbaImage)>> take_screenshot_requests() { return std::move(screenshots_); }

private:
    TextureManager& textures_;
    const Fonts& fonts_;
    std::shared_ptr<RepaintScheduler> repaint_;
    std::uint64_t number_;
    InputQueue* input_ = nullptr;
    bool close_requested_ = false;
    std::vector<std::function<void(RgbaImage)>> screenshots_;
};

// Handed to the application factory once, when the window exists and its
// context is current.
struct CreationContext {
    TextureManager& textures;
    const Fonts& fonts;
    RepaintHandle repaint;
};

// The application interface: the runner owns the object, calls update()
// once a frame between ImGui's NewFrame and Render, and destroys it, with
// the context still current, when the window closes.
class App {
public:
    virtual ~App() = default;
    virtual void update(Frame& frame) = 0;
    // The colour the window is cleared with before each frame (RGBA, 0..1).
    // Default: the style's window background.
    virtual std::array<float, 4> clear_color() const;
};

using AppFactory = std::move_only_function<std::unique_ptr<App>(CreationContext&)>;

// Opens the window, runs until it is closed, returns. Fails, without
// crashing, when there is no display, no usable OpenGL 3 context or the
// renderer cannot start; the message is the window system's own text.
platform::Status run_native(std::string_view app_name, const WindowOptions& options, AppFactory factory);

// ImGui's stock dark style.
void set_dark_visuals();

}  // namespace gui
