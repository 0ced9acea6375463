/*
 * Turns words of a seeded stream into ranged integers, biased coins and weighted picks; the draws
 * share that stream, so the order of calls decides later results.
 */
#include "halvane/src/lib/utils/sim_rng.hpp"

#include "platform/error.hpp"

namespace halvane {

std::uint64_t SimRng::uniform_closed(std::uint64_t lo, std::uint64_t hi) {
    if (hi < lo) platform::fatal("empty closed range");
    const std::uint64_t span = hi - lo;
    // Here span + 1 would wrap to 0, so a raw 64-bit value serves.
    if (span == ~std::uint64_t{0}) return stream.next_u64();
    return lo + stream.index_below(span + 1);
}

bool SimRng::bernoulli(double p) {
    // Drawn before the tests on p, so each chance uses one word.
    const std::uint32_t word = stream.next_u32();
    if (!(p > 0.0)) return false;
    if (p >= 1.0) return true;
    const auto threshold = static_cast<std::uint64_t>(p * 4294967296.0);
    return word < threshold;
}

std::size_t SimRng::weighted(std::initializer_list<std::uint32_t> weights) {
    std::uint64_t total = 0;
    for (std::uint32_t w : weights) total += w;
    if (total == 0) platform::fatal("weighted choice needs a positive total weight");
    std::uint64_t r = stream.index_below(total);
    std::size_t i = 0;
    for (std::uint32_t w : weights) {
        // For {6, 6, 3, 1}, r = 13 drops to 7, then 1: index 2.
        if (r < w) return i;
        r -= w;
        ++i;
    }
    return weights.size() - 1;
}

SimRng sim_rng(std::uint64_t seed) { return SimRng{corvale::seed_rng(seed)}; }

}  // namespace halvane
