#pragma once
// One generation stage's place in the tool: its output, timings, the
// background worker computing it and whether it is stale. A worker is a
// thread of its own that shares only a write-once result cell with the
// application; the application tests the cell without blocking. A worker
// nobody waits for any more is cancelled: its stage stops at its next check
// between rows or iterations and its result is never used.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "platform/error.hpp"

namespace corvale::viewer {

// What a worker leaves behind when its stage function threw.
struct WorkerPanicked {};
// What a cancelled worker leaves behind.
struct WorkerCancelled {};

template <class Output>
struct StageResultCell {
    using Outcome = std::variant<std::monostate, Output, platform::Error, WorkerPanicked, WorkerCancelled>;
    Outcome outcome;
    // Set (release) once `outcome` is written; the application reads the
    // outcome only after seeing it (acquire) and joining the thread.
    std::atomic<bool> done{false};
    // Set by the application when it no longer wants the result.
    std::atomic<bool> cancel{false};
};

// The thread and the application's reference to its cell. Dropping it
// detaches a thread that has not been joined: an abandoned worker runs to
// its end and frees its own copy of the inputs and its cell.
template <class Output>
class StageWorker {
public:
    StageWorker(std::thread thread, std::shared_ptr<StageResultCell<Output>> cell)
        : thread_(std::move(thread)), cell_(std::move(cell)) {}
    StageWorker(StageWorker&&) noexcept = default;
    StageWorker& operator=(StageWorker&& other) noexcept {
        if (this != &other) {
            release();
            thread_ = std::move(other.thread_);
            cell_ = std::move(other.cell_);
        }
        return *this;
    }
    StageWorker(const StageWorker&) = delete;
    StageWorker& operator=(const StageWorker&) = delete;
    ~StageWorker() { release(); }

    bool finished() const { return cell_->done.load(std::memory_order_acquire); }
    // Asks the stage to stop at its next check; its result will be dropped.
    void cancel() {
        if (cell_) cell_->cancel.store(true, std::memory_order_relaxed);
    }

    // Joins the finished thread and takes its outcome.
    typename StageResultCell<Output>::Outcome take() {
        if (thread_.joinable()) thread_.join();
        return std::move(cell_->outcome);
    }

private:
    // A worker let go unjoined is not waited for: it is cancelled too.
    void release() {
        if (thread_.joinable()) {
            cancel();
            thread_.detach();
        }
        cell_.reset();
    }

    std::thread thread_;
    std::shared_ptr<StageResultCell<Output>> cell_;
};

using StageDuration = std::chrono::nanoseconds;
using StageClock = std::chrono::steady_clock;

template <class Output>
struct StageSlot {
    std::optional<Output> output;
    std::optional<StageDuration> elapsed;        // of the last successful run
    std::optional<StageClock::time_point> started;  // of the latest worker
    std::optional<StageWorker<Output>> worker;
    // The one worker left running by the last invalidation, cancelled. No
    // new worker starts until it has stopped, which it does at its next
    // check, so dragging a slider over a long stage keeps at most one
    // abandoned copy of the inputs alive per stage.
    std::optional<StageWorker<Output>> abandoned;
    bool pending = true;

    // Back to pending and idle: output and timings dropped, a running
    // worker abandoned and cancelled (its result is never used).
    void clear() {
        pending = true;
        output.reset();
        elapsed.reset();
        started.reset();
        if (worker) {
            // A worker only starts once the previous abandoned one has
            // finished, so the one replaced here is done: join it.
            if (abandoned) (void)abandoned->take();
            worker->cancel();
            abandoned = std::move(worker);
            worker.reset();
        }
    }

    // True while the abandoned worker still runs; a finished one is joined
    // and dropped.
    bool abandoned_running() {
        if (!abandoned) return false;
        if (!abandoned->finished()) return true;
        (void)abandoned->take();
        abandoned.reset();
        return false;
    }
};

}  // namespace corvale::viewer
