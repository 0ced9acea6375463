#include "corvale/src/viewer/controls/random_seed.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvale::viewer {
namespace {

// The published ChaCha20 block test vector: key 00..1f, block counter 1,
// nonce 00:00:00:09:00:00:00:4a:00:00:00:00.
TEST(ChaCha, BlockFunctionMatchesThePublishedVector) {
    std::array<std::uint32_t, 16> state{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                                        0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                        0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    const std::array<std::uint32_t, 16> expected{0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                                 0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                                 0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    EXPECT_EQ(chacha_block(state, 20), expected);
}

TEST(ChaCha, TwelveRoundGeneratorIsKeyedAndAdvances) {
    std::array<std::uint8_t, 32> key{};
    ChaCha12Rng a(key), b(key);
    key[0] = 1;
    ChaCha12Rng c(key);
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 40; ++i) {  // crosses several 16-word blocks
        const std::uint64_t v = a.next_u64();
        EXPECT_EQ(v, b.next_u64());
        EXPECT_NE(v, c.next_u64());
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 40u);
}

TEST(ChaCha, RandomSeedsDiffer) { EXPECT_NE(random_seed(), random_seed()); }

}  // namespace
}  // namespace corvale::viewer
