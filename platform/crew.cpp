#include "platform/crew.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace crew_detail {

namespace {
struct Pass;
}

struct Team;

namespace {

// A crew thread with nothing to do watches for work this long before it
// sleeps, so that passes that follow each other closely find it awake; but
// only kWatchers threads watch at a time and the others sleep at once, for
// on light days threads that all watch burn more time than the work takes.
// A thread waiting for the last units of its pass, which holds up whatever
// comes after the pass, watches longer, since a sleeping thread may wait a
// whole time slice to run again once woken on a busy machine.
constexpr std::chrono::microseconds kIdleSpin{20};
constexpr std::chrono::microseconds kWaitSpin{100};
constexpr int kWatchers = 1;
constexpr std::size_t kSlots = 64;
constexpr int kMaxSeats = 64;
constexpr std::uint32_t kHeld = 1u << 31;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Spins until done() or the budget is spent; true when done() held.
template <class Done>
bool spin_until(std::chrono::microseconds budget, Done done) {
    const auto until = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
            relax();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}

struct Rounds;

struct Pass {
    PassSpec spec;
    std::atomic<Team*> team{nullptr};
    const Pass* parent = nullptr;  // the pass whose unit started this one
    Rounds* rounds = nullptr;      // set for a round of crew_rounds
    std::uint64_t order = 0;       // later passes are served first: they sit inside earlier ones' units
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::atomic<bool> starter_asleep{false};
};

// A pass's place. `users` counts the threads looking at the pass, plus
// kHeld while its starter holds it; the slot is free at 0, so a pass is
// never used again while a thread still looks at it, and no thread waits
// for another to stop looking. Threads take units only while `live`. The
// starter sleeps on `wake`.
struct alignas(64) Slot {
    Pass pass;
    std::atomic<bool> live{false};
    std::atomic<std::uint32_t> users{0};
    std::atomic<std::uint32_t> wake{0};
};

struct Crew {
    std::array<Slot, kSlots> slots;
    std::atomic<std::uint32_t> epoch{0};  // bumped at every new pass; idle threads sleep on it
    std::atomic<int> sleepers{0};
    std::atomic<int> spinners{0};
    std::atomic<std::uint64_t> passes{0};
    // Passes started inside units or steps (crew_for) that have not ended:
    // such passes tend to follow each other, as a big job's loops do.
    std::atomic<int> inner_passes{0};
    int members = 0;
};

}  // namespace

struct Team {
    int limit = 1;
    // Bit s is set while seat s is held; seat 0 belongs to the scope's thread.
    std::atomic<std::uint64_t> seats{1};
    // The parent of the team's rounds (crew_rounds), so that the thread
    // waiting for them helps only these. Kept here, as the team outlives
    // every look at its passes.
    Pass anchor;
    // Whether the thread that started the rounds sleeps with the idle crew
    // (kept here too, as the rounds end once it sees them over).
    std::atomic<bool> starter_asleep{false};
};

namespace {

struct Rounds {
    const RoundsSpec* spec = nullptr;
    Team* team = nullptr;
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
};

thread_local Team* t_team = nullptr;
thread_local const Pass* t_pass = nullptr;
thread_local int t_seat = -1;

void member_main(Crew& crew);

// The crew's threads, started at the first pass that can use them and kept
// for the life of the process (they sleep when idle).
Crew& the_crew() {
    static Crew* crew = [] {
        auto* c = new Crew;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        c->members = static_cast<int>(std::min<unsigned>(cores, kMaxSeats)) - 1;
        for (int i = 0; i < c->members; ++i) {
            std::thread thread(member_main, std::ref(*c));
            const std::string name = "crew-" + std::to_string(i + 1);
            pthread_setname_np(thread.native_handle(), name.c_str());
            thread.detach();
        }
        return c;
    }();
    return *crew;
}

std::uint64_t seat_mask(const Team& team) {
    return team.limit >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << team.limit) - 1;
}

bool takes_seat(Team& team, int& seat) {
    std::uint64_t held = team.seats.load();
    for (;;) {
        const std::uint64_t open = ~held & seat_mask(team);
        if (open == 0) return false;
        const int s = std::countr_zero(open);
        if (team.seats.compare_exchange_weak(held, held | (std::uint64_t{1} << s))) {
            seat = s;
            return true;
        }
    }
}

void leaves_seat(Team& team, int seat) { team.seats.fetch_and(~(std::uint64_t{1} << seat)); }

int seats_held(const Team& team) { return std::popcount(team.seats.load()); }

