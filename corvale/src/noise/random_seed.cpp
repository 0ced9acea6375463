/*
 * The first call on a thread keys its generator from eight device words; later calls only advance
 * that generator, without reading the device.
 */
#include "corvale/src/noise/random_seed.hpp"

#include <array>
#include <random>

#include "corvale/src/noise/seeded_rng.hpp"

namespace corvale {

std::uint64_t random_seed() {
    thread_local SeededRng rng = [] {
        std::random_device device;
        std::array<std::uint32_t, 8> key{};
        for (auto& word : key) word = device();
        return keyed_rng(key);
    }();
    return rng.next_u64();
}

}  // namespace corvale
