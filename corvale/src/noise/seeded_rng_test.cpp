/*
 * Checks the generator from the cipher upwards: chacha_block against known vectors, then the
 * buffered stream against chacha_block, then the number methods against the raw words. Most tests
 * run two generators from the same seed, one through the method under test and one read word by
 * word, and compare both the values and the words consumed. The second matters as much as the
 * first, since one extra draw shifts everything read later. Expected values are recomputed here
 * with plain scalar code rather than taken from the methods being tested.
 */
#include "corvale/src/noise/seeded_rng.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

namespace corvale {
namespace {

using Block = std::array<std::uint32_t, 16>;

TEST(ChaChaBlock, MatchesPublishedTwentyRoundVectors) {
    struct Case {
        const char* name;
        Block input;
        std::vector<std::uint32_t> expected_prefix;
    };
    const std::array<std::uint32_t, 4> sigma = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
    // Rows of four: constants, eight key words in two rows, then block counter 1 followed by three
    // nonce words.
    Block sequential_key{sigma[0], sigma[1], sigma[2], sigma[3],
                         0x03020100u, 0x07060504u, 0x0b0a0908u, 0x0f0e0d0cu,
                         0x13121110u, 0x17161514u, 0x1b1a1918u, 0x1f1e1d1cu,
                         0x00000001u, 0x09000000u, 0x4a000000u, 0x00000000u};
    Block zero_key{sigma[0], sigma[1], sigma[2], sigma[3], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<Case> cases = {
        {"rfc8439 block function", sequential_key,
         {0xe4e7f110u, 0x15593bd1u, 0x1fdd0f50u, 0xc47120a3u, 0xc7f4d1c7u, 0x0368c033u, 0x9aaa2204u, 0x4e6cd4c3u,
          0x466482d2u, 0x09aa9f07u, 0x05d7c214u, 0xa2028bd9u, 0xd19c12b5u, 0xb94e16deu, 0xe883d0cbu, 0x4e3c50a2u}},
        {"all-zero key and nonce", zero_key, {0xade0b876u, 0x903df1a0u, 0xe56a5d40u, 0x28bd8653u}},
    };
    for (const Case& c : cases) {
        Block out{};
        chacha_block(c.input, out, 20);
        // Compares as many words as the case lists: the full block for the first, four words for
        // the second.
        for (std::size_t i = 0; i < c.expected_prefix.size(); ++i) {
            EXPECT_EQ(out[i], c.expected_prefix[i]) << c.name << " word " << i;
        }
    }
}

// The keystream block with the given counter of a generator's key.
Block keystream_block(const SeededRng& fresh, std::uint64_t counter) {
    // Works on a copy, so one fresh generator can serve for any counter; its key and stream words
    // carry over.
    Block input = fresh.state;
    input[12] = static_cast<std::uint32_t>(counter);
    input[13] = static_cast<std::uint32_t>(counter >> 32);
    Block out{};
    // The literal 12 is deliberate protection: changing kSeededRngRounds alone makes the stream
    // tests fail.
    chacha_block(input, out, 12);
    return out;
}

TEST(SeededRng, KeysFromPcgAndLaysOutTheStandardBlock) {
    for (std::uint64_t seed : {0ull, 1ull, 0xDEADBEEFCAFEF00Dull}) {
        const SeededRng rng = seed_rng(seed);
        EXPECT_EQ(rng.state[0], 0x61707865u);
        EXPECT_EQ(rng.state[3], 0x6b206574u);
        const auto key = seed_key_words(seed);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(rng.state[4 + i], key[i]);
        for (int i = 12; i < 16; ++i) EXPECT_EQ(rng.state[i], 0u) << "counter and stream start at 0";
        EXPECT_EQ(rng.position, 64u);
    }
    // One PCG step already moves seed 0 away from the zero state.
    const auto zero_key = seed_key_words(0);
    const std::uint64_t s1 = 11634580027462260723ull;  // 0 * multiplier + increment
    const auto t = static_cast<std::uint32_t>(((s1 >> 18) ^ s1) >> 27);
    const auto r = static_cast<unsigned>(s1 >> 59);
    // A right rotation written out. The mask turns a shift by 32, undefined for a 32-bit word,
    // into a shift by 0 when r is 0, and the result is then t itself.
    EXPECT_EQ(zero_key[0], (t >> r) | (t << ((32 - r) & 31)));
    EXPECT_NE(seed_key_words(0), seed_key_words(1));
}

TEST(SeededRng, StreamIsTheTwelveRoundKeystreamBlockAfterBlock) {
    SeededRng rng = seed_rng(42);
    const SeededRng fresh = seed_rng(42);
    // Five blocks: the second refill must continue at counter 4.
    for (std::uint64_t block = 0; block < 5; ++block) {
        // Blocks 0 to 3 come from the first buffer; block 4 is the first that needs another
        // refill.
        const Block expected = keystream_block(fresh, block);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(rng.next_u32(), expected[i]) << "block " << block << " word " << i;
    }
    SeededRng again = seed_rng(42);
    SeededRng other = seed_rng(43);
    int differing = 0;
    for (int i = 0; i < 100; ++i) differing += again.next_u32() != other.next_u32();
    // Independent words agree about once in 2^32, so 90 of 100 is a loose limit that still catches
    // seeds sharing a stream.
    EXPECT_GT(differing, 90);
}

TEST(SeededRng, RefillIsFourKeystreamBlocksFromAnyCounter) {
    // Counters whose four blocks carry into the high word or wrap past 2^64.
    const std::uint64_t counters[] = {0ull,           1ull,          0xFFFFFFFDull, 0xFFFFFFFFull, 0x100000000ull,
                                      0x123456789ull, ~0ull - 1ull,  ~0ull};
    for (std::uint64_t seed : {0ull, 42ull, 0xDEADBEEFCAFEF00Dull}) {
        const SeededRng fresh = seed_rng(seed);
        for (const std::uint64_t counter : counters) {
            // Starts from a copy and overwrites only the counter, so counters can be tried without
            // reading up to them.
            SeededRng rng = fresh;
            rng.state[12] = static_cast<std::uint32_t>(counter);
            rng.state[13] = static_cast<std::uint32_t>(counter >> 32);
            rng.refill();
            for (std::uint64_t b = 0; b < 4; ++b) {
                // The sum wraps modulo 2^64 as in refill: from 2^64 - 2 the four blocks have
                // counters 2^64 - 2, 2^64 - 1, 0 and 1.
                const Block expected = keystream_block(fresh, counter + b);
                for (int i = 0; i < 16; ++i) {
                    ASSERT_EQ(rng.buffer[b * 16 + i], expected[i])
                        << "seed " << seed << " counter " << counter << " block " << b << " word " << i;
                }
            }
            const std::uint64_t next = counter + 4;
            EXPECT_EQ(rng.state[12], static_cast<std::uint32_t>(next)) << counter;
            EXPECT_EQ(rng.state[13], static_cast<std::uint32_t>(next >> 32)) << counter;
            EXPECT_EQ(rng.position, 0u);
            for (int i : {0, 1, 2, 3, 14, 15}) EXPECT_EQ(rng.state[i], fresh.state[i]) << "word " << i << " stays";
        }
    }
}

TEST(SeededRng, NextU64StraddlesARefill) {
    const SeededRng fresh = seed_rng(7);
    SeededRng rng = fresh;
    // Leaves position at 63, with exactly one word in the buffer.
    for (int i = 0; i < 63; ++i) rng.next_u32();
    const std::uint64_t pair = rng.next_u64();
    EXPECT_EQ(static_cast<std::uint32_t>(pair), keystream_block(fresh, 3)[15]) << "low half: 64th buffer word";
    EXPECT_EQ(static_cast<std::uint32_t>(pair >> 32), keystream_block(fresh, 4)[0]) << "high half: next buffer";
    EXPECT_EQ(rng.next_u32(), keystream_block(fresh, 4)[1]);
}

TEST(SeededRng, FloatsUseTheTopBitsOfOneWord) {
    // Three generators on one seed advance one word per pass. A method that drew more or less than
    // one would drift out of step and fail from the next pass on.
    SeededRng words = seed_rng(99);
    SeededRng unit = seed_rng(99);
    SeededRng ranged = seed_rng(99);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t w = words.next_u32();
        const float u = unit.unit_f32();
        // Multiplying by 2^24 undoes the scaling without rounding, so the exact integer can be
        // compared; the 23-bit form below uses 2^23 likewise.
        EXPECT_EQ(u * 16777216.0f, static_cast<float>(w >> 8));
        const float r = ranged.range_f32(1.0f);
        EXPECT_EQ(r * 8388608.0f, static_cast<float>(w >> 9));
        EXPECT_LT(u, 1.0f);
        EXPECT_LT(r, 1.0f);
    }
    // Any bound of 1 or more stays below the bound, even for the top word.
    SeededRng angles = seed_rng(5);
    for (int i = 0; i < 1000; ++i) {
        const float a = angles.range_f32(6.2831855f);
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 6.2831855f);
    }
}

TEST(SeededRng, IndexBelowDrawsASecondWordOnlyNearTheTop) {
    for (std::uint64_t n : {1ull, 2ull, 7ull, 1000ull, 0x80000001ull, 0xFFFFFFFFull}) {
        SeededRng rng = seed_rng(n);
        // The twin supplies the raw words from which the multiply and carry are redone by hand.
        SeededRng words = seed_rng(n);
        int second_draws = 0;
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t w = words.next_u32();
            const std::uint64_t p = w * n;
            const std::uint64_t low = p & 0xFFFFFFFFull;
            std::uint64_t expected = p >> 32;
            // For 0x80000001 the limit is 0x7FFFFFFF, so about half the draws take this branch and
            // both paths are exercised.
            if (low > 0x100000000ull - n) {
                ++second_draws;
                const std::uint64_t q = (static_cast<std::uint64_t>(words.next_u32()) * n) >> 32;
                if (low + q >= 0x100000000ull) ++expected;
            }
            const std::uint64_t got = rng.index_below(n);
            ASSERT_EQ(got, expected) << "bound " << n << " draw " << i;
            ASSERT_LT(got, n);
            // One call takes one or two words, so equal positions mean equal consumption, even
            // across a refill.
            ASSERT_EQ(rng.position, words.position) << "words consumed, bound " << n;
        }
        if (n == 1) {
            // The limit is 2^32 - 1 and the low half is the word itself, which cannot exceed it.
            EXPECT_EQ(second_draws, 0) << "bound 1 never needs a second word";
        }
        if (n == 0xFFFFFFFFull) {
            // The limit is 1 and the low half is -w modulo 2^32, so only the words 0 and
            // 0xFFFFFFFF avoid a second draw.
            EXPECT_GT(second_draws, 250) << "near-full bound almost always does";
        }
    }
}