bool descends_from(const Pass* pass, const Pass* ancestor) {
    for (const Pass* p = pass->parent; p != nullptr; p = p->parent) {
        if (p == ancestor) return true;
    }
    return false;
}

void fail(Pass& pass) {
    if (!pass.failed.exchange(true)) pass.error = std::current_exception();
    pass.stop.store(true);
}

// Counts `n` more units of the pass as ended; true when they were its last.
bool ended(Pass& pass, std::size_t n) { return pass.done.fetch_add(n) + n == pass.spec.units; }

// A free slot, held, with its pass cleared for `spec`; null when all are taken.
Slot* hold_slot(Crew& crew, const PassSpec& spec, Team* team, const Pass* parent) {
    for (Slot& slot : crew.slots) {
        std::uint32_t free = 0;
        if (slot.users.load() != 0 || !slot.users.compare_exchange_strong(free, kHeld)) continue;
        Pass& p = slot.pass;
        p.spec = spec;
        p.team.store(team);
        p.parent = parent;
        p.rounds = nullptr;
        p.next.store(0);
        p.done.store(0);
        p.stop.store(false);
        p.failed.store(false);
        p.error = nullptr;
        p.starter_asleep.store(false);
        return &slot;
    }
    return nullptr;
}

// Takes the pass away from the crew and lets the slot go once nobody looks at it.
void retire(Slot& slot) {
    slot.live.store(false);
    slot.pass.error = nullptr;
    slot.users.fetch_sub(kHeld);
}

// Shows a held pass to the crew and wakes the threads it can use that are
// not watching already.
void publish(Crew& crew, Slot& slot) {
    Pass& pass = slot.pass;
    pass.order = crew.passes.fetch_add(1) + 1;
    slot.live.store(true);
    crew.epoch.fetch_add(1);
    const Team& team = *pass.team.load();
    const auto want = static_cast<int>(std::min<std::size_t>(pass.spec.units - 1, static_cast<std::size_t>(team.limit)));
    const int wake = std::min(want, team.limit - seats_held(team)) - crew.spinners.load();
    if (wake > 0 && crew.sleepers.load() > 0) futex_wake(crew.epoch, wake);
}

// Runs units of the pass until none is left to take, as the team's thread
// in `seat`. Returns whether this thread ended the pass's last unit.
bool work_on(Pass& pass, int seat) {
    Team* const team = t_team;
    const Pass* const outer = t_pass;
    const int outer_seat = t_seat;
    t_team = pass.team.load();
    t_pass = &pass;
    t_seat = seat;
    bool last = false;
    for (;;) {
        const std::size_t k = pass.next.fetch_add(1);
        if (k >= pass.spec.units) break;
        if (!pass.stop.load()) {
            try {
                pass.spec.run(pass.spec.body, k);
            } catch (...) {
                fail(pass);
            }
        }
        last = ended(pass, 1) || last;
    }
    t_team = team;
    t_pass = outer;
    t_seat = outer_seat;
    return last;
}

// The rounds' starter sleeps with the idle crew: all are woken only when it
// does sleep, not at the end of every run of rounds.
void finish_rounds(Crew& crew, Rounds& rounds) {
    const Team& team = *rounds.team;
    rounds.finished.store(true);
    crew.epoch.fetch_add(1);
    if (team.starter_asleep.load()) futex_wake(crew.epoch, INT_MAX);
}

// The thread that ended a round's last unit goes on: it runs the step
// between rounds, shows the next round and works on it, and so on for as
// long as it is the one to end a round. No thread waits for another here.
void carry_on(Crew& crew, Rounds& rounds, Slot* ended_slot, int seat) {
    for (;;) {
        if (ended_slot != nullptr) {
            const bool failed = ended_slot->pass.failed.load();
            if (failed) rounds.error = ended_slot->pass.error;
            retire(*ended_slot);
            if (failed) {
                rounds.failed.store(true);
                finish_rounds(crew, rounds);
                return;
            }
        }
        Team* const team = t_team;
        const Pass* const outer = t_pass;
        const int outer_seat = t_seat;
        t_team = rounds.team;
        t_pass = &rounds.team->anchor;
        t_seat = seat;
        std::size_t units = kNoMoreRounds;
        try {
            units = rounds.spec->between(rounds.spec->body);
        } catch (...) {
            rounds.error = std::current_exception();
            rounds.failed.store(true);
        }
        if (units == kNoMoreRounds || rounds.failed.load()) {
            t_team = team;
            t_pass = outer;
            t_seat = outer_seat;
            finish_rounds(crew, rounds);
            return;
        }
        ended_slot = nullptr;
        const PassSpec spec{rounds.spec->unit, rounds.spec->body, units};
        Slot* const slot = units > 1 ? hold_slot(crew, spec, rounds.team, &rounds.team->anchor) : nullptr;
        bool last = true;
        if (slot == nullptr) {
            // A round of one unit (or none, or no slot free) runs here alone.
            // Shown to the crew, a watching thread could take a one-unit
            // round first, and a light day's data would move between caches
            // from round to round.
            try {
                for (std::size_t k = 0; k < units; ++k) spec.run(spec.body, k);
            } catch (...) {
                rounds.error = std::current_exception();
                rounds.failed.store(true);
            }
        } else {
            slot->pass.rounds = &rounds;
            slot->users.fetch_add(1);
            publish(crew, *slot);
            last = work_on(slot->pass, seat);
            slot->users.fetch_sub(1);
            ended_slot = slot;
        }
        t_team = team;
        t_pass = outer;
        t_seat = outer_seat;
        if (!last) return;
    }
}

