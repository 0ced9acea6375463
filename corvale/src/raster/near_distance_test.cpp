/*
 * Checks the banded integer path against the float transform followed by the quantiser, which
 * define the right answer. A generated mask goes to both, once as a float grid and once through a
 * row callback, and the codes must agree byte for byte with 1, 2 and 8 threads. Seeds come from
 * the grid size, so each case gets the same mask on every run.
 */
#include "corvale/src/raster/near_distance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "corvale/src/raster/distance_transform.hpp"
#include "corvale/src/raster/quantize.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// The codes as the float transform and the quantiser give them.
std::vector<std::uint8_t> reference(const std::vector<std::uint8_t>& source, std::size_t w, std::size_t h) {
    std::vector<float> grid(w * h);
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = source[i] ? 0.0f : kDistanceUnreached;
    distance_transform(grid, w, h);
    const auto q = quantize_distance_u8(grid);
    // Copied into a plain vector so that both sides of the comparison have the same type.
    return {q.codes.begin(), q.codes.end()};
}

std::vector<std::uint8_t> codes_of(const std::vector<std::uint8_t>& source, std::size_t w, std::size_t h) {
    // Reads the shared mask and writes only to the buffer it is given, because rows may be
    // requested from several threads at once and more than once.
    const SourceRow row = [&](std::size_t y, std::uint8_t* flags) {
        for (std::size_t x = 0; x < w; ++x) flags[x] = source[y * w + x];
    };
    const auto codes = near_distance_codes(row, w, h);
    return {codes.begin(), codes.end()};
}

enum class Kind { noise, blobs, none, all, one };

// The mask starts without sources and each kind only adds them, so none has nothing to do.
std::vector<std::uint8_t> mask(Kind kind, std::size_t w, std::size_t h, double density, std::uint32_t seed) {
    std::vector<std::uint8_t> m(w * h, 0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    switch (kind) {
        case Kind::noise:
            for (auto& c : m) c = u(rng) < density ? 1 : 0;
            break;
        case Kind::blobs: {
            // Discs of water, like a coastline with lakes, some far apart.
            const int discs = static_cast<int>(density * 40) + 1;
            // Here density sets a number of discs, not a covered share: 0.05 gives 2 + 1 = 3. The
            // added 1 keeps at least one disc at any density from 0 up.
            for (int d = 0; d < discs; ++d) {
                // Radii run from 3 to 63 cells. Centres lie inside the grid, and the loops below
                // cut off what sticks out.
                const double cx = u(rng) * w, cy = u(rng) * h, r = 3 + u(rng) * 60;
                for (std::size_t y = 0; y < h; ++y) {
                    for (std::size_t x = 0; x < w; ++x) {
                        const double dx = x - cx, dy = y - cy;
                        if (dx * dx + dy * dy < r * r) m[y * w + x] = 1;
                    }
                }
            }
            break;
        }
        case Kind::none:
            break;
        case Kind::all:
            std::fill(m.begin(), m.end(), 1);
            break;
        case Kind::one:
            // For 500 x 530 that is row 265, column 166, so even the nearest edge is well over 64
            // cells away.
            m[(h / 2) * w + w / 3] = 1;
            break;
    }
    return m;
}

TEST(NearDistanceCodes, SameCodesAsTheFloatTransform) {
    struct Case {
        Kind kind;
        std::size_t w, h;
        double density;
    };
    // Grids whose sides add up to less than 64 go to the float transform: 20 x 20 does, while 33 x
    // 31 adds up to exactly 64 and is the smallest sum the bands handle. Heights above 256 need
    // more than one band, whose rows near a border depend on sources in the neighbouring band.
    const std::vector<Case> cases = {
        {Kind::noise, 300, 700, 0.001},  // bands of rows with sparse sources
        {Kind::noise, 257, 513, 0.05},
        {Kind::noise, 97, 601, 0.6},
        {Kind::blobs, 400, 600, 0.3},
        {Kind::blobs, 640, 300, 0.05},
        {Kind::one, 500, 530, 0.0},      // distances past 64 cells in every direction
        {Kind::none, 120, 300, 0.0},     // no source: 255 everywhere
        {Kind::all, 130, 260, 0.0},
        {Kind::noise, 1, 900, 0.02},     // one column
        {Kind::noise, 900, 1, 0.02},     // one row
        {Kind::noise, 40, 30, 0.01},     // small grids take the float transform
        {Kind::noise, 20, 20, 0.05},
        {Kind::one, 33, 31, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " kind " + std::to_string(int(c.kind)));
        const auto source = mask(c.kind, c.w, c.h, c.density, static_cast<std::uint32_t>(c.w * 31 + c.h));
        // Computed once per case, so the three thread counts are held to the same codes.
        const auto expected = reference(source, c.w, c.h);
        for (int threads : {1, 2, 8}) {
            const auto got = platform::with_threads(threads, [&] { return codes_of(source, c.w, c.h); });
            // Ends the whole test at the first mismatch, so later cases do not run.
            ASSERT_EQ(got, expected) << threads << " threads";
        }
    }
}

TEST(NearDistanceCodes, EmptyGrid) {
    // Writes no flags, which is fine because a grid with a side of 0 returns before asking for a
    // row.
    const SourceRow row = [](std::size_t, std::uint8_t*) {};
    EXPECT_TRUE(near_distance_codes(row, 0, 10).empty());
    EXPECT_TRUE(near_distance_codes(row, 10, 0).empty());
}

}  // namespace
}  // namespace corvale