TEST(SeededRng, IndexBelowWideBoundsUseWholeU64Words) {
    const std::uint64_t n = 1ull << 40;
    SeededRng rng = seed_rng(3);
    SeededRng words = seed_rng(3);
    for (int i = 0; i < 100; ++i) {
        const std::uint64_t w = words.next_u64();
        // 2^40 divides 2^64, so the low half never exceeds 2^64 - n and
        // the result is simply the top 40 bits of the word.
        EXPECT_EQ(rng.index_below(n), w >> 24);
    }
}

// The shuffle of 0..len-1 by the batch rule, written out step by step.
std::vector<std::uint32_t> shuffled_by_hand(std::uint64_t seed, std::size_t len) {
    // Step i = 0 is left out below, because bound 1 takes no draw and leaves the element in place.
    std::vector<std::uint32_t> list(len);
    std::iota(list.begin(), list.end(), 0u);
    SeededRng rng = seed_rng(seed);
    // i = 1 .. 11: bounds 2 .. 12, product 479001600, one draw.
    std::uint64_t c = rng.index_below(479001600ull);
    // The batch ends at bound 12 because a further factor of 13 gives 6227020800, above 2^32 - 1.
    // A shorter list stops early but still uses the full product for its draw.
    for (std::size_t i = 1; i <= 11 && i < len; ++i) {
        // Peels mixed-radix digits off one number: c = 7 gives 7 % 2 = 1, then 3 % 3 = 0, then 1 %
        // 4 = 1. At the last step the quotient is already below 12 and needs no remainder.
        const std::uint64_t j = i == 11 ? c : c % (i + 1);
        c /= (i + 1);
        std::swap(list[i], list[j]);
    }
    if (len > 12) {
        // i = 12 .. 18: bounds 13 .. 19, product 253955520, one draw.
        c = rng.index_below(253955520ull);
        // Bound 20 would raise the product to 5079110400, again too large for 32 bits.
        for (std::size_t i = 12; i <= 18 && i < len; ++i) {
            const std::uint64_t j = i == 18 ? c : c % (i + 1);
            c /= (i + 1);
            std::swap(list[i], list[j]);
        }
    }
    return list;
}

