#pragma once
// The generator's random stream: a ChaCha12 keystream read as 32-bit words,
// keyed from a 64-bit seed through PCG32, and the few ways the stages turn
// its words into numbers. One generator belongs to one stage step or kernel
// and is never shared between threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <utility>

namespace corvale {

// Rounds of the generator's cipher (six double rounds).
inline constexpr int kSeededRngRounds = 12;

// One ChaCha block: `rounds` rounds (an even count) over the 16-word input,
// then the input added word by word.
void chacha_block(const std::array<std::uint32_t, 16>& input, std::array<std::uint32_t, 16>& output,
                  int rounds);

// The eight key words for a seed: successive PCG32 (XSH-RR) outputs, the
// state advanced before each output.
std::array<std::uint32_t, 8> seed_key_words(std::uint64_t seed);

struct SeededRng {
    // The ChaCha input block: constants, key, 64-bit block counter (words
    // 12-13, low first) of the next block to compute, stream 0 (words 14-15).
    std::array<std::uint32_t, 16> state{};
    // Four consecutive keystream blocks; position 64 means empty.
    std::array<std::uint32_t, 64> buffer{};
    std::uint32_t position = 64;

    // The next keystream word.
    std::uint32_t next_u32() {
        if (position >= 64) refill();
        return buffer[position++];
    }
    // Two words, the first as the low half; the pair may straddle a refill.
    std::uint64_t next_u64() {
        const std::uint64_t lo = next_u32();
        const std::uint64_t hi = next_u32();
        return (hi << 32) | lo;
    }
    // A value in [0, high) from one word: 23 random mantissa bits scaled by
    // high. high must be positive and finite. range_f32(1) is the 23-bit
    // unit float.
    float range_f32(float high);
    // A value in [0, 1) with 24 random bits from one word.
    float unit_f32();
    // A uniform index in [0, n), n >= 1. Widening multiply; a second word is
    // drawn only when the first product's low half exceeds 2^32 - n (2^64 - n
    // for n >= 2^32, which draws 64-bit words).
    std::uint64_t index_below(std::uint64_t n);

    // Shuffles a random-access range in place: for i = 0 .. L-1, swaps
    // element i with element j uniform in [0, i]. The j are drawn in batches,
    // one bounded index per batch of consecutive steps.
    template <std::ranges::random_access_range R>
    void shuffle_slice(R&& list);

    // Computes the next four blocks and restarts reading at word 0.
    void refill();

    // How many words the stream has given since counter 0.
    std::uint64_t words_read() const {
        const std::uint64_t counter = (static_cast<std::uint64_t>(state[13]) << 32) | state[12];
        return (counter - 4) * 16 + position;
    }
    // Moves to the stream's word `word`, as if words_read() words had been
    // read: from there on it gives the words a sequential read would, so a
    // walk that took its words from elsewhere (worked out ahead) leaves the
    // stream where drawing them would have.
    void seek(std::uint64_t word);
};

// A generator with the given key words, counter 0, stream 0, empty buffer.
SeededRng keyed_rng(const std::array<std::uint32_t, 8>& key);

// A generator keyed from the seed, counter 0, stream 0, empty buffer.
SeededRng seed_rng(std::uint64_t seed);

namespace detail {

// Produces the shuffle's j for increasing bounds, packing several bounded
// draws into one: for bound m it picks the longest run m, m+1, ... whose
// product fits in 32 bits and draws one index below that product.
struct ShuffleIndexSource {
    std::uint64_t chunk = 0;      // the pending packed value
    std::uint32_t remaining = 0;  // steps left in the pending batch
    std::uint64_t bound = 0;      // the bound of the previous step

    std::uint64_t next(SeededRng& rng) {
        const std::uint64_t m = ++bound;  // this step's bound i + 1
        if (remaining == 0) {
            // bound 1 needs no draw
            if (m == 1) return 0;
            std::uint64_t product = m;
            std::uint32_t count = 1;
            while (true) {
                const std::uint64_t next_bound = m + count;
                const std::uint64_t wide = product * next_bound;
                if (next_bound > 0xFFFFFFFFull || wide > 0xFFFFFFFFull) break;
                product = wide;
                ++count;
            }
            chunk = rng.index_below(product);
            remaining = count;
        }
        --remaining;
        if (remaining == 0) return chunk;
        const std::uint64_t j = chunk % m;
        chunk /= m;
        return j;
    }
};

}  // namespace detail

template <std::ranges::random_access_range R>
void SeededRng::shuffle_slice(R&& list) {
    const auto first = std::ranges::begin(list);
    const auto length = static_cast<std::uint64_t>(std::ranges::distance(list));
    if (length <= 1) return;
    detail::ShuffleIndexSource source;
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint64_t j = source.next(*this);
        if (j != i) {
            std::ranges::iter_swap(first + static_cast<std::ptrdiff_t>(i), first + static_cast<std::ptrdiff_t>(j));
        }
    }
}

}  // namespace corvale
