#include "platform/crew.hpp"

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pool.hpp"

namespace {

// Busy work of a few microseconds, so that passes really spread.
void churn(std::size_t k) {
    volatile std::size_t x = k;
    for (int i = 0; i < 2000; ++i) x = x * 31 + 7;
}

// Marks the calling thread's seat while a unit runs and fails when another
// thread holds it, or when the seat is outside the team.
struct SeatWatch {
    explicit SeatWatch(int threads) : held(static_cast<std::size_t>(threads)) {}
    void enter() {
        const int seat = platform::crew_seat();
        ASSERT_GE(seat, 0);
        ASSERT_LT(seat, static_cast<int>(held.size()));
        const int running = inside.fetch_add(1) + 1;
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
        EXPECT_FALSE(held[static_cast<std::size_t>(seat)].exchange(true)) << "seat " << seat << " held twice";
        seat_of_unit = seat;
    }
    void leave() {
        held[static_cast<std::size_t>(seat_of_unit)].store(false);
        inside.fetch_sub(1);
    }
    std::vector<std::atomic<bool>> held;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    static thread_local int seat_of_unit;
};
thread_local int SeatWatch::seat_of_unit = -1;

TEST(Crew, ForRunsEveryUnitOnceTheFirstOnTheCaller) {
    for (const int threads : {1, 2, 8}) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{300}}) {
            std::vector<std::atomic<int>> hits(n);
            std::thread::id first;
            const platform::CrewScope scope(threads);
            EXPECT_EQ(platform::crew_threads(), threads);
            platform::crew_for(n, [&](std::size_t k) {
                if (k == 0) first = std::this_thread::get_id();
                churn(k);
                hits[k].fetch_add(1);
            });
            for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(hits[k].load(), 1) << threads << " threads, unit " << k;
            if (n > 0) {
                EXPECT_EQ(first, std::this_thread::get_id());
            }
        }
    }
}

// Passes started inside units, two deep: every unit once, never more
// threads at a time than the team has, and no seat held by two threads.
TEST(Crew, NestedPassesKeepTheTeamsThreadsAndSeats) {
    for (const int threads : {2, 3, 8}) {
        SeatWatch watch(threads);
        std::vector<std::atomic<int>> hits(20 * 15 * 4);
        const platform::CrewScope scope(threads);
        platform::crew_for(20, [&](std::size_t a) {
            platform::crew_for(15, [&](std::size_t b) {
                platform::crew_chunks(0, 10, 3, [&](std::size_t lo, std::size_t hi) {
                    watch.enter();
                    churn(lo);
                    hits[(a * 15 + b) * 4 + lo / 3].fetch_add(static_cast<int>(hi - lo));
                    watch.leave();
                });
            });
        });
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].load(), i % 4 == 3 ? 1 : 3) << threads << " threads, chunk " << i;
        }
        EXPECT_LE(watch.most.load(), threads);
    }
}

// Each round's units run after the step before it and before the step
// after it; a round may have no units; the steps run one at a time.
TEST(Crew, RoundsRunEachStepBetweenWholeRounds) {
    for (const int threads : {1, 2, 8}) {
        constexpr std::size_t kRounds = 200;
        std::vector<std::size_t> units_of(kRounds + 1);
        for (std::size_t r = 0; r <= kRounds; ++r) units_of[r] = r % 7 == 3 ? 0 : 1 + (r * 5) % 23;
        std::vector<std::atomic<int>> hits(kRounds * 32);
        std::atomic<std::size_t> round{0};
        std::atomic<int> in_step{0};
        std::size_t steps = 0;
        const platform::CrewScope scope(threads);
        platform::crew_rounds(
            units_of[0],
            [&](std::size_t k) {
                EXPECT_EQ(in_step.load(), 0);
                churn(k);
                hits[round.load() * 32 + k].fetch_add(1);
            },
            [&] {
                EXPECT_EQ(in_step.fetch_add(1), 0);
                const std::size_t r = round.load();
                for (std::size_t k = 0; k < 32; ++k) EXPECT_EQ(hits[r * 32 + k].load(), k < units_of[r] ? 1 : 0) << r;
                ++steps;
                in_step.fetch_sub(1);
                if (r + 1 == kRounds) return platform::kNoMoreRounds;
                round.store(r + 1);
                return units_of[r + 1];
            });
        EXPECT_EQ(steps, kRounds) << threads;
    }
}

