#pragma once
// The shared data-parallel pool (oneTBB). Kernels give each index, row or
// chunk to one task; tasks write only their own outputs, so no locks. The
// loops carry the caller's cancel flag (cancel.hpp) into their tasks and
// check it before each index or chunk. Inside a CrewScope (crew.hpp) the
// same loops run on the crew instead, whose idle threads sleep.

#include <atomic>
#include <cstddef>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "platform/cancel.hpp"
#include "platform/crew.hpp"

namespace platform {

// Calls body(i) for every i in [begin, end), in parallel.
template <class Body>
void parallel_for(std::size_t begin, std::size_t end, Body&& body) {
    if (begin >= end) return;
    if (on_crew()) {
        crew_for(end - begin, [&](std::size_t k) { body(begin + k); });
        return;
    }
    const std::atomic<bool>* flag = current_cancel_flag();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          const CancelScope scope(flag);
                          for (std::size_t i = r.begin(); i != r.end(); ++i) {
                              if (cancel_requested(flag)) throw Cancelled();
                              body(i);
                          }
                      });
}

// Calls body(lo, hi) on disjoint chunks covering [begin, end) of at most
// `grain` indices each. The chunk bounds do not depend on the thread count.
template <class Body>
void parallel_chunks(std::size_t begin, std::size_t end, std::size_t grain, Body&& body) {
    if (begin >= end) return;
    if (grain == 0) grain = 1;
    if (on_crew()) {
        crew_chunks(begin, end, grain, body);
        return;
    }
    const std::size_t chunks = (end - begin + grain - 1) / grain;
    const std::atomic<bool>* flag = current_cancel_flag();
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        const CancelScope scope(flag);
        if (cancel_requested(flag)) throw Cancelled();
        const std::size_t lo = begin + c * grain;
        const std::size_t hi = lo + grain < end ? lo + grain : end;
        body(lo, hi);
    });
}

// Calls body(0) on the calling thread and body(1) to body(n - 1) on the
// pool, each once. The pool's tasks take the indices in order, whichever
// thread runs them, so with the jobs listed heaviest first the heavy ones
// start first. The caller's job keeps its data in the caller's cache: a
// loop that gives it the same big job every time reads it warm there.
template <class Body>
void caller_first(std::size_t n, Body&& body) {
    if (n == 0) return;
    if (on_crew()) {
        crew_for(n, body);
        return;
    }
    const std::atomic<bool>* flag = current_cancel_flag();
    std::atomic<std::size_t> next{1};
    tbb::task_group rest;
    if (n > 1) {
        rest.run([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(1, n, 1),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    const CancelScope scope(flag);
                    for (std::size_t k = r.begin(); k != r.end(); ++k) {
                        if (cancel_requested(flag)) throw Cancelled();
                        body(next.fetch_add(1, std::memory_order_relaxed));
                    }
                },
                tbb::simple_partitioner());
        });
    }
    try {
        if (cancel_requested(flag)) throw Cancelled();
        body(std::size_t{0});
    } catch (...) {
        rest.cancel();
        rest.wait();
        throw;
    }
    rest.wait();
}

// Runs f on an arena of exactly n threads; parallel loops inside use at most
// n. Tests use it to show results do not depend on the thread count.
template <class F>
decltype(auto) with_threads(int n, F&& f) {
    tbb::task_arena arena(n);
    return arena.execute(std::forward<F>(f));
}

// Runs f so that a thread waiting inside it takes up only work that f
// started: a big job nested in a loop of small ones is not held up by them.
// (A crew thread always waits so.)
template <class F>
decltype(auto) isolated(F&& f) {
    if (on_crew()) return std::forward<F>(f)();
    return tbb::this_task_arena::isolate(std::forward<F>(f));
}

// Threads available to the current arena, or to the crew's team inside a CrewScope.
inline int pool_threads() { return on_crew() ? crew_threads() : tbb::this_task_arena::max_concurrency(); }

// The calling thread's slot in the current arena (or its seat in the crew's
// team), from 0 to pool_threads() - 1, held by no other running thread; -1
// outside an arena.
inline int thread_slot() { return on_crew() ? crew_seat() : tbb::this_task_arena::current_thread_index(); }

}  // namespace platform
