#include "gui/repaint.hpp"

namespace gui {

void RepaintScheduler::request_at(Clock::time_point when) {
    {
        std::lock_guard lock(mutex_);
        if (next_ && *next_ <= when) return;
        next_ = when;
    }
    // Not under mutex_: the waker talks to the display and may be slow.
    // wake_mutex_ lets set_waker wait for a wake in flight, so none runs
    // after the window system has been shut down.
    std::lock_guard wake_lock(wake_mutex_);
    if (waker_) waker_();
}

void RepaintScheduler::frame_started(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (next_ && *next_ <= now) next_.reset();
}

bool RepaintScheduler::due(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return next_ && *next_ <= now;
}

std::optional<RepaintScheduler::Clock::duration> RepaintScheduler::wait_time(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (!next_) return std::nullopt;
    if (*next_ <= now) return Clock::duration::zero();
    return *next_ - now;
}

std::optional<RepaintScheduler::Clock::time_point> RepaintScheduler::next() const {
    std::lock_guard lock(mutex_);
    return next_;
}

void RepaintScheduler::set_waker(std::function<void()> waker) {
    std::lock_guard lock(wake_mutex_);
    waker_ = std::move(waker);
}

}  // namespace gui
