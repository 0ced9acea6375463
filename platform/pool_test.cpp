#include "platform/pool.hpp"

#include <atomic>
#include <vector>
#include <thread>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(Pool, WithThreadsLimitsConcurrency) {
    for (int n : {1, 2, 8}) {
        EXPECT_EQ(platform::with_threads(n, [] { return platform::pool_threads(); }), n);
    }
}

TEST(Pool, ChunksCoverRangeOnce) {
    std::vector<int> hits(1001, 0);
    platform::with_threads(4, [&] {
        platform::parallel_chunks(0, hits.size(), 64, [&](std::size_t lo, std::size_t hi) {
            for (auto i = lo; i < hi; ++i) hits[i] += 1;
        });
    });
    for (int h : hits) EXPECT_EQ(h, 1);
}


// The first job runs on the calling thread, every job once, on any thread count.
TEST(Pool, CallerFirstRunsEachJobOnceTheFirstOnTheCaller) {
    for (const int threads : {1, 2, 8}) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{37}}) {
            std::vector<std::atomic<int>> hits(n);
            std::thread::id first;
            std::thread::id caller;
            platform::with_threads(threads, [&] {
                caller = std::this_thread::get_id();
                platform::caller_first(n, [&](std::size_t k) {
                    if (k == 0) first = std::this_thread::get_id();
                    hits[k].fetch_add(1);
                });
            });
            for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(hits[k].load(), 1) << threads << " threads, job " << k;
            if (n > 0) {
                EXPECT_EQ(first, caller) << threads;
            }
        }
    }
}

// A job that throws, on the caller or on the pool, ends the loop with its
// exception, and no task is left running.
TEST(Pool, CallerFirstPassesOnAJobsException) {
    for (const std::size_t thrower : {std::size_t{0}, std::size_t{5}}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(platform::with_threads(4, [&] {
                         platform::caller_first(20, [&](std::size_t k) {
                             ran.fetch_add(1);
                             if (k == thrower) throw std::runtime_error("job failed");
                         });
                     }),
                     std::runtime_error);
        EXPECT_GE(ran.load(), 1);
    }
}

}  // namespace

namespace {

// A loop inside a cancel scope stops at its next index once the flag is
// set, nested loops and serial checks included; outside any scope, or with
// the flag clear, every index runs.
TEST(Cancel, LoopsStopOnceTheFlagIsSetAndOnlyThen) {
    std::atomic<bool> flag{false};
    std::atomic<std::size_t> ran{0};
    {
        const platform::CancelScope scope(&flag);
        platform::parallel_for(0, 1000, [&](std::size_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 1000u);
        EXPECT_NO_THROW(platform::check_cancelled());

        ran = 0;
        EXPECT_THROW(platform::parallel_chunks(0, 100000, 10,
                                               [&](std::size_t lo, std::size_t) {
                                                   if (lo == 500) flag.store(true);
                                                   // A nested loop sees the caller's flag.
                                                   platform::parallel_for(0, 10, [&](std::size_t) { ran.fetch_add(1); });
                                               }),
                     platform::Cancelled);
        EXPECT_LT(ran.load(), 100000u);
        EXPECT_THROW(platform::check_cancelled(), platform::Cancelled);
    }
    // The scope is gone: nothing is cancelled any more.
    EXPECT_EQ(platform::current_cancel_flag(), nullptr);
    ran = 0;
    platform::parallel_for(0, 1000, [&](std::size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 1000u);
}

}  // namespace