TEST(SeededRng, ShuffleDrawsOneBoundedIndexPerBatch) {
    for (std::uint64_t seed : {0ull, 1ull, 12345ull}) {
        // These lengths finish exactly at the end of the first and second batch, so each drawn
        // index is used up.
        for (std::size_t len : {12u, 19u}) {
            std::vector<std::uint32_t> list(len);
            std::iota(list.begin(), list.end(), 0u);
            SeededRng rng = seed_rng(seed);
            rng.shuffle_slice(list);
            EXPECT_EQ(list, shuffled_by_hand(seed, len)) << "seed " << seed << " length " << len;

            // The words consumed are exactly those of the batch draws.
            SeededRng twin = seed_rng(seed);
            twin.index_below(479001600ull);
            if (len > 12) twin.index_below(253955520ull);
            // Equal next words show that both generators stand at the same place in the stream.
            EXPECT_EQ(rng.next_u32(), twin.next_u32());
        }
    }
}

TEST(SeededRng, ShortListsDrawNothing) {
    for (std::size_t len : {0u, 1u}) {
        std::vector<int> list(len, 5);
        SeededRng rng = seed_rng(8);
        rng.shuffle_slice(list);
        // A draw would have refilled the buffer and left position at 1, so 64 also shows that no
        // block was computed.
        EXPECT_EQ(rng.position, 64u) << "no word drawn for length " << len;
    }
}

