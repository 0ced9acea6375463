#include "gui/x11_event_times.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <X11/Xlib.h>
#include <GLFW/glfw3.h>

// GLFW's X11 accessors, declared here since its native header also wants
// the RandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace gui {

namespace {

struct Scan {
    Window window = 0;
    std::vector<std::uint32_t>* stamps = nullptr;
};

// GLFW calls the button callback for X buttons 1 to 3 and 8 to 11 (4 to 7
// are wheel steps), one call per event.
bool is_glfw_button(unsigned button) { return (button >= 1 && button <= 3) || (button >= 8 && button <= 11); }

Bool note_button(Display*, XEvent* event, XPointer arg) {
    auto* scan = reinterpret_cast<Scan*>(arg);
    if ((event->type == ButtonPress || event->type == ButtonRelease) && event->xbutton.window == scan->window &&
        is_glfw_button(event->xbutton.button)) {
        scan->stamps->push_back(static_cast<std::uint32_t>(event->xbutton.time));
    }
    return False;  // leaves every event where it is
}

}  // namespace

X11EventTimes::X11EventTimes(GLFWwindow* window) {
    display_ = glfwGetX11Display();
    if (display_ == nullptr) return;
    window_ = glfwGetX11Window(window);
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

X11EventTimes::~X11EventTimes() {
    if (wake_fd_ >= 0) close(wake_fd_);
}

void X11EventTimes::wait(std::optional<double> timeout) {
    auto* dpy = static_cast<Display*>(display_);
    // Sends what is still buffered, and takes what has come already.
    if (XEventsQueued(dpy, QueuedAfterFlush) > 0) return;
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Rounded up, so that the wait does not end just before it is due.
    const int ms = timeout ? static_cast<int>(std::ceil(std::clamp(*timeout, 0.0, 1.0e6) * 1000.0)) : -1;
    poll(fds, 2, ms);
    std::uint64_t count = 0;
    if (read(wake_fd_, &count, sizeof count) < 0) count = 0;  // none was pending
}

void X11EventTimes::wake() {
    const std::uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) return;  // the count is full: a wake is pending anyway
}

void X11EventTimes::note_queued() {
    buttons_.clear();
    auto* dpy = static_cast<Display*>(display_);
    if (dpy == nullptr) return;
    std::vector<std::uint32_t> stamps;
    Scan scan{static_cast<Window>(window_), &stamps};
    XEventsQueued(dpy, QueuedAfterReading);
    XEvent unused;
    XCheckIfEvent(dpy, &unused, note_button, reinterpret_cast<XPointer>(&scan));
    for (std::uint32_t ms : stamps) buttons_.push_back(seconds(ms));
}

std::optional<double> X11EventTimes::next_button() {
    if (buttons_.empty()) return std::nullopt;
    const double t = buttons_.front();
    buttons_.pop_front();
    return t;
}

double X11EventTimes::seconds(std::uint32_t ms) {
    if (last_ms_) total_ms_ += static_cast<std::int32_t>(ms - *last_ms_);
    else total_ms_ = ms;
    last_ms_ = ms;
    return static_cast<double>(total_ms_) / 1000.0;
}

}  // namespace gui
