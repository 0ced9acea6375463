/*
 * Checks that equal seeds repeat a sequence, that draws keep to their ranges and shares, and that
 * a chance uses up exactly the stream it should. The trial test runs two generators from one seed
 * side by side, one through the code under test and one read directly, so a draw too many or too
 * few shows up as a mismatch. The seed formulas and the clamps are held against values worked out
 * by hand.
 */
#include "halvane/src/lib/utils/sim_rng.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "halvane/src/lib/utils/clamp.hpp"

namespace halvane {
namespace {

TEST(SimRng, SameSeedSameSequenceOtherSeedOther) {
    SimRng a = sim_rng(5);
    SimRng b = sim_rng(5);
    SimRng c = sim_rng(6);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const auto x = a.stream.next_u32();
        EXPECT_EQ(x, b.stream.next_u32());
        // Gathered over 16 words, since two different streams may agree on a single word by
        // chance.
        differs |= x != c.stream.next_u32();
    }
    EXPECT_TRUE(differs);
}

TEST(SimRng, DrawsStayInRangeWithTheirShares) {
    SimRng rng = sim_rng(1);
    std::array<int, 4> weighted{};
    int heads = 0;
    int hits = 0;
    // At this count a share's standard deviation is at most 0.5 / 400 = 0.00125, so the tolerance
    // of 0.01 is eight times that.
    constexpr int kDraws = 160000;
    for (int i = 0; i < kDraws; ++i) {
        const auto u = rng.uniform(3, 7);
        ASSERT_GE(u, 3u);
        ASSERT_LT(u, 7u);
        const auto c = rng.uniform_closed(18, 21);
        ASSERT_GE(c, 18u);
        ASSERT_LE(c, 21u);
        ++weighted[rng.weighted({6, 6, 3, 1})];
        heads += rng.bit();
        hits += rng.bernoulli(0.75);
    }
    EXPECT_NEAR(weighted[0] / double(kDraws), 6.0 / 16, 0.01);
    EXPECT_NEAR(weighted[1] / double(kDraws), 6.0 / 16, 0.01);
    EXPECT_NEAR(weighted[2] / double(kDraws), 3.0 / 16, 0.01);
    EXPECT_NEAR(weighted[3] / double(kDraws), 1.0 / 16, 0.01);
    EXPECT_NEAR(heads / double(kDraws), 0.5, 0.01);
    EXPECT_NEAR(hits / double(kDraws), 0.75, 0.01);
    // The narrowest range: span is 0, so the index is taken below 1.
    EXPECT_EQ(rng.uniform_closed(9, 9), 9u);
}

TEST(SimRng, TrialComparesOneSixtyFourBitValueAndSkipsTheDrawOnlyForCertainty) {
    struct Case {
        double p;
        bool draws;
    };
    // NAN fails both p >= 1 and p > 0, so it takes the same path as 0 and -0.5: one draw, then
    // false.
    for (const Case c : {Case{1.0, false}, Case{0.0, true}, Case{0.3, true}, Case{NAN, true}, Case{-0.5, true}}) {
        SimRng rng = sim_rng(9);
        SimRng mirror = sim_rng(9);
        const bool hit = rng.trial(c.p);
        if (c.draws) {
            const std::uint64_t u = mirror.stream.next_u64();
            const bool want = c.p > 0.0 && u < static_cast<std::uint64_t>(c.p * 18446744073709551616.0);
            EXPECT_EQ(hit, want) << c.p;
        } else {
            EXPECT_TRUE(hit);
        }
        // Both streams stand at the same place afterwards.
        EXPECT_EQ(rng.stream.next_u32(), mirror.stream.next_u32()) << c.p;
    }
    // A bound made ready beforehand draws and answers as the chance does,
    // also where the two words of a draw straddle a refill.
    const double chances[] = {1.0, 2.0, 0.0, -0.5, NAN, 0.3, 0x1p-64, 0.9999999999999999, 0.5};
    for (const int skip : {0, 1, 61, 62, 63}) {
        SimRng rng = sim_rng(5);
        SimRng mirror = sim_rng(5);
        for (int i = 0; i < skip; ++i) (void)rng.stream.next_u32(), (void)mirror.stream.next_u32();
        for (int round = 0; round < 40; ++round) {
            for (const double p : chances) {
                const bool plain = rng.trial(p);
                bool want = true;
                if (!(p >= 1.0)) {
                    const std::uint64_t u = mirror.stream.next_u64();
                    want = p > 0.0 && u < static_cast<std::uint64_t>(p * 18446744073709551616.0);
                }
                ASSERT_EQ(plain, want) << p << " " << skip;
                // The ready bound on one side and the plain chance on the other move both streams
                // on together, so the next comparison starts level.
                ASSERT_EQ(rng.trial(trial_bound(p)), mirror.trial(p)) << p << " " << skip;
            }
            ASSERT_EQ(rng.next_u64(), mirror.stream.next_u64()) << skip;
        }
        EXPECT_EQ(rng.stream.next_u32(), mirror.stream.next_u32()) << skip;
    }
    SimRng rng = sim_rng(2);
    int hits = 0;
    for (int i = 0; i < 100000; ++i) hits += rng.trial(0.25);
    EXPECT_NEAR(hits / 100000.0, 0.25, 0.01);
}

TEST(SeedFormulas, SettlementAndColonisation) {
    EXPECT_EQ(settlement_day_seed(0, 0, 1234), 1234u);
    // The sum wraps: adding 2^64 - 1 is the same as subtracting 1.
    EXPECT_EQ(settlement_day_seed(0, 1, ~0ull), 0x9E3779B97F4A7C15ull - 1);
    EXPECT_EQ(settlement_day_seed(2, 3, 5), 2 * 0xBF58476D1CE4E5B9ull + 3 * 0x9E3779B97F4A7C15ull + 5);
    EXPECT_EQ(colonisation_day_seed(77, 0), 77u);
    const std::uint64_t m = 0xD6E8FEB86659FD93ull;
    // Seed 0 leaves the xor without effect, so the rotated product shows alone.
    EXPECT_EQ(colonisation_day_seed(0, 1), (m << 17) | (m >> 47));
}

TEST(Clamp, OneRuleEach) {
    const float nan = std::nanf("");
    EXPECT_EQ(clamp_min_max(1.7f, -1, 1), 1.0f);
    EXPECT_EQ(clamp_min_max(-3.0f, -1, 1), -1.0f);
    EXPECT_EQ(clamp_min_max(0.25f, -1, 1), 0.25f);
    // NaN becomes the lower bound here, while clamp_keep_nan passes it through.
    EXPECT_EQ(clamp_min_max(nan, -1, 1), -1.0f);
    EXPECT_TRUE(std::isnan(clamp_keep_nan(nan, 0, 1)));
    EXPECT_EQ(clamp_keep_nan(2.0f, 0, 1), 1.0f);
}

}  // namespace
}  // namespace halvane