// The slot of the pass this thread should help, counted in its users, or
// null. A crew thread takes the latest pass that has units left and a seat
// free in its team; a waiting starter only passes started inside its own.
Slot* pick(Crew& crew, const Pass* within) {
    Slot* best = nullptr;
    std::uint64_t best_order = 0;
    for (Slot& slot : crew.slots) {
        if (!slot.live.load(std::memory_order_relaxed)) continue;
        slot.users.fetch_add(1);
        const Pass& p = slot.pass;
        const bool open = slot.live.load() && p.next.load() < p.spec.units && !p.stop.load() &&
                          (within ? descends_from(&p, within) : seats_held(*p.team.load()) < p.team.load()->limit);
        if (open && (best == nullptr || p.order > best_order)) {
            if (best) best->users.fetch_sub(1);
            best = &slot;
            best_order = p.order;
        } else {
            slot.users.fetch_sub(1);
        }
    }
    return best;
}

// Helps the pass in `slot` (counted in its users) and leaves it. A seated
// thread (one waiting inside its team's work) keeps its seat.
void help(Crew& crew, Slot& slot, bool seated) {
    Pass& pass = slot.pass;
    Team& team = *pass.team.load();
    int seat = t_seat;
    if (!seated && !takes_seat(team, seat)) {
        slot.users.fetch_sub(1);
        return;
    }
    const bool last = work_on(pass, seat);
    Rounds* const rounds = last ? pass.rounds : nullptr;
    if (last && rounds == nullptr && pass.starter_asleep.load()) {
        slot.wake.fetch_add(1);
        futex_wake(slot.wake, INT_MAX);
    }
    // The seat goes before the look, for the scope waits for both before it
    // ends the team; the thread that goes on with the rounds keeps its seat.
    if (!seated && rounds == nullptr) leaves_seat(team, seat);
    slot.users.fetch_sub(1);
    if (rounds) {
        carry_on(crew, *rounds, &slot, seat);
        if (!seated) leaves_seat(team, seat);
    }
}

// Counts the calling thread among the watchers if there is room; a thread
// counted there is one that publish() need not wake.
bool becomes_watcher(Crew& crew) {
    int watching = crew.spinners.load();
    while (watching < kWatchers) {
        if (crew.spinners.compare_exchange_weak(watching, watching + 1)) return true;
    }
    return false;
}

// Watches for a new pass as one of the watchers, if there is room, or
// while a job's inner loop is running, since the next loop of that job is
// likely to follow within the watch; true when one came.
bool watches(Crew& crew, std::uint32_t seen, const auto& over) {
    if (crew.inner_passes.load() > 0) {
        crew.spinners.fetch_add(1);
    } else if (!becomes_watcher(crew)) {
        return false;
    }
    const bool news = spin_until(kIdleSpin, [&] { return over() || crew.epoch.load(std::memory_order_relaxed) != seen; });
    crew.spinners.fetch_sub(1);
    return news;
}

void member_main(Crew& crew) {
    for (;;) {
        const std::uint32_t seen = crew.epoch.load();
        if (Slot* slot = pick(crew, nullptr)) {
            help(crew, *slot, false);
            continue;
        }
        if (watches(crew, seen, [] { return false; })) continue;
        crew.sleepers.fetch_add(1);
        futex_wait(crew.epoch, seen);
        crew.sleepers.fetch_sub(1);
    }
}

void run_serially(const PassSpec& spec) {
    for (std::size_t k = 0; k < spec.units; ++k) spec.run(spec.body, k);
}

}  // namespace

Team* current_team() { return t_team; }

int team_threads(const Team& team) { return team.limit; }

