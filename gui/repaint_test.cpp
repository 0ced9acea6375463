/*
 * Checks that the scheduler keeps a single pending time, the earliest one requested, and that
 * frames clear it and wakers hear of it as they should. Most tests pass explicit times offset from
 * one t0, so nothing sleeps and the results do not depend on how fast they run. The last test goes
 * through handles on several threads and uses the real clock.
 */
#include "gui/repaint.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Clock = gui::RepaintScheduler::Clock;
using ms = std::chrono::milliseconds;

TEST(Repaint, NothingRequestedMeansSleepUntilInput) {
    gui::RepaintScheduler s;
    const auto t0 = Clock::now();
    EXPECT_FALSE(s.due(t0));
    EXPECT_FALSE(s.wait_time(t0).has_value());
}

TEST(Repaint, EarliestRequestDecidesTheWait) {
    struct Case {
        const char* what;
        std::vector<int> requests_ms;  // relative to t0
        int at_ms;
        std::optional<int> wait_ms;
    };
    const Case cases[] = {
        {"one request ahead", {50}, 0, 50},
        {"the earlier of two", {100, 30}, 0, 30},
        {"a later request does not postpone", {30, 100}, 10, 20},
        {"due now", {0}, 0, 0},
        {"overdue", {10}, 40, 0},
    };
    for (const Case& c : cases) {
        gui::RepaintScheduler s;
        const auto t0 = Clock::now();
        for (int r : c.requests_ms) s.request_at(t0 + ms(r));
        // For requests 30 then 100 read at 10, the second returns early because 30 is already
        // pending, leaving a wait of 20.
        const auto wait = s.wait_time(t0 + ms(c.at_ms));
        // Fatal on a mismatch, since the next line dereferences both optionals.
        ASSERT_EQ(wait.has_value(), c.wait_ms.has_value()) << c.what;
        EXPECT_EQ(std::chrono::duration_cast<ms>(*wait).count(), *c.wait_ms) << c.what;
        EXPECT_EQ(s.due(t0 + ms(c.at_ms)), *c.wait_ms == 0) << c.what;
    }
}

TEST(Repaint, AFrameSatisfiesOnlyWhatIsDueByItsStart) {
    gui::RepaintScheduler s;
    const auto t0 = Clock::now();
    s.request_at(t0 + ms(50));
    s.frame_started(t0 + ms(10));  // an early frame (input): the request stays
    EXPECT_EQ(s.next(), t0 + ms(50));
    // The bound is inclusive: a frame starting exactly at the requested time clears it.
    s.frame_started(t0 + ms(50));
    EXPECT_FALSE(s.next().has_value());
    EXPECT_FALSE(s.wait_time(t0 + ms(60)).has_value());  // idle again
}

TEST(Repaint, WakerRunsOnlyWhenTheNextFrameMovesEarlier) {
    gui::RepaintScheduler s;
    int wakes = 0;
    s.set_waker([&] { ++wakes; });
    const auto t0 = Clock::now();
    s.request_at(t0 + ms(100));
    s.request_at(t0 + ms(200));  // later: the sleeping loop need not wake
    // An equal time counts as no earlier, so it does not wake either.
    s.request_at(t0 + ms(100));
    EXPECT_EQ(wakes, 1);
    s.request_at(t0 + ms(20));
    EXPECT_EQ(wakes, 2);
    s.set_waker(nullptr);
    // Earlier than the pending 20 ms, so it gets past the early return and reaches the empty
    // waker.
    s.request_at(t0);
    EXPECT_EQ(wakes, 2);
}

TEST(Repaint, RequestsFromManyThreads) {
    auto s = std::make_shared<gui::RepaintScheduler>();
    std::atomic<int> wakes{0};
    s->set_waker([&] { ++wakes; });
    const gui::RepaintHandle handle(s);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([handle] {
            for (int k = 0; k < 200; ++k) handle.request_repaint_after(ms(1000 + k));
            handle.request_repaint();
        });
    for (auto& t : threads) t.join();
    // Each thread ends by requesting its current time, which has passed once it is joined, so a
    // frame is due however the threads interleave.
    EXPECT_TRUE(s->due(Clock::now()));
    // The exact count depends on interleaving; only the first request, finding nothing pending, is
    // sure to wake.
    EXPECT_GE(wakes.load(), 1);
    gui::RepaintHandle().request_repaint();  // an empty handle is harmless
}

}  // namespace
