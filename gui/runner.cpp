#include "gui/runner.hpp"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string_view>
#include <mutex>
#include <utility>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <fmt/format.h>
#include <imgui.h>

#include "gui/frame_change.hpp"
#include "gui/gl_texture.hpp"
#include "gui/imgui_input.hpp"
#include "gui/input_queue.hpp"
#include "gui/paint.hpp"
#include "gui/x11_event_times.hpp"
#include "platform/log.hpp"

namespace gui {

Frame::Frame(TextureManager& textures, const Fonts& fonts, std::shared_ptr<RepaintScheduler> repaint, std::uint64_t number)
    : textures_(textures), fonts_(fonts), repaint_(std::move(repaint)), number_(number) {}

std::array<float, 4> App::clear_color() const {
    const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return {c.x, c.y, c.z, c.w};
}

void set_dark_visuals() { ImGui::StyleColorsDark(); }

namespace {

std::mutex error_mutex;
std::string last_error;

void on_glfw_error(int code, const char* description) {
    {
        std::lock_guard lock(error_mutex);
        last_error = description != nullptr ? description : "unknown error";
    }
    platform::log::debug("gui", "window system error", {{"code", code}, {"message", description != nullptr ? description : ""}});
}

std::string take_error() {
    std::lock_guard lock(error_mutex);
    std::string e = last_error.empty() ? std::string("no further detail") : last_error;
    last_error.clear();
    return e;
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Any window-system event makes the next frame due; input events also go
// into the queue that feeds ImGui a frame at a time.
struct WindowState {
    bool input = false;
    InputQueue queue;
    // Events are read between frames, so one read while a slow frame was
    // drawn may hold input of its whole length: each event is stamped with
    // the time it was read and the earliest it can have come, the end of
    // the read before (none while a wait blocks: its events come as read).
    std::optional<double> read_since;
    double last_read = now_seconds();
    // The server's own times of button events, which a slow frame does not
    // blur.
    std::optional<X11EventTimes> event_times;
};

WindowState* state_of(GLFWwindow* w) { return static_cast<WindowState*>(glfwGetWindowUserPointer(w)); }

void note_input(GLFWwindow* w) {
    if (auto* s = state_of(w)) s->input = true;
}

void queue_input(GLFWwindow* w, InputEvent e) {
    if (auto* s = state_of(w)) {
        s->input = true;
        if (s->read_since) e.earliest = std::min(*s->read_since, e.time);
        s->queue.push(e);
    }
}

void poll_events(WindowState& state) {
    if (state.event_times) state.event_times->note_queued();
    glfwPollEvents();
    if (state.event_times) state.event_times->clear();
}

// What has come since the last read, without waiting.
void read_events(WindowState& state) {
    state.read_since = state.last_read;
    poll_events(state);
    state.last_read = now_seconds();
}

// Waits for the next event (at most `timeout` seconds, when given); what
// was already there has been read just before.
void wait_for_events(WindowState& state, std::optional<double> timeout) {
    read_events(state);
    if (state.input) return;
    state.read_since.reset();
    if (state.event_times && state.event_times->waits()) {
        // Waited on the connection itself, so that the events that end the
        // wait have their stamps noted before GLFW takes them.
        state.event_times->wait(timeout);
        poll_events(state);
    } else if (timeout) {
        glfwWaitEventsTimeout(std::max(*timeout, 0.0));
    } else {
        glfwWaitEvents();
    }
    state.last_read = now_seconds();
}

void install_input_callbacks(GLFWwindow* w) {
    // ImGui's backend installs none: every event goes through the queue.
    glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int focused) { queue_input(win, focus_event(now_seconds(), focused != 0)); });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
        queue_input(win, pointer_inside_event(now_seconds(), entered != 0));
    });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int) {
        auto* s = state_of(win);
        InputEvent e = button_event(now_seconds(), button, action == GLFW_PRESS);
        if (s != nullptr && s->event_times) e.source_time = s->event_times->next_button();
        if (action == GLFW_PRESS || action == GLFW_RELEASE) queue_input(win, e);
    });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double dx, double dy) {
        queue_input(win, wheel_event(now_seconds(), static_cast<float>(dx), static_cast<float>(dy)));
    });
    glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int, int action, int) {
        // Repeats change nothing: ImGui makes its own from the held key.
        if (action == GLFW_PRESS || action == GLFW_RELEASE) queue_input(win, key_event(now_seconds(), key, action == GLFW_PRESS));
        else note_input(win);
    });
    glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int c) { queue_input(win, character_event(now_seconds(), c)); });
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double x, double y) {
        queue_input(win, pointer_event(now_seconds(), static_cast<float>(x), static_cast<float>(y)));
    });
    glfwSetWindowSizeCallback(w, [](GLFWwindow* win, int, int) { note_input(win); });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) { note_input(win); });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { note_input(win); });
    glfwSetWindowIconifyCallback(w, [](GLFWwindow* win, int) { note_input(win); });
}

