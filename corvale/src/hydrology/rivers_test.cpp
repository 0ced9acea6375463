#include "corvale/src/hydrology/rivers.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/hydrology/hydrology.hpp"

namespace {

using corvale::kNoReceiver;

constexpr float kTiny = 1.0f / 8388608.0f;

corvale::HydrologySettings river_settings(double fraction, std::uint32_t thinning) {
    corvale::HydrologySettings s;
    s.river_land_fraction = fraction;
    s.river_thinning_radius = thinning;
    return s;
}

std::uint64_t count(const platform::Raster<std::uint8_t>& m) {
    return std::accumulate(m.begin(), m.end(), std::uint64_t{0});
}

// A flat all-land grid without receivers: every score is the cell's flow.
struct FlatGrid {
    std::uint32_t w, h;
    std::vector<float> surface, flow, values;
    std::vector<std::uint32_t> receiver;
    FlatGrid(std::uint32_t w_, std::uint32_t h_)
        : w(w_), h(h_), surface(w_ * h_, 0.2f), flow(w_ * h_), values(w_ * h_, 1.0f),
          receiver(w_ * h_, kNoReceiver) {
        for (std::size_t i = 0; i < flow.size(); ++i) flow[i] = 1.0f + static_cast<float>((i * 7919) % flow.size());
    }
    platform::Raster<std::uint8_t> classify(const corvale::HydrologySettings& s, float cell_length) const {
        return corvale::classify_rivers(surface, flow, receiver, {}, values, 0.5f, w, h, s, cell_length);
    }
};

TEST(ClassifyRivers, ThresholdTakesTheLandShare) {
    const float cell_length = static_cast<float>(1000.0 / 1200.0);
    struct Case {
        const char* name;
        double fraction;
        std::uint64_t expected;
    };
    // 40 x 40 = 1600 land cells, distinct flows.
    const Case cases[] = {
        {"defaults: 1.25 % of land", 0.015, 20},  // round(0.0125 * 1600)
        {"share of at least 1: every land cell", 2.0, 1600},
        {"zero fraction: none", 0.0, 0},
        {"negative fraction: none", -1.0, 0},
    };
    const FlatGrid g(40, 40);
    for (const Case& c : cases) {
        const auto mask = g.classify(river_settings(c.fraction, 0), cell_length);
        EXPECT_EQ(count(mask), c.expected) << c.name;
    }
    // The chosen cells are the highest flows.
    const auto mask = g.classify(river_settings(0.015, 0), cell_length);
    std::vector<float> sorted = g.flow;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < mask.size(); ++i) EXPECT_EQ(mask[i] == 1, g.flow[i] >= sorted[1600 - 20]) << i;
}

TEST(ClassifyRivers, EqualScoresAtTheThresholdAllQualify) {
    FlatGrid g(10, 10);
    for (std::size_t i = 0; i < g.flow.size(); ++i) g.flow[i] = static_cast<float>(i);
    g.flow[97] = g.flow[98] = g.flow[99] = 500.0f;
    // k = round(0.02 * 100) = 2, but three cells share the second-largest score.
    const auto mask = g.classify(river_settings(0.02, 0), 1.0f);
    EXPECT_EQ(count(mask), 3u);
}

TEST(ClassifyRivers, NoLandNoRivers) {
    FlatGrid g(8, 8);
    std::fill(g.values.begin(), g.values.end(), 0.1f);
    EXPECT_EQ(count(g.classify(river_settings(2.0, 8), 1.0f)), 0u);
    EXPECT_EQ(corvale::reference_slope(g.surface, g.receiver, g.values, 0.5f, 8, 8), kTiny);
}

TEST(ClassifyRivers, ContinuesDownstreamToTheMouth) {
    // A 10 x 1 ramp into the sea at x = 0; only cell 7 has river flow.
    const std::uint32_t w = 10;
    std::vector<float> surface(w), flow(w, 1.0f), values(w, 1.0f);
    std::vector<std::uint32_t> receiver(w, kNoReceiver);
    std::vector<std::uint64_t> order;
    values[0] = 0.0f;
    for (std::uint32_t x = 0; x < w; ++x) surface[x] = 0.1f * static_cast<float>(x);
    for (std::uint32_t x = 1; x < w; ++x) {
        receiver[x] = x - 1;
        order.push_back(x);
    }
    flow[7] = 50.0f;
    // 9 land cells, share 1/9: k = 1.
    const auto mask = corvale::classify_rivers(surface, flow, receiver, order, values, 0.5f, w, 1,
                                               river_settings(1.0 / 9.0, 0), 1.0f);
    const std::vector<std::uint8_t> expected{1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(mask.begin(), mask.end()), expected);
}

