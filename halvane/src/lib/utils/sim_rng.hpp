#pragma once
// The simulation's random streams: the world generator's ChaCha12 stream
// keyed from a 64-bit seed, and the kinds of draws the simulation takes from
// it. The engine generator is keyed from the world seed itself; the
// per-settlement and colonisation generators from the seed formulas below.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "corvale/src/noise/seeded_rng.hpp"

namespace halvane {

// A chance made ready for many trials of it: SimRng::trial on it takes the
// same draw and gives the same answer as on the chance itself, without the
// chance's conversion on every trial.
struct TrialBound {
    std::uint64_t below = 0;  // a drawn value below this succeeds
    bool certain = false;     // a chance of 1 or more: succeeds without a draw
    friend bool operator==(const TrialBound&, const TrialBound&) = default;
};

constexpr TrialBound trial_bound(double p) {
    if (p >= 1.0) return TrialBound{0, true};
    if (!(p > 0.0)) return TrialBound{0, false};
    return TrialBound{static_cast<std::uint64_t>(p * 18446744073709551616.0), false};
}

struct SimRng {
    corvale::SeededRng stream;

    // A uniform index in [0, k), k >= 1.
    std::uint64_t choose(std::uint64_t k) { return stream.index_below(k); }
    // A uniform integer in [lo, hi), lo < hi.
    std::uint64_t uniform(std::uint64_t lo, std::uint64_t hi) { return lo + stream.index_below(hi - lo); }
    // A uniform integer in [lo, hi], lo <= hi.
    std::uint64_t uniform_closed(std::uint64_t lo, std::uint64_t hi);
    // True with probability p (one 32-bit word; p >= 1 is always true).
    bool bernoulli(double p);
    // True with probability p on one 64-bit value u: u < floor(p * 2^64).
    // A chance of 1 (or more) succeeds without a draw; every other chance,
    // 0 and NaN included, draws. Inline: a big town takes one per citizen a day.
    bool trial(double p) {
        if (p >= 1.0) return true;
        const std::uint64_t u = next_u64();
        if (!(p > 0.0)) return false;
        return u < static_cast<std::uint64_t>(p * 18446744073709551616.0);
    }
    bool trial(const TrialBound& bound) { return bound.certain || next_u64() < bound.below; }
    // stream.next_u64 with one test of the buffer when both words are in it.
    std::uint64_t next_u64() {
        const std::uint32_t at = stream.position;
        if (at + 1 >= stream.buffer.size()) return stream.next_u64();
        stream.position = at + 2;
        return (std::uint64_t{stream.buffer[at + 1]} << 32) | stream.buffer[at];
    }
    // An index into the weights, chosen with probability weight / total.
    std::size_t weighted(std::initializer_list<std::uint32_t> weights);
    // A fair random bit (the top bit of one word).
    bool bit() { return (stream.next_u32() >> 31) != 0; }
};

// Words of a generator's stream worked out ahead on another thread, from
// the stream's first word on. `ready` is set, with release, once `words` is
// whole; a walk that finds it set reads them instead of drawing them, and
// one that does not draws them itself: the words are the same either way.
struct StreamAhead {
    std::vector<std::uint32_t> words;
    std::atomic<bool> ready{false};

    // The words if they are ready and hold [word, word + count).
    const std::uint32_t* words_at(std::uint64_t word, std::size_t count) const {
        if (!ready.load(std::memory_order_acquire)) return nullptr;
        return word + count <= words.size() ? words.data() + word : nullptr;
    }
};

// The generator keyed from a 64-bit seed by the world generator's expansion.
SimRng sim_rng(std::uint64_t seed);

// Seed of the settlement at list position `index` on day `day` (before the
// day's increment), wrapping: day * 0xBF58476D1CE4E5B9 + index * 0x9E3779B97F4A7C15 + seed.
constexpr std::uint64_t settlement_day_seed(std::uint64_t day, std::uint64_t index, std::uint64_t seed) {
    return day * 0xBF58476D1CE4E5B9ull + index * 0x9E3779B97F4A7C15ull + seed;
}

// Seed of colonisation's generator on `today`: seed ^ rotl(today * 0xD6E8FEB86659FD93, 17).
constexpr std::uint64_t colonisation_day_seed(std::uint64_t seed, std::uint64_t today) {
    const std::uint64_t m = today * 0xD6E8FEB86659FD93ull;
    return seed ^ ((m << 17) | (m >> 47));
}

}  // namespace halvane
