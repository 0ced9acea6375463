/*
 * Checks the enlargement functions against hand-computed values and against each other.
 * Single-cell bilinear sampling is pinned down first, with exact numbers; the later tests then use
 * it as the reference for the parallel raster and for the two functions that add detail. The
 * detail tests bound how far a cell may move from its bilinear value, and also require that some
 * cells do move. Pool-based functions run under several thread counts and must give the same
 * answer.
 */
#include "corvale/src/reconstruction/upscale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BilinearCoarseSample, CentresAligned) {
    const std::vector<float> one{3.5f};
    // A single source cell has no neighbour to blend with, so the whole 10 x 7 target must read
    // 3.5 exactly.
    for (std::uint32_t c : {0u, 3u, 9u}) EXPECT_EQ(bilinear_coarse_sample(one, 1, 1, 10, 7, c, c % 7), 3.5f);

    // 2 x 2 to 4 x 4: column 1 sits at fx = 0.25, row 2 at fy = 0.75.
    const std::vector<float> square{0.0f, 4.0f, 8.0f, 12.0f};
    EXPECT_EQ(bilinear_coarse_sample(square, 2, 2, 4, 4, 1, 0), 1.0f);
    EXPECT_EQ(bilinear_coarse_sample(square, 2, 2, 4, 4, 0, 0), 0.0f) << "clamped at the first centre";
    EXPECT_EQ(bilinear_coarse_sample(square, 2, 2, 4, 4, 3, 3), 12.0f) << "clamped at the last centre";
    // Across, 0.25 gives 1 on the upper source row and 9 on the lower one; 0.75 of the way down
    // from 1 to 9 is 7.
    EXPECT_EQ(bilinear_coarse_sample(square, 2, 2, 4, 4, 1, 2), 7.0f);

    struct Case {
        const char* name;
        std::vector<float> source;
        std::uint32_t sw, sh, tw, th;
        float want;
    };
    // A target side of 0 taken as 1 puts the only cell at fx = 0.5, so 2 and 6 blend to 4. The
    // short list blends 8 with a missing corner read as 0, also 4.
    const Case cases[] = {
        {"empty source", {}, 2, 2, 4, 4, 0.0f},
        {"zero source width", {1.0f}, 0, 1, 4, 4, 0.0f},
        {"zero target counts as one", {2.0f, 6.0f}, 2, 1, 0, 1, 4.0f},
        {"short list reads 0", {8.0f}, 2, 1, 1, 1, 4.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bilinear_coarse_sample(c.source, c.sw, c.sh, c.tw, c.th, 0, 0), c.want) << c.name;
    }
}

TEST(ReconstructParallel, EveryCellInOrderOnAnyThreadCount) {
    // The ratios 101 / 13 and 60 / 7 are not whole, so target cells fall at many different
    // fractions between source centres.
    std::vector<float> source(13 * 7);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::sin(static_cast<float>(i) * 0.37f);
    const auto one = platform::with_threads(1, [&] { return reconstruct_parallel(source, 13, 7, 101, 60); });
    ASSERT_EQ(one.size(), 101u * 60u);
    for (std::size_t k = 0; k < one.size(); ++k) {
        ASSERT_EQ(one[k], bilinear_coarse_sample(source, 13, 7, 101, 60, static_cast<std::uint32_t>(k % 101),
                                                 static_cast<std::uint32_t>(k / 101)));
    }
    for (int n : {2, 8}) {
        const auto other = platform::with_threads(n, [&] { return reconstruct_parallel(source, 13, 7, 101, 60); });
        // Compares bits rather than values, so even a change of rounding between thread counts
        // would fail.
        EXPECT_EQ(std::memcmp(one.data(), other.data(), one.size() * sizeof(float)), 0) << n;
    }
}

// The amplitudes sum to 1.5; the bound in the faded-detail test relies on that sum, so change both
// together.
std::vector<DetailOctave> test_octaves() {
    return {{.seed = 1, .period = 7, .amplitude = 1.0f}, {.seed = 2, .period = 3, .amplitude = 0.5f}};
}

