#pragma once
// Fresh seeds for the "Randomize" button: a ChaCha generator with 12 rounds
// per thread, keyed from the operating system's randomness.

#include <array>
#include <cstdint>

namespace corvale::viewer {

// The ChaCha block function: `rounds` rounds (an even count) over the
// 16-word input state, plus the input.
std::array<std::uint32_t, 16> chacha_block(const std::array<std::uint32_t, 16>& state, int rounds);

// ChaCha12 keyed by 32 bytes, 64-bit block counter and stream 0; words are
// handed out in order, two per 64-bit value (low word first).
class ChaCha12Rng {
public:
    explicit ChaCha12Rng(const std::array<std::uint8_t, 32>& key);
    std::uint32_t next_u32();
    std::uint64_t next_u64();

private:
    void refill();
    std::array<std::uint32_t, 8> key_{};
    std::uint64_t counter_ = 0;
    std::array<std::uint32_t, 16> block_{};
    int index_ = 16;
};

// A value from the calling thread's generator, keyed once from
// std::random_device.
std::uint64_t random_seed();

}  // namespace corvale::viewer