int team_seat() { return t_team ? t_seat : -1; }

void run_pass(const PassSpec& spec) {
    Team* const team = t_team;
    if (team == nullptr || team->limit <= 1 || spec.units <= 1) {
        run_serially(spec);
        return;
    }
    Crew& crew = the_crew();
    Slot* const slot = hold_slot(crew, spec, team, t_pass);
    if (slot == nullptr) {
        run_serially(spec);
        return;
    }
    Pass& pass = slot->pass;
    pass.next.store(1);  // unit 0 is this thread's
    crew.inner_passes.fetch_add(1);
    publish(crew, *slot);

    const Pass* const outer = t_pass;
    t_pass = &pass;
    try {
        spec.run(spec.body, 0);
    } catch (...) {
        fail(pass);
    }
    t_pass = outer;
    ended(pass, 1);
    work_on(pass, t_seat);
    const auto finished = [&] { return pass.done.load() == spec.units; };
    while (!finished()) {
        const std::uint32_t seen = crew.epoch.load();
        if (Slot* inner = pick(crew, &pass)) {
            help(crew, *inner, true);
            continue;
        }
        // Spin while the last units may end soon or a unit may start a pass to help with.
        spin_until(kWaitSpin, [&] { return finished() || crew.epoch.load(std::memory_order_relaxed) != seen; });
        if (finished()) break;
        if (crew.epoch.load() != seen) continue;
        const std::uint32_t rung = slot->wake.load();
        pass.starter_asleep.store(true);
        if (!finished()) futex_wait(slot->wake, rung);
        pass.starter_asleep.store(false);
    }
    const std::exception_ptr error = pass.failed.load() ? pass.error : nullptr;
    retire(*slot);
    crew.inner_passes.fetch_sub(1);
    if (error) std::rethrow_exception(error);
}

void run_rounds(const RoundsSpec& spec) {
    Team* const team = t_team;
    if (team == nullptr || team->limit <= 1 || t_pass != nullptr) {
        for (std::size_t units = spec.first_units; units != kNoMoreRounds; units = spec.between(spec.body)) {
            run_pass(PassSpec{spec.unit, spec.body, units});
        }
        return;
    }
    Crew& crew = the_crew();
    Rounds rounds;
    rounds.spec = &spec;
    rounds.team = team;
    const PassSpec first{spec.unit, spec.body, spec.first_units};
    Slot* const slot = spec.first_units > 1 ? hold_slot(crew, first, team, &rounds.team->anchor) : nullptr;
    bool last = true;
    if (slot != nullptr) {
        slot->pass.rounds = &rounds;
        slot->users.fetch_add(1);
        publish(crew, *slot);
        last = work_on(slot->pass, t_seat);
        slot->users.fetch_sub(1);
    } else {
        run_serially(first);
    }
    if (last) carry_on(crew, rounds, slot, t_seat);
    // Help with the rounds until they are over.
    const auto over = [&] { return rounds.finished.load(); };
    while (!over()) {
        const std::uint32_t seen = crew.epoch.load();
        if (Slot* s = pick(crew, &rounds.team->anchor)) {
            help(crew, *s, true);
            continue;
        }
        watches(crew, seen, over);
        if (over()) break;
        if (crew.epoch.load() != seen) continue;
        crew.sleepers.fetch_add(1);
        team->starter_asleep.store(true);
        if (!over()) futex_wait(crew.epoch, seen);
        team->starter_asleep.store(false);
        crew.sleepers.fetch_sub(1);
    }
    if (rounds.failed.load()) std::rethrow_exception(rounds.error);
}

}  // namespace crew_detail

CrewScope::CrewScope(int threads) : previous_(crew_detail::t_team) {
    if (previous_ != nullptr) return;
    auto* team = new crew_detail::Team;
    team->limit = threads > 1 ? std::min(threads, crew_detail::the_crew().members + 1) : 1;
    team_ = team;
    owns_ = true;
    crew_detail::t_team = team;
    crew_detail::t_seat = 0;
}

CrewScope::~CrewScope() {
    if (!owns_) return;
    // A crew thread leaves its seat just after its last unit ends, and may
    // still be looking at one of the team's passes, and so at the team.
    while (team_->seats.load() != 1) std::this_thread::yield();
    if (team_->limit > 1) {
        for (const crew_detail::Slot& slot : crew_detail::the_crew().slots) {
            while (slot.users.load() != 0 && slot.pass.team.load() == team_) std::this_thread::yield();
        }
    }
    crew_detail::t_team = previous_;
    crew_detail::t_seat = -1;
    delete team_;
}

}  // namespace platform
