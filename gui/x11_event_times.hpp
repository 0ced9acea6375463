#pragma once
// The X server stamps each button event with its own clock; GLFW hands the
// event on but drops the stamp. The stamps are read off the connection's
// queue just before GLFW takes the events (the queue is left as it was) and
// handed back in the order GLFW's button callbacks come. A window that reads
// its events only between slow frames can then still tell how far apart two
// presses came. So that the events that end a wait are stamped too, the
// window waits on the connection itself, with its own wake-up for the other
// threads' repaint requests (GLFW's own wake-up goes to GLFW's wait).

#include <cstdint>
#include <deque>
#include <optional>

struct GLFWwindow;

namespace gui {

class X11EventTimes {
public:
    // Knows nothing (every stamp is unknown) where the window is not on X11.
    explicit X11EventTimes(GLFWwindow* window);
    ~X11EventTimes();
    X11EventTimes(const X11EventTimes&) = delete;
    X11EventTimes& operator=(const X11EventTimes&) = delete;

    // Whether wait() and wake() work; else GLFW's own wait and wake-up serve.
    bool waits() const { return display_ != nullptr && wake_fd_ >= 0; }

    // Blocks until the connection has something to read or wake() was
    // called, at most `timeout` seconds when given.
    void wait(std::optional<double> timeout);
    // Ends a wait, now or the next one; from any thread.
    void wake();
    // Reads what the server has sent and notes the stamps of the button
    // events queued for the window; call just before glfwPollEvents.
    void note_queued();
    // The stamp of the next button event GLFW delivers, in seconds on the
    // server's clock, if it was noted.
    std::optional<double> next_button();
    // Forgets what GLFW did not deliver.
    void clear() { buttons_.clear(); }

private:
    double seconds(std::uint32_t ms);

    void* display_ = nullptr;
    unsigned long window_ = 0;
    int wake_fd_ = -1;
    std::deque<double> buttons_;
    // The server's clock counts milliseconds in 32 bits and wraps after 49
    // days; followed from stamp to stamp it does not.
    std::optional<std::uint32_t> last_ms_;
    std::int64_t total_ms_ = 0;
};

}  // namespace gui
