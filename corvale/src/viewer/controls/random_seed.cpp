/*
 * Produces 64-bit seeds from a ChaCha generator held per thread. The first request in a thread
 * draws a key from std::random_device; later ones read on through the key stream, and a new block
 * is computed when the 16 words of the last one are used up.
 */
#include "corvale/src/viewer/controls/random_seed.hpp"

#include <bit>
#include <random>

namespace corvale::viewer {

namespace {

void quarter_round(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

// A pass does four column rounds, then four diagonal ones, and counts as two rounds; an odd
// `rounds` would therefore run one more.
std::array<std::uint32_t, 16> chacha_block(const std::array<std::uint32_t, 16>& state, int rounds) {
    std::array<std::uint32_t, 16> x = state;
    for (int r = 0; r < rounds; r += 2) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    // Without adding the input back, the mixing could be run backwards to the key.
    for (int i = 0; i < 16; ++i) x[i] += state[i];
    return x;
}

ChaCha12Rng::ChaCha12Rng(const std::array<std::uint8_t, 32>& key) {
    for (int i = 0; i < 8; ++i) {
        // Bytes are widened before shifting, and the low byte comes first whatever the host's byte
        // order.
        key_[i] = std::uint32_t{key[4 * i]} | std::uint32_t{key[4 * i + 1]} << 8 |
                  std::uint32_t{key[4 * i + 2]} << 16 | std::uint32_t{key[4 * i + 3]} << 24;
    }
}

void ChaCha12Rng::refill() {
    std::array<std::uint32_t, 16> s{0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
    for (int i = 0; i < 8; ++i) s[4 + i] = key_[i];
    s[12] = static_cast<std::uint32_t>(counter_);
    s[13] = static_cast<std::uint32_t>(counter_ >> 32);
    s[14] = 0;
    s[15] = 0;
    block_ = chacha_block(s, 12);
    ++counter_;
    index_ = 0;
}

std::uint32_t ChaCha12Rng::next_u32() {
    // index_ starts at 16, so the first call computes a block.
    if (index_ >= 16) refill();
    return block_[index_++];
}

std::uint64_t ChaCha12Rng::next_u64() {
    // Two statements fix the order of the draws; within one expression it would be unspecified.
    const std::uint64_t lo = next_u32();
    const std::uint64_t hi = next_u32();
    return hi << 32 | lo;
}

std::uint64_t random_seed() {
    thread_local ChaCha12Rng rng = [] {
        std::random_device device;
        std::array<std::uint8_t, 32> key{};
        for (std::size_t i = 0; i < key.size(); i += 4) {
            const std::uint32_t v = device();
            for (std::size_t k = 0; k < 4; ++k) key[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
        return ChaCha12Rng(key);
    }();
    return rng.next_u64();
}

}  // namespace corvale::viewer
