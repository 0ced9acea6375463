#pragma once
// Stopping a long computation that nobody waits for any more. A thread runs
// it inside a CancelScope holding a flag; the computation checks between
// rows or iterations (check_cancelled, and every parallel loop of pool.hpp
// before each index) and, once the flag is set, unwinds with Cancelled. A
// check reads one atomic and changes no arithmetic, so a run that is never
// cancelled gives the same bits as one without any scope.

#include <atomic>
#include <exception>

namespace platform {

struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// The flag of the innermost scope on this thread; null outside any.
const std::atomic<bool>* current_cancel_flag();

// Installs `flag` for the current thread while alive (null: none).
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

inline bool cancel_requested(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Throws Cancelled when the current scope's flag is set.
inline void check_cancelled() {
    if (cancel_requested(current_cancel_flag())) throw Cancelled();
}

// For a hot serial loop (a flood, a heap): checks the current scope's flag
// once every `every` calls, so the check costs a counter.
class CancelPoll {
public:
    explicit CancelPoll(unsigned every = 4096) : flag_(current_cancel_flag()), every_(every) {}
    void operator()() {
        if (++count_ < every_) return;
        count_ = 0;
        if (cancel_requested(flag_)) throw Cancelled();
    }

private:
    const std::atomic<bool>* flag_;
    unsigned every_;
    unsigned count_ = 0;
};

}  // namespace platform
