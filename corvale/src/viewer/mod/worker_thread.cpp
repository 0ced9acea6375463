#include "corvale/src/viewer/mod/worker_thread.hpp"

#include <atomic>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "platform/error.hpp"

namespace corvale::viewer {

namespace {

std::atomic<std::size_t> g_running{0};

}  // namespace

std::thread start_counted_thread(std::move_only_function<void()> work) {
    // The work sits behind a pointer the thread empties itself: what the
    // thread object keeps after its function returns is freed only when the
    // thread ends, after the count has dropped.
    auto job = std::make_unique<std::move_only_function<void()>>(std::move(work));
    g_running.fetch_add(1);
    try {
        return std::thread([job = std::move(job)]() mutable {
            (*job)();
            job.reset();
            g_running.fetch_sub(1);
        });
    } catch (const std::system_error& e) {
        platform::fatal(fmt::format("failed to spawn thread: {}", e.what()));
    }
}

std::size_t running_stage_workers() { return g_running.load(); }

}  // namespace corvale::viewer