TEST(SeededRng, KeyedGeneratorIsKeyedAndAdvances) {
    std::array<std::uint32_t, 8> key{};
    SeededRng a = keyed_rng(key), b = keyed_rng(key);
    // a and b already hold the old key in their state, so this one-bit change affects only c.
    key[0] = 1;
    SeededRng c = keyed_rng(key);
    std::set<std::uint64_t> seen;
    // 40 values take 80 words, which also crosses the refill at word 64.
    for (int i = 0; i < 40; ++i) {  // crosses several 16-word blocks
        const std::uint64_t v = a.next_u64();
        EXPECT_EQ(v, b.next_u64());
        EXPECT_NE(v, c.next_u64());
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 40u);
}


// A copy seeked to any word reads on as the sequential stream does there,
// inside a buffer, at its ends and across the next refill.
TEST(SeededRng, SeekedCopyReadsOnAsTheStream) {
    SeededRng sequential = seed_rng(11);
    // Long enough for the furthest run, which starts at 320 and ends before 390.
    std::vector<std::uint32_t> words(400);
    for (auto& w : words) w = sequential.next_u32();
    // 400 words are six full buffers and 16 words of a seventh, so the counter stands at 28 and
    // (28 - 4) * 16 + 16 = 400.
    EXPECT_EQ(sequential.words_read(), words.size());
    // In a fresh generator counter - 4 wraps below zero, and adding position 64 wraps it back to
    // exactly 0.
    EXPECT_EQ(seed_rng(11).words_read(), 0u);
    for (const std::uint64_t at : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 127u, 128u, 200u, 320u}) {
        SeededRng seeked = seed_rng(11);
        seeked.seek(at);
        // At 64 a seek leaves the next buffer loaded at position 0, whereas sequential reading
        // leaves the old one at position 64; both must report 64.
        EXPECT_EQ(seeked.words_read(), at);
        // 70 words exceed one buffer, so each start crosses at least one refill.
        for (std::uint64_t i = at; i < at + 70; ++i) ASSERT_EQ(seeked.next_u32(), words[i]) << "from " << at << " word " << i;
        EXPECT_EQ(seeked.words_read(), at + 70);
    }
    // Back as well as ahead, from a stream already read.
    sequential.seek(3);
    // The stream stood at word 400 before the seek, so this pair shows that an earlier buffer is
    // recomputed, low word first.
    EXPECT_EQ(sequential.next_u64(), (std::uint64_t{words[4]} << 32) | words[3]);
}

}  // namespace
}  // namespace corvale
