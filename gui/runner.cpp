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

#include "gui/gl_texture.hpp"
#include "gui/paint.hpp"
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

// Any window-system event makes the next frame due.
struct WindowState {
    bool input = false;
};

void note_input(GLFWwindow* w) {
    if (auto* s = static_cast<WindowState*>(glfwGetWindowUserPointer(w))) s->input = true;
}

void install_input_callbacks(GLFWwindow* w) {
    // Set before ImGui's backend installs its own: it calls these after its
    // handling, so both see every event.
    glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int) { note_input(win); });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int) { note_input(win); });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int, int, int) { note_input(win); });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double, double) { note_input(win); });
    glfwSetKeyCallback(w, [](GLFWwindow* win, int, int, int, int) { note_input(win); });
    glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int) { note_input(win); });
    // ImGui's backend leaves these alone.
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double, double) { note_input(win); });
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
    glfwSetWindowUserPointer(s.window, &s.state);
    install_input_callbacks(s.window);

    IMGUI_CHECKVERSION();
    s.imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is kept between runs
    io.LogFilename = nullptr;
    set_dark_visuals();
    const Fonts fonts = load_fonts(*io.Fonts);
    if (!ImGui_ImplGlfw_InitForOpenGL(s.window, true)) return platform::fail("failed to start the window input backend");
    s.glfw_backend = true;
    if (!ImGui_ImplOpenGL3_Init(core ? "#version 330 core" : "#version 130")) {
        return platform::fail("failed to start the OpenGL renderer: the OpenGL entry points could not be loaded");
    }
    s.gl_backend = true;

    s.textures = std::make_unique<TextureManager>(gl_texture_backend());
    s.repaint->set_waker([] { glfwPostEmptyEvent(); });
    CreationContext creation{*s.textures, fonts, RepaintHandle(s.repaint)};
    s.app = factory(creation);
    if (!s.app) return platform::fail("the application factory returned no application");

    using Clock = RepaintScheduler::Clock;
    s.repaint->request_now();
    std::uint64_t number = 0;
    while (glfwWindowShouldClose(s.window) == GLFW_FALSE) {
        Clock::time_point now = Clock::now();
        if (s.state.input || s.repaint->due(now)) {
            glfwPollEvents();
        } else if (const auto wait = s.repaint->wait_time(now)) {
            glfwWaitEventsTimeout(std::max(std::chrono::duration<double>(*wait).count(), 0.0));
        } else {
            glfwWaitEvents();
        }
        if (glfwWindowShouldClose(s.window) == GLFW_TRUE) break;
        now = Clock::now();
        const bool had_input = std::exchange(s.state.input, false);
        if (!had_input && !s.repaint->due(now)) continue;  // woken early
        s.repaint->frame_started(now);
        if (glfwGetWindowAttrib(s.window, GLFW_ICONIFIED) == GLFW_TRUE) continue;

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        Frame frame(*s.textures, fonts, s.repaint, number++);
        s.app->update(frame);
        ImGui::Render();

        int fb_w = 0, fb_h = 0;
        glfwGetFramebufferSize(s.window, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        glDisable(GL_SCISSOR_TEST);
        const auto clear = s.app->clear_color();
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        detail::release_paint_callbacks();
        auto shots = frame.take_screenshot_requests();
        if (!shots.empty()) {
            const RgbaImage image = read_framebuffer(fb_w, fb_h);
            for (auto& done : shots) done(image);
        }
        glfwSwapBuffers(s.window);
        // Textures dropped during this frame were drawn at most by it.
        s.textures->end_frame();
        if (frame.close_requested()) glfwSetWindowShouldClose(s.window, GLFW_TRUE);
        // ImGui shows the effect of some input (hover, focus) one frame late.
        if (had_input) s.repaint->request_now();
    }
    return {};
}

}  // namespace gui