// A round of one unit is not shown to the crew: it runs on the thread that
// ran the step before it, so a light round's data stays in that thread's
// cache, even while other threads watch for work after a wide round.
TEST(Crew, ARoundOfOneUnitRunsOnTheThreadOfTheStepBeforeIt) {
    for (const int threads : {2, 8}) {
        constexpr std::size_t kRounds = 400;
        std::size_t round = 0;
        std::thread::id stepped = std::this_thread::get_id();
        std::vector<std::thread::id> ran(kRounds);
        const platform::CrewScope scope(threads);
        const auto units_of = [](std::size_t r) { return r % 2 == 0 ? std::size_t{1} : std::size_t{16}; };
        platform::crew_rounds(
            units_of(0),
            [&](std::size_t k) {
                churn(k);
                if (units_of(round) == 1) ran[round] = std::this_thread::get_id();
            },
            [&] {
                if (units_of(round) == 1) {
                    EXPECT_EQ(ran[round], stepped) << threads << " threads, round " << round;
                }
                stepped = std::this_thread::get_id();
                if (++round == kRounds) return platform::kNoMoreRounds;
                return units_of(round);
            });
    }
}

// Inside a scope the pool's loops run on the crew, with its threads and seats.
TEST(Crew, PoolLoopsRunOnTheCrewInsideAScope) {
    for (const int threads : {1, 2, 8}) {
        const platform::CrewScope scope(threads);
        EXPECT_EQ(platform::pool_threads(), threads);
        EXPECT_EQ(platform::thread_slot(), 0);
        SeatWatch watch(threads);
        std::vector<std::atomic<int>> hits(1000);
        platform::parallel_chunks(0, hits.size(), 7, [&](std::size_t lo, std::size_t hi) {
            watch.enter();
            EXPECT_EQ(platform::thread_slot(), platform::crew_seat());
            for (std::size_t i = lo; i < hi; ++i) hits[i].fetch_add(1);
            churn(lo);
            watch.leave();
        });
        platform::caller_first(50, [&](std::size_t k) { hits[k].fetch_add(1); });
        platform::parallel_for(0, 50, [&](std::size_t k) { platform::isolated([&] { hits[k].fetch_add(1); }); });
        for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), i < 50 ? 3 : 1) << i;
    }
    EXPECT_FALSE(platform::on_crew());
    EXPECT_EQ(platform::crew_seat(), -1);
}

// A unit's or a step's exception ends the pass or the rounds and comes out
// of the call; the crew goes on working afterwards.
TEST(Crew, ExceptionsComeOutOfTheCall) {
    for (const int threads : {1, 8}) {
        const platform::CrewScope scope(threads);
        for (const std::size_t thrower : {std::size_t{0}, std::size_t{17}}) {
            EXPECT_THROW(platform::crew_for(40,
                                            [&](std::size_t k) {
                                                churn(k);
                                                if (k == thrower) throw std::runtime_error("unit failed");
                                            }),
                         std::runtime_error);
        }
        int steps = 0;
        EXPECT_THROW(platform::crew_rounds(
                         10, [&](std::size_t k) { if (k == 4 && steps == 2) throw std::runtime_error("unit failed"); },
                         [&] { return ++steps < 10 ? std::size_t{10} : platform::kNoMoreRounds; }),
                     std::runtime_error);
        EXPECT_EQ(steps, 2);
        steps = 0;
        EXPECT_THROW(platform::crew_rounds(
                         5, [&](std::size_t k) { churn(k); },
                         [&]() -> std::size_t {
                             if (++steps == 3) throw std::logic_error("step failed");
                             return 5;
                         }),
                     std::logic_error);
        EXPECT_EQ(steps, 3);
        std::atomic<int> ran{0};
        platform::crew_for(100, [&](std::size_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 100);
    }
}

// The caller's cancel flag reaches the units, which stop at the next unit.
TEST(Crew, UnitsStopOnceTheCancelFlagIsSet) {
    std::atomic<bool> flag{false};
    std::atomic<int> ran{0};
    const platform::CancelScope cancel(&flag);
    const platform::CrewScope scope(8);
    EXPECT_THROW(platform::crew_for(100000,
                                    [&](std::size_t k) {
                                        if (k == 100) flag.store(true);
                                        ran.fetch_add(1);
                                    }),
                 platform::Cancelled);
    EXPECT_LT(ran.load(), 100000);
}

}  // namespace
