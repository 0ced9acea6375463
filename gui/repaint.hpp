#pragma once
// When the next frame is due. The runner draws only when input arrived or
// a repaint was asked for; otherwise it sleeps until the earliest requested
// time, so an idle window does not redraw. Requests may come from any
// thread (a worker asking for a repaint after sending an event).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace gui {

class RepaintScheduler {
public:
    using Clock = std::chrono::steady_clock;

    // A frame at `when` or soon after.
    void request_at(Clock::time_point when);
    void request_after(Clock::duration delay) { request_at(Clock::now() + delay); }
    void request_now() { request_at(Clock::now()); }

    // Runner side. A frame starting at `now` satisfies every request due by
    // then; later requests stay.
    void frame_started(Clock::time_point now);
    bool due(Clock::time_point now) const;
    // How long to sleep at `now`: nullopt when nothing is requested (sleep
    // until input), zero when a frame is due.
    std::optional<Clock::duration> wait_time(Clock::time_point now) const;
    std::optional<Clock::time_point> next() const;

    // Called whenever a request moves the next frame earlier, so a sleeping
    // event loop wakes up and recomputes its timeout. Thread-safe.
    void set_waker(std::function<void()> waker);

private:
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> next_;
    std::mutex wake_mutex_;
    std::function<void()> waker_;
};

// A cloneable handle to the window's scheduler, safe on any thread and
// harmless after the window has closed.
class RepaintHandle {
public:
    RepaintHandle() = default;
    explicit RepaintHandle(std::shared_ptr<RepaintScheduler> scheduler) : scheduler_(std::move(scheduler)) {}

    void request_repaint() const {
        if (scheduler_) scheduler_->request_now();
    }
    void request_repaint_after(std::chrono::milliseconds delay) const {
        if (scheduler_) scheduler_->request_after(delay);
    }

private:
    std::shared_ptr<RepaintScheduler> scheduler_;
};

}  // namespace gui