TEST(RiverScore, SlopeInterpolatesTheMultipliers) {
    // Cell 1 drops 0.3 to cell 0 over one cell; the reference slope is 0.6.
    const std::vector<float> surface{0.0f, 0.3f, 2.0f};
    const std::vector<float> flow{6.0f, 6.0f, 6.0f};
    const std::vector<std::uint32_t> receiver{kNoReceiver, 0, 1};
    corvale::RiverScoring s{surface, flow, receiver, 3, 0.6f, 1.0f, 3.0f};
    EXPECT_EQ(corvale::river_score(s, 0), 6.0f);                                // flat: flat multiplier
    EXPECT_EQ(corvale::river_score(s, 1), 6.0f / (1.0f + 0.5f * (3.0f - 1.0f))); // half way
    EXPECT_EQ(corvale::river_score(s, 2), 6.0f / 3.0f);                          // steeper than reference
    // A multiplier of 0 or below is held at 2^-23.
    corvale::RiverScoring zero{surface, flow, receiver, 3, 0.6f, 0.0f, 0.0f};
    EXPECT_EQ(corvale::river_score(zero, 0), 6.0f / kTiny);
}

TEST(RiverSlope, ReferenceIsOneAndAHalfMeans) {
    // Slopes 0.25 (straight) and 0.5 / sqrt(2) (diagonal): the mean in f64.
    const std::vector<float> surface{0.0f, 0.25f, 0.0f, 0.5f};
    const std::vector<std::uint32_t> receiver{kNoReceiver, 0, kNoReceiver, 0};
    const std::vector<float> values(4, 1.0f);
    const float diagonal = 0.5f / std::sqrt(2.0f);
    const auto mean = static_cast<float>((static_cast<double>(0.25f) + static_cast<double>(diagonal)) / 2.0);
    EXPECT_EQ(corvale::reference_slope(surface, receiver, values, 0.5f, 2, 2), mean * 1.5f);
}

TEST(ThinRiverCells, ParallelChannelsNearAStrongerOneVanish) {
    // 20 x 10, R = 2. The main river runs down column 5; a weaker parallel
    // one two columns away is dropped; one R + 1 columns away is outside
    // the window and stays.
    const std::uint32_t w = 20, h = 10;
    std::vector<std::uint8_t> candidate(w * h, 0);
    std::vector<float> flow(w * h, 0.0f);
    std::vector<std::uint32_t> receiver(w * h, kNoReceiver);
    const struct {
        std::uint32_t x;
        float base;
    } channels[] = {{5, 100.0f}, {7, 50.0f}, {10, 40.0f}};
    for (const auto& ch : channels) {
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint32_t i = y * w + ch.x;
            candidate[i] = 1;
            flow[i] = ch.base + static_cast<float>(y);
            if (y + 1 < h) receiver[i] = i + w;
        }
    }
    const auto mask = corvale::thin_river_cells(candidate, flow, receiver, w, h, 2);
    for (std::uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(mask[y * w + 5], 1) << y;   // its own course stays (within R steps)
        EXPECT_EQ(mask[y * w + 7], 0) << y;
        EXPECT_EQ(mask[y * w + 10], 1) << y;
    }
}

TEST(ThinRiverCells, PathRelationStopsAfterRSteps) {
    // Column 0 is a river whose cells drain along it. A candidate beside the
    // kept mouth whose receiver chain reaches the kept cell within R steps
    // survives; with R = 1 the same chain is too long.
    //   (1,0) -> (1,1) -> (0,2)        kept: (0,2) strongest
    const std::uint32_t w = 3, h = 3;
    std::vector<std::uint8_t> candidate(w * h, 0);
    std::vector<float> flow(w * h, 0.0f);
    std::vector<std::uint32_t> receiver(w * h, kNoReceiver);
    candidate[2 * w + 0] = 1;
    flow[2 * w + 0] = 10.0f;
    candidate[0 * w + 1] = 1;
    flow[0 * w + 1] = 5.0f;
    receiver[0 * w + 1] = 1 * w + 1;
    receiver[1 * w + 1] = 2 * w + 0;
    EXPECT_EQ(corvale::thin_river_cells(candidate, flow, receiver, w, h, 2)[1], 1);
    EXPECT_EQ(corvale::thin_river_cells(candidate, flow, receiver, w, h, 1)[1], 1);  // (0,2) outside the 1-window
    // Move the kept cell inside the 1-window: now two steps away on the path, too far for R = 1.
    receiver[1 * w + 1] = 1 * w + 0;
    std::fill(candidate.begin(), candidate.end(), 0);
    candidate[1 * w + 0] = 1;
    flow[1 * w + 0] = 10.0f;
    candidate[0 * w + 1] = 1;
    EXPECT_EQ(corvale::thin_river_cells(candidate, flow, receiver, w, h, 2)[1], 1);
    EXPECT_EQ(corvale::thin_river_cells(candidate, flow, receiver, w, h, 1)[1], 0);
}

TEST(ThinningCells, RoundsRadiusOverCellLength) {
    EXPECT_EQ(corvale::river_thinning_cells(8, static_cast<float>(1000.0 / 1200.0)), 10);  // 9.6
    EXPECT_EQ(corvale::river_thinning_cells(1, 4.0f), 1);
    EXPECT_EQ(corvale::river_thinning_cells(3, std::nanf("")), 1);
}

}  // namespace