RgbaImage read_framebuffer(int width, int height) {
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(std::max(width, 0));
    image.height = static_cast<std::uint32_t>(std::max(height, 0));
    const std::size_t row = std::size_t{image.width} * 4;
    std::vector<std::uint8_t> raw(row * image.height);
    if (!raw.empty()) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    }
    // OpenGL's rows run bottom-up; the window is opaque whatever alpha the
    // framebuffer kept.
    image.bytes.resize(raw.size());
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::copy_n(raw.data() + (image.height - 1 - y) * row, row, image.bytes.data() + y * row);
    }
    for (std::size_t i = 3; i < image.bytes.size(); i += 4) image.bytes[i] = 255;
    return image;
}

// Owns what run_native set up and takes it down in reverse order, also when
// the application throws.
struct Session {
    bool glfw = false;
    GLFWwindow* window = nullptr;
    ImGuiContext* imgui = nullptr;
    bool glfw_backend = false;
    bool gl_backend = false;
    std::shared_ptr<RepaintScheduler> repaint = std::make_shared<RepaintScheduler>();
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<App> app;
    WindowState state;

    ~Session() {
        // The application and its textures go while the context is current.
        app.reset();
        detail::release_paint_callbacks();
        if (textures) textures->shutdown();
        repaint->set_waker(nullptr);
        if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend) ImGui_ImplGlfw_Shutdown();
        if (imgui != nullptr) ImGui::DestroyContext(imgui);
        if (window != nullptr) glfwDestroyWindow(window);
        if (glfw) glfwTerminate();
    }
};

#if defined(__SANITIZE_ADDRESS__)
// Mesa's GL driver keeps some blocks only in its own globals; unloaded at
// glfwTerminate, they read as leaks. Under AddressSanitizer the loaded
// drivers stay mapped to the end of the process instead.
void keep_gl_drivers_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.ends_with("_dri.so")) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#else
void keep_gl_drivers_loaded() {}
#endif

GLFWwindow* create_window(const WindowOptions& options, const std::string& title, const std::string& app_id, bool core) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    if (core) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    } else {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    }
    glfwWindowHint(GLFW_DEPTH_BITS, options.depth_bits);
    glfwWindowHint(GLFW_STENCIL_BITS, options.stencil_bits);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_id.c_str());
    const WindowSize size = options.inner_size.value_or(WindowSize{1024, 768});
    return glfwCreateWindow(std::max(size.width, 1), std::max(size.height, 1), title.c_str(), nullptr, nullptr);
}

}  // namespace