TEST(ReconstructCellFaded, DetailOnlyNearTheThreshold) {
    // A ramp from deep water (0) to high land (1) across 8 source columns.
    std::vector<float> source(8 * 2);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i % 8) / 7.0f;
    const std::vector<DetailOctave> octaves = test_octaves();
    // The struct holds spans, so source and octaves must outlive it and its copies.
    const FadedDetailInputs in{source, 8, 2, 64, 16, octaves, 0.2, 0.5f};
    std::size_t detailed = 0;
    for (std::uint64_t k = 0; k < 64 * 16; ++k) {
        const auto col = static_cast<std::uint32_t>(k % 64);
        const auto row = static_cast<std::uint32_t>(k / 64);
        const float g = bilinear_coarse_sample(source, 8, 2, 64, 16, col, row);
        const float v = reconstruct_cell_faded(in, k);
        if (std::fabs(g - 0.5f) >= 0.3f) {
            ASSERT_EQ(v, g) << "far from the threshold: plain bilinear at " << k;
        } else {
            // Strength 0.2 times the amplitude sum 1.5 allows a shift of at most 0.3; the small
            // extra term absorbs rounding.
            ASSERT_LE(std::fabs(v - g), 0.2f * 1.5f + 1e-6f) << k;
            detailed += v != g;
        }
    }
    // Without this, a function that returned plain bilinear values would pass the loop above.
    EXPECT_GT(detailed, 0u);

    FadedDetailInputs off = in;
    off.strength = 0.0;
    // Cell 30 has a bilinear value of about 0.47, well inside the detail band, so only the zero
    // strength can keep it plain.
    EXPECT_EQ(reconstruct_cell_faded(off, 30), bilinear_coarse_sample(source, 8, 2, 64, 16, 30, 0));
    // With equal grids the centres coincide. Columns 3 and 4 hold 3/7 and 4/7, close to the
    // threshold, and must still come back unchanged.
    const FadedDetailInputs same{source, 8, 2, 8, 2, octaves, 0.2, 0.5f};
    for (std::uint64_t k = 0; k < 16; ++k) EXPECT_EQ(reconstruct_cell_faded(same, k), source[k]);
}

TEST(ReconstructCellDetail, GrainOnLandOnly) {
    const std::vector<float> source{0.1f, 0.1f, 1.5f, 1.5f};  // low left, high right
    std::vector<float> land(32 * 32);
    for (std::size_t k = 0; k < land.size(); ++k) land[k] = (k / 32) % 2 ? 1.0f : 0.0f;  // odd rows are land
    // The first source row is 0.1 and the second 1.5, so elevation changes with the target row.
    // Among the odd land rows, 1 to 9 stay below 0.32 and 11 to 31 lie above it.
    const ReliefDetailInputs in{source, 2, 2, 32, 32, land, 0.5f, 42};
    float low_spread = 0.0f;
    float high_spread = 0.0f;
    for (std::uint64_t k = 0; k < land.size(); ++k) {
        const auto col = static_cast<std::uint32_t>(k % 32);
        const float e = bilinear_coarse_sample(source, 2, 2, 32, 32, col, static_cast<std::uint32_t>(k / 32));
        const float v = reconstruct_cell_detail(in, k);
        if (land[k] < 0.5f) {
            ASSERT_EQ(v, e) << "water keeps the bilinear elevation";
            continue;
        }
        if (e < 0.32f) {
            low_spread = std::max(low_spread, std::fabs(v - e));
        } else {
            high_spread = std::max(high_spread, std::fabs(v - e));
        }
    }
    EXPECT_GT(low_spread, 0.0f);
    EXPECT_LE(low_spread, 0.35f * 0.037f + 1e-6f) << "below 0.32 only the broad grain at 35%";
    EXPECT_GT(high_spread, low_spread);
    const ReliefDetailInputs same{source, 2, 2, 2, 2, land, 0.5f, 42};
    // Cell 2 is column 0 of row 1, and at equal sizes it sits exactly on a source centre.
    EXPECT_EQ(reconstruct_cell_detail(same, 2), 1.5f);
}

TEST(AnyPositive, FindsAValueAboveZero) {
    struct Case {
        const char* name;
        std::vector<float> values;
        bool want;
    };
    // The only positive value is the last of 300000, so a search that skips the tail of the list
    // would miss it.
    std::vector<float> late(300000, 0.0f);
    late.back() = 1e-30f;
    const Case cases[] = {
        {"empty", {}, false},
        {"zeros and negatives", {0.0f, -0.0f, -2.0f}, false},
        {"NaN is not positive", {kNaN, 0.0f}, false},
        {"one positive", {0.0f, 0.5f, -1.0f}, true},
        {"a tiny value at the end of a long list", late, true},
    };
    for (const Case& c : cases) {
        for (int n : {1, 8}) {
            EXPECT_EQ(platform::with_threads(n, [&] { return any_positive_parallel(c.values); }), c.want) << c.name;
        }
    }
}

}  // namespace
}  // namespace corvale
