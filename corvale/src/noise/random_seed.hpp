#pragma once
// Fresh seeds for the "Randomize" button: the generator's ChaCha12 stream
// per thread, keyed from the operating system's randomness.

#include <cstdint>

namespace corvale {

// A value from the calling thread's generator, keyed once from
// std::random_device.
std::uint64_t random_seed();

}  // namespace corvale
