#include "corvale/src/viewer/mod/worker_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace corvale::viewer {
namespace {

// Inputs that take a while to free, as a big raster's copies do.
struct SlowToFree {
    std::shared_ptr<std::atomic<bool>> freed;
    ~SlowToFree() {
        if (!freed) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        freed->store(true);
    }
    SlowToFree(std::shared_ptr<std::atomic<bool>> f) : freed(std::move(f)) {}
    SlowToFree(SlowToFree&& o) noexcept : freed(std::move(o.freed)) {}
};

// The program ends once no worker counts as running: by then every worker's
// captured inputs have been freed.
TEST(WorkerThread, CountsAsRunningUntilItsCapturesAreFreed) {
    // Workers other tests left behind end first.
    while (running_stage_workers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto freed = std::make_shared<std::atomic<bool>>(false);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    std::thread t = start_counted_thread([inputs = SlowToFree(freed), ran]() mutable { ran->store(true); });
    t.detach();
    while (running_stage_workers() > 0) std::this_thread::yield();
    EXPECT_TRUE(ran->load());
    EXPECT_TRUE(freed->load()) << "the count dropped while the inputs were still being freed";
}

}  // namespace
}  // namespace corvale::viewer