platform::Status run_native(std::string_view app_name, const WindowOptions& options, AppFactory factory) {
    const std::string title = options.title.empty() ? std::string(app_name) : options.title;
    const std::string app_id = options.app_id.empty() ? std::string(app_name) : options.app_id;

    Session s;
    glfwSetErrorCallback(on_glfw_error);
    take_error();
    if (glfwInit() != GLFW_TRUE) return platform::fail(fmt::format("failed to initialise the window system: {}", take_error()));
    s.glfw = true;

    bool core = true;
    s.window = create_window(options, title, app_id, true);
    if (s.window == nullptr) {
        core = false;
        s.window = create_window(options, title, app_id, false);
    }
    if (s.window == nullptr) return platform::fail(fmt::format("failed to create a window with an OpenGL 3 context: {}", take_error()));
    glfwMakeContextCurrent(s.window);
    keep_gl_drivers_loaded();
    if (epoxy_gl_version() < 30) {
        return platform::fail(fmt::format("no usable OpenGL context: version {}.{} is older than 3.0", epoxy_gl_version() / 10,
                                          epoxy_gl_version() % 10));
    }
    glfwSwapInterval(options.vsync ? 1 : 0);
    if (options.min_inner_size || options.max_inner_size) {
        auto dim = [](const std::optional<WindowSize>& v, int WindowSize::*field) { return v ? (*v).*field : GLFW_DONT_CARE; };
        glfwSetWindowSizeLimits(s.window, dim(options.min_inner_size, &WindowSize::width), dim(options.min_inner_size, &WindowSize::height),
                                dim(options.max_inner_size, &WindowSize::width), dim(options.max_inner_size, &WindowSize::height));
    }
    s.state.event_times.emplace(s.window);
    glfwSetWindowUserPointer(s.window, &s.state);
    install_input_callbacks(s.window);

    IMGUI_CHECKVERSION();
    s.imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is kept between runs
    io.LogFilename = nullptr;
    set_dark_visuals();
    const Fonts fonts = load_fonts(*io.Fonts);
    // The text cursor stays lit: frames are drawn only while something
    // changes, and a blink would be one of those changes.
    io.ConfigInputTextCursorBlink = false;
    if (!ImGui_ImplGlfw_InitForOpenGL(s.window, false)) return platform::fail("failed to start the window input backend");
    s.glfw_backend = true;
    if (!ImGui_ImplOpenGL3_Init(core ? "#version 330 core" : "#version 130")) {
        return platform::fail("failed to start the OpenGL renderer: the OpenGL entry points could not be loaded");
    }
    s.gl_backend = true;

    s.textures = std::make_unique<TextureManager>(gl_texture_backend());
    X11EventTimes* own_wait = s.state.event_times->waits() ? &*s.state.event_times : nullptr;
    s.repaint->set_waker([own_wait] {
        if (own_wait != nullptr) own_wait->wake();
        else glfwPostEmptyEvent();
    });
    CreationContext creation{*s.textures, fonts, RepaintHandle(s.repaint)};
    s.app = factory(creation);
    if (!s.app) return platform::fail("the application factory returned no application");

    using Clock = RepaintScheduler::Clock;
    s.repaint->request_now();
    {
        // The pointer may rest inside the window before it ever moves.
        double x = 0.0, y = 0.0;
        glfwGetCursorPos(s.window, &x, &y);
        s.state.queue.push(pointer_event(now_seconds(), static_cast<float>(x), static_cast<float>(y)));
    }
    std::uint64_t number = 0;
    // Frames still to draw after the last change: a frame that took input,
    // was asked for, or differed from the one before is followed by one more,
    // so what it set off (hover, a widget opening, a worker's result turned
    // into a texture) reaches the screen; an unchanged frame ends the run.
    int follow_frames = 0;
    std::uint64_t last_picture = 0;
    while (glfwWindowShouldClose(s.window) == GLFW_FALSE) {
        Clock::time_point now = Clock::now();
        const bool iconified = glfwGetWindowAttrib(s.window, GLFW_ICONIFIED) == GLFW_TRUE;
        const bool owed = !iconified && (follow_frames > 0 || s.state.queue.waiting() || s.state.queue.any_held());
        if (s.state.input || owed || s.repaint->due(now)) {
            read_events(s.state);
        } else if (const auto wait = s.repaint->wait_time(now)) {
            wait_for_events(s.state, std::chrono::duration<double>(*wait).count());
        } else {
            wait_for_events(s.state, std::nullopt);
        }
        if (glfwWindowShouldClose(s.window) == GLFW_TRUE) break;
        now = Clock::now();
        const bool had_input = std::exchange(s.state.input, false);
        const bool asked = s.repaint->due(now);
        if (!had_input && !asked && !owed) continue;  // woken early
        s.repaint->frame_started(now);
        if (glfwGetWindowAttrib(s.window, GLFW_ICONIFIED) == GLFW_TRUE) continue;

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        const FrameInput input = s.state.queue.take_frame();
        apply_frame_input(input, s.state.queue);
        ImGui::NewFrame();
        Frame frame(*s.textures, fonts, s.repaint, number++);
        frame.set_input(&s.state.queue);
        s.app->update(frame);
        ImGui::Render();
        // Input that arrives while a slow frame is drawn is read as soon as
        // the frame allows, not when the next one starts.
        read_events(s.state);

        int fb_w = 0, fb_h = 0;
        glfwGetFramebufferSize(s.window, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        glDisable(GL_SCISSOR_TEST);
        const auto clear = s.app->clear_color();
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ImDrawData* draw_data = ImGui::GetDrawData();
        const std::uint64_t picture = draw_data_fingerprint(*draw_data);
        ImGui_ImplOpenGL3_RenderDrawData(draw_data);
        detail::release_paint_callbacks();
        auto shots = frame.take_screenshot_requests();
        if (!shots.empty()) {
            const RgbaImage image = read_framebuffer(fb_w, fb_h);
            for (auto& done : shots) done(image);
        }
        read_events(s.state);
        glfwSwapBuffers(s.window);
        // Textures dropped during this frame were drawn at most by it.
        s.textures->end_frame();
        if (frame.close_requested()) glfwSetWindowShouldClose(s.window, GLFW_TRUE);

        const bool changed = picture != last_picture || imgui_window_appearing();
        last_picture = picture;
        if (had_input || asked || !input.empty() || changed) follow_frames = 1;
        else if (follow_frames > 0) --follow_frames;
    }
    return {};
}

}  // namespace gui
