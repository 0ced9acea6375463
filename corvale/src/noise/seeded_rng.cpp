/*
 * Turns a seed into a keyed block state, the state into buffered keystream words, and those words
 * into floats and bounded indices. seed_rng expands the seed and hands the key to keyed_rng, which
 * leaves the buffer marked empty so that the first read triggers refill. refill computes four
 * blocks at once and must match chacha_block word for word, so a change to the rounds belongs in
 * both. The number methods draw through next_u32 and next_u64, so how many words each consumes
 * fixes what later callers receive.
 */
#include "corvale/src/noise/seeded_rng.hpp"

#include <bit>
#include <cstring>

#include "platform/error.hpp"

namespace corvale {

namespace {

// Additions wrap modulo 2^32. Each line uses the values just written by the one before, so the
// statements cannot be reordered.
inline void quarter_round(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

void chacha_block(const std::array<std::uint32_t, 16>& input, std::array<std::uint32_t, 16>& output,
                  int rounds) {
    // The rounds work on a copy because the untouched input is added back at the end.
    std::array<std::uint32_t, 16> x = input;
    for (int r = 0; r < rounds; r += 2) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        // The first four calls mix the columns of the 4 x 4 word matrix, these four its diagonals;
        // together they make two rounds, hence the step of 2.
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; ++i) output[i] = x[i] + input[i];
}

std::array<std::uint32_t, 8> seed_key_words(std::uint64_t seed) {
    constexpr std::uint64_t kMultiplier = 6364136223846793005ull;
    constexpr std::uint64_t kIncrement = 11634580027462260723ull;
    std::array<std::uint32_t, 8> key{};
    std::uint64_t s = seed;
    for (auto& word : key) {
        // Wraps modulo 2^64. Advancing before the output means that even seed 0 yields its first
        // word from a nonzero state.
        s = s * kMultiplier + kIncrement;
        const auto xorshifted = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
        // The top five bits give a rotation of 0 to 31, which is in range for a 32-bit word.
        const auto rot = static_cast<int>(s >> 59);
        word = std::rotr(xorshifted, rot);
    }
    return key;
}

SeededRng keyed_rng(const std::array<std::uint32_t, 8>& key) {
    SeededRng rng;
    // "expand 32-byte k"
    rng.state[0] = 0x61707865u;
    rng.state[1] = 0x3320646eu;
    rng.state[2] = 0x79622d32u;
    rng.state[3] = 0x6b206574u;
    for (int i = 0; i < 8; ++i) rng.state[4 + i] = key[i];
    // counter 0 (words 12-13) and stream 0 (words 14-15) are already zero
    rng.position = 64;
    return rng;
}

SeededRng seed_rng(std::uint64_t seed) { return keyed_rng(seed_key_words(seed)); }

// The four blocks of a refill side by side: lane b of every vector works on
// block b, so one pass of vector operations does the rounds of all four.
// Integer arithmetic only: the words are those of chacha_block for each
// counter.
void SeededRng::refill() {
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    // Joined to 64 bits so that a carry reaches word 13: from 0xFFFFFFFF the lanes get low words
    // 0xFFFFFFFF, 0, 1, 2 and high words 0, 1, 1, 1.
    const std::uint64_t counter = (static_cast<std::uint64_t>(state[13]) << 32) | state[12];
    Lanes input[16];
    for (int i = 0; i < 16; ++i) input[i] = Lanes{state[i], state[i], state[i], state[i]};
    for (int b = 0; b < 4; ++b) {
        const std::uint64_t c = counter + static_cast<std::uint64_t>(b);
        input[12][b] = static_cast<std::uint32_t>(c);
        input[13][b] = static_cast<std::uint32_t>(c >> 32);
    }
    Lanes x[16];
    for (int i = 0; i < 16; ++i) x[i] = input[i];
    const auto rotl = [](Lanes v, int n) { return (v << n) | (v >> (32 - n)); };
    // Turning by 16 swaps the halves of each word: one shuffle of 16-bit parts.
    const auto swap_halves = [](Lanes v) {
        using Halves = std::uint16_t __attribute__((vector_size(16)));
        const Halves order = {1, 0, 3, 2, 5, 4, 7, 6};
        return reinterpret_cast<Lanes>(__builtin_shuffle(reinterpret_cast<Halves>(v), order));
    };
    // Turning by 8 moves whole bytes: one byte shuffle.
    const auto turn_bytes = [](Lanes v) {
        using Bytes = std::uint8_t __attribute__((vector_size(16)));
        const Bytes order = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
        return reinterpret_cast<Lanes>(__builtin_shuffle(reinterpret_cast<Bytes>(v), order));
    };
    const auto quarter = [&](int a, int b, int c, int d) {
        x[a] += x[b]; x[d] = swap_halves(x[d] ^ x[a]);
        x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
        x[a] += x[b]; x[d] = turn_bytes(x[d] ^ x[a]);
        x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
    };
    for (int r = 0; r < kSeededRngRounds; r += 2) {
        quarter(0, 4, 8, 12);
        quarter(1, 5, 9, 13);
        quarter(2, 6, 10, 14);
        quarter(3, 7, 11, 15);
        quarter(0, 5, 10, 15);
        quarter(1, 6, 11, 12);
        quarter(2, 7, 8, 13);
        quarter(3, 4, 9, 14);
    }
    // Lane b of rows i..i+3 becomes words i..i+3 of block b: a 4 x 4
    // transpose of each group of four rows.
    for (int i = 0; i < 16; i += 4) {
        const Lanes r0 = x[i] + input[i];
        const Lanes r1 = x[i + 1] + input[i + 1];
        const Lanes r2 = x[i + 2] + input[i + 2];
        const Lanes r3 = x[i + 3] + input[i + 3];
        // With r0 = a0 a1 a2 a3 and r1 = b0 b1 b2 b3, this gives a0 b0 a1 b1. Joining its first
        // half with that of t1 yields a0 b0 c0 d0, four consecutive words of block 0.
        const Lanes t0 = __builtin_shuffle(r0, r1, Lanes{0, 4, 1, 5});
        const Lanes t1 = __builtin_shuffle(r2, r3, Lanes{0, 4, 1, 5});
        const Lanes t2 = __builtin_shuffle(r0, r1, Lanes{2, 6, 3, 7});
        const Lanes t3 = __builtin_shuffle(r2, r3, Lanes{2, 6, 3, 7});
        const Lanes blocks[4] = {__builtin_shuffle(t0, t1, Lanes{0, 1, 4, 5}), __builtin_shuffle(t0, t1, Lanes{2, 3, 6, 7}),
                                 __builtin_shuffle(t2, t3, Lanes{0, 1, 4, 5}), __builtin_shuffle(t2, t3, Lanes{2, 3, 6, 7})};
        // Blocks lie 16 words apart: for b = 2 and i = 4 the row lands in buffer words 36 to 39.
        for (int b = 0; b < 4; ++b) std::memcpy(&buffer[b * 16 + i], &blocks[b], sizeof(Lanes));
    }
    const std::uint64_t next = counter + 4;
    state[12] = static_cast<std::uint32_t>(next);
    state[13] = static_cast<std::uint32_t>(next >> 32);
    position = 0;
}

void SeededRng::seek(std::uint64_t word) {
    // Refills start at multiples of four blocks, so the counter is rounded down to one. Word 200
    // gives group 12 and position 8, and 12 * 16 + 8 = 200.
    const std::uint64_t group = word / 64 * 4;
    state[12] = static_cast<std::uint32_t>(group);
    state[13] = static_cast<std::uint32_t>(group >> 32);
    refill();
    position = static_cast<std::uint32_t>(word % 64);
}

float SeededRng::range_f32(float high) {
    const std::uint32_t w = next_u32();
    // The 23 bits become the mantissa of a float in [1, 2), so subtracting 1 is exact. The word
    // 0x80000000 gives v = 1.5 and a result of half of high.
    const float v = std::bit_cast<float>((w >> 9) | 0x3F800000u);
    return high * (v - 1.0f) + 0.0f;
}

float SeededRng::unit_f32() {
    const std::uint32_t w = next_u32();
    // 24 bits convert to float exactly, so the largest result is 1 - 2^-24. Converting the whole
    // word could round up to 2^32 and return 1.
    return static_cast<float>(w >> 8) * 0x1p-24f;
}

std::uint64_t SeededRng::index_below(std::uint64_t n) {
    if (n == 0) platform::fatal("index_below needs a bound of at least 1");
    if (n <= 0xFFFFFFFFull) {
        const std::uint64_t p = static_cast<std::uint64_t>(next_u32()) * n;
        std::uint64_t result = p >> 32;
        const std::uint64_t low = p & 0xFFFFFFFFull;
        // With n = 3 and word 0xAAAAAAAA the product has high half 1 and low half 2^32 - 2, above
        // 2^32 - 3, so a second word decides: q = 2 carries and gives 2, while q = 0 or 1 leaves
        // 1. The result stays below n, because a high half of n - 1 comes with a low half of at
        // most 2^32 - n and never gets here.
        if (low > 0x100000000ull - n) {
            const std::uint64_t q = (static_cast<std::uint64_t>(next_u32()) * n) >> 32;
            if (low + q >= 0x100000000ull) result += 1;
        }
        return result;
    }
    const unsigned __int128 p = static_cast<unsigned __int128>(next_u64()) * n;
    std::uint64_t result = static_cast<std::uint64_t>(p >> 64);
    const auto low = static_cast<std::uint64_t>(p);
    // low > 2^64 - n, i.e. low + n > 2^64 without overflow: low > -n mod 2^64
    if (low > (0 - n)) {
        const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(next_u64()) * n) >> 64);
        const std::uint64_t sum = low + q;
        if (sum < low) result += 1;  // carried past 2^64
    }
    return result;
}

}  // namespace corvale
