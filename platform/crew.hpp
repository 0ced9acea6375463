#pragma once
// The crew: a second set of pool threads for work made of many short
// parallel passes, such as the simulation's day (several passes a day,
// thousands of days a second). The shared pool's waiting threads spin and
// then yield their core; on a machine whose cores are all busy a yield gives
// the core to another program for a whole time slice, and the pass that
// waits for that thread stops with it. Crew threads instead spin a few
// microseconds and then sleep until work comes, and a thread that waits for
// its pass takes its pass's units, and those of the passes its units start,
// before it sleeps until the last one ends.
//
// A pass is `units` indices. The thread that starts it runs unit 0; the
// others are taken in increasing order by whichever thread is free, so units
// listed heaviest first start first, and no unit waits for a given thread.
// Units write only their own outputs, so which thread runs a unit changes no
// result.
//
// The crew is used inside a CrewScope: while one is open on a thread, the
// loops of pool.hpp called on it, and on the threads that run its units,
// run on the crew, on at most as many threads as the pool gave the scope.

#include <atomic>
#include <cstddef>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/cancel.hpp"

namespace platform {

namespace crew_detail {

struct Team;

// A pass as the crew sees it: `run(body, k)` runs unit k.
struct PassSpec {
    void (*run)(const void* body, std::size_t unit) = nullptr;
    const void* body = nullptr;
    std::size_t units = 0;
};

// A sequence of passes with a serial step after each: `between` runs on the
// thread that ended the pass's last unit and gives the next pass's units,
// or kNoMoreRounds.
inline constexpr std::size_t kNoMoreRounds = static_cast<std::size_t>(-1);
struct RoundsSpec {
    void (*unit)(const void* body, std::size_t unit) = nullptr;
    std::size_t (*between)(const void* body) = nullptr;
    const void* body = nullptr;
    std::size_t first_units = 0;
};

void run_rounds(const RoundsSpec& rounds);

// Unit k of a pass whose body and cancel flag `bound` points to.
template <class Bound>
void run_unit(const void* bound, std::size_t k) {
    const Bound& b = *static_cast<const Bound*>(bound);
    const CancelScope scope(b.flag);
    if (cancel_requested(b.flag)) throw Cancelled();
    (*b.body)(k);
}

// Runs every unit once and returns when all have ended; the first
// exception of a unit is thrown again here once the others have ended (units
// not yet started then are not started).
void run_pass(const PassSpec& pass);

// The team of the calling thread: its open scope's, or that of the pass whose
// unit it runs; null outside the crew.
Team* current_team();
int team_threads(const Team& team);
int team_seat();

}  // namespace crew_detail

// Makes the loops of pool.hpp on this thread run on the crew, on at most
// `threads` threads (this one included), until destroyed. Scopes nest; an
// inner scope keeps the outer one's team.
class CrewScope {
public:
    explicit CrewScope(int threads);
    ~CrewScope();
    CrewScope(const CrewScope&) = delete;
    CrewScope& operator=(const CrewScope&) = delete;

private:
    crew_detail::Team* team_ = nullptr;
    crew_detail::Team* previous_ = nullptr;
    bool owns_ = false;
};

// Whether the loops of pool.hpp on this thread run on the crew.
inline bool on_crew() { return crew_detail::current_team() != nullptr; }

// Calls body(k) for every k in [0, n), each once: k = 0 on the calling
// thread, the rest in increasing order by whichever crew thread is free.
template <class Body>
void crew_for(std::size_t n, Body&& body) {
    if (n == 0) return;
    struct Bound {
        std::remove_reference_t<Body>* body;
        const std::atomic<bool>* flag;
    };
    const Bound bound{&body, current_cancel_flag()};
    crew_detail::PassSpec spec;
    spec.body = &bound;
    spec.units = n;
    spec.run = &crew_detail::run_unit<Bound>;
    crew_detail::run_pass(spec);
}

// Calls body(lo, hi) on disjoint chunks covering [begin, end) of at most
// `grain` indices each, on the crew; the chunk bounds depend on nothing but
// the arguments.
template <class Body>
void crew_chunks(std::size_t begin, std::size_t end, std::size_t grain, Body&& body) {
    if (begin >= end) return;
    if (grain == 0) grain = 1;
    const std::size_t chunks = (end - begin + grain - 1) / grain;
    crew_for(chunks, [&](std::size_t c) {
        const std::size_t lo = begin + c * grain;
        const std::size_t hi = end - lo > grain ? lo + grain : end;
        body(lo, hi);
    });
}

// Passes one after another, each followed by a serial step: body(k) for
// every k in [0, units) of the pass, as crew_for does, then between(),
// which gives the next pass's units (0 for a pass of none) or kNoMoreRounds.
// between() runs on whichever thread ended the pass's last unit, so that no
// pass waits for a given thread to come back; it runs alone, after every
// unit of its pass and before any of the next. Outside the outermost level
// of a CrewScope the passes run as crew_for runs them, the steps on the
// calling thread. An exception of a unit or of between() ends the sequence
// and is thrown again here.
using crew_detail::kNoMoreRounds;
template <class Body, class Between>
void crew_rounds(std::size_t units, Body&& body, Between&& between) {
    struct Bound {
        std::remove_reference_t<Body>* body;
        std::remove_reference_t<Between>* between;
        const std::atomic<bool>* flag;
    };
    const Bound bound{&body, &between, current_cancel_flag()};
    crew_detail::RoundsSpec spec;
    spec.body = &bound;
    spec.first_units = units;
    spec.unit = &crew_detail::run_unit<Bound>;
    spec.between = [](const void* p) -> std::size_t {
        const Bound& b = *static_cast<const Bound*>(p);
        const CancelScope scope(b.flag);
        return (*b.between)();
    };
    crew_detail::run_rounds(spec);
}

// Threads the crew may use for the calling thread's passes (1 outside the crew).
inline int crew_threads() {
    const crew_detail::Team* team = crew_detail::current_team();
    return team ? crew_detail::team_threads(*team) : 1;
}

// The calling thread's seat in its team, from 0 to crew_threads() - 1, held
// by no other thread of the team while this one runs a unit; -1 outside the crew.
inline int crew_seat() { return crew_detail::team_seat(); }

}  // namespace platform
