/*
 * Tests droplet erosion from the parts up: stream count, brush, plan, seed and merge are checked
 * against hand-worked numbers, then whole runs on a synthetic slope. hill builds that terrain and
 * erode runs on a copy of its surface, so a test can compare before and after or one run with
 * another. The run tests look for properties rather than heights: water cells untouched, refused
 * inputs changing nothing, and bits that depend on seed and streams but not on threads.
 */
#include "corvale/src/hydrology/droplet.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pool.hpp"

namespace {

// The count is the smaller of budget / (width * height * 4) and the setting, both held at 1 or
// more. The 1200 x 1200 copy takes 5.76 million bytes, so 1024 MiB allows 186 and the setting of 8
// decides; the empty grid counts as one byte a copy, so 3 decides.
TEST(DropletStreamCount, BudgetAndSettingCapTheStreams) {
    struct Case {
        const char* name;
        std::uint32_t budget_mb, concurrent, w, h;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"defaults on 1200 x 1200", 1024, 8, 1200, 1200, 8},
        {"memory allows fewer than the setting", 64, 100, 1024, 512, 32},  // 2 MiB a copy
        {"one copy over budget still runs one", 1, 8, 1024, 1024, 1},
        {"budget 0 acts as 1 MiB", 0, 8, 256, 256, 4},                     // 256 KiB a copy
        {"concurrent 0 acts as 1", 1024, 0, 64, 64, 1},
        // Budgets from 4096 MiB up overflow a 32-bit product (4096 * 2^20 = 2^32).
        {"4096 MiB", 4096, 8, 64, 64, 8},
        {"largest budget", 0xFFFFFFFFu, 0xFFFFFFFFu, 1024, 1024, (std::uint64_t{0xFFFFFFFFu} << 20) / (1024 * 1024 * 4)},
        {"empty grid", 1, 3, 0, 0, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(corvale::droplet_stream_count(c.budget_mb, c.concurrent, c.w, c.h), c.expected) << c.name;
    }
}

TEST(DropletBrush, RadiusAndNormalisedWeights) {
    EXPECT_EQ(corvale::droplet_brush_radius(3, static_cast<float>(1000.0 / 1200.0)), 4);  // 3.6
    EXPECT_EQ(corvale::droplet_brush_radius(1, 1.0f), 1);   // 1 is below 2
    EXPECT_EQ(corvale::droplet_brush_radius(0, 1.0f), 1);
    EXPECT_EQ(corvale::droplet_brush_radius(2, 0.8f), 3);   // 2.5 rounds away from zero
    EXPECT_EQ(corvale::droplet_brush_radius(3, 0.0f), 3 * 8388608);  // cell length held at 2^-23

    // 49 comes from rows of 1, 5, 7, 7, 9, 7, 7, 5 and 1 cells; the first and last entries are the
    // single cells straight above and below the centre.
    const auto brush = corvale::make_droplet_brush(4, 100);
    EXPECT_EQ(brush.size(), 49u);  // cells within distance 4
    EXPECT_EQ(brush.front().offset, -4 * 100);
    EXPECT_EQ(brush.back().offset, 4 * 100);
    float sum = 0.0f;
    float centre = 0.0f;
    for (const auto& e : brush) {
        sum += e.weight;
        if (e.offset == 0) centre = e.weight;
        EXPECT_GT(e.weight, 0.0f);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    for (const auto& e : brush) EXPECT_LE(e.weight, centre);
}

TEST(DropletPlan, DefaultsAtSpan1200) {
    const float cell_length = static_cast<float>(1000.0 / 1200.0);
    const std::vector<std::uint8_t> land(64 * 64, 1);
    const std::vector<float> moisture(64 * 64, 0.5f);
    const auto setup = corvale::plan_droplet_erosion(land, moisture, 64, 64, cell_length, {});
    ASSERT_TRUE(setup.has_value());
    const auto& plan = setup->plan;
    EXPECT_EQ(plan.brush_radius, 4);
    EXPECT_EQ(plan.margin, 6);
    EXPECT_EQ(plan.step_limit, 115u);  // 96 / (5/6) = 115.2
    EXPECT_EQ(plan.amount_scale, 1.0f / (cell_length * cell_length));
    // A 64 x 64 copy is 16 KiB, so the memory budget is no limit here and the setting decides.
    EXPECT_EQ(plan.streams, 8u);
    EXPECT_EQ(plan.passes, 4u);
    const std::size_t starts = 52 * 52;  // [6, 58) on both axes
    ASSERT_EQ(setup->starts.cells.size(), starts);
    EXPECT_EQ(setup->starts.cells.front(), 6u * 64 + 6);
    EXPECT_EQ(setup->starts.cumulative.front(), 0.501f);
    const double cl = cell_length;
    // 2704 start cells times 0.694 gives 1878 droplets, 58 for each of the 32 rounds. The 1.0
    // stands for the default droplets per cell.
    EXPECT_EQ(plan.total_droplets, static_cast<std::uint64_t>(std::round(cl * cl * (1.0 * starts))));
    EXPECT_EQ(plan.droplets_per_stream_pass, plan.total_droplets / 32);
}

TEST(DropletStreamSeed, DependsOnSeedStreamAndPassOnly) {
    // Stream 0 contributes 0 - 1, which wraps to all ones in 64 bits.
    EXPECT_EQ(corvale::droplet_stream_seed(0, 0, 0), ~std::uint64_t{0} ^ 0x2df4e185a3ce60bbull);
    EXPECT_EQ(corvale::droplet_stream_seed(5, 1, 2),
              5ull ^ (0x61c8864680b583ebull - 1) ^ (2ull << 32) ^ 0x2df4e185a3ce60bbull);
    EXPECT_NE(corvale::droplet_stream_seed(5, 1, 0), corvale::droplet_stream_seed(5, 2, 0));
    EXPECT_NE(corvale::droplet_stream_seed(5, 1, 0), corvale::droplet_stream_seed(5, 1, 1));
}

// Binary fractions keep the sums exact, so equality can be tested. Cell 3 moves by (0.25 + 0.75) /
// 2 = 0.5, and cell 1 by its full 0.5 rather than a third of it.
TEST(MergeDropletStreams, MeanOverTheStreamsThatChangedACell) {
    std::vector<float> surface{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<corvale::DropletStream> streams(3);
    const float a = 0.25f;
    const float values[3][4] = {
        {1.0f + a, 1.5f, 1.0f, 1.25f},  // cell 0: +a and -a cancel
        {1.0f - a, 1.0f, 1.0f, 1.75f},  // cell 1: only stream 0 changed it
        {1.0f, 1.0f, 1.0f, 1.0f},       // cell 3: mean of two changes
    };
    for (int s = 0; s < 3; ++s) streams[s].surface.assign(values[s], values[s] + 4);
    corvale::merge_droplet_streams(surface, streams);
    EXPECT_EQ(surface[0], 1.0f);
    EXPECT_EQ(surface[1], 1.5f);
    EXPECT_EQ(surface[2], 1.0f);
    EXPECT_EQ(surface[3], 1.5f);
}

// A rolling all-land hill with a strip of water along the left edge.
struct Terrain {
    std::uint32_t w, h;
    std::vector<float> surface, moisture;
    std::vector<std::uint8_t> land;
};

// The ground rises by 0.01 a cell towards the right, away from the water. The waves add a slope of
// up to 0.02, so it reverses in places instead of running evenly to the strip.
Terrain hill(std::uint32_t w, std::uint32_t h) {
    Terrain t{w, h, std::vector<float>(w * h), std::vector<float>(w * h), std::vector<std::uint8_t>(w * h, 1)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            t.surface[i] = 0.2f + 0.01f * static_cast<float>(x) +
                           0.05f * std::sin(0.4f * static_cast<float>(x)) * std::cos(0.3f * static_cast<float>(y));
            // More moisture in later rows makes start cells there more likely to be picked.
            t.moisture[i] = 0.25f + 0.5f * static_cast<float>(y) / static_cast<float>(h);
            // The strip is wider than the margin of 4 that small_settings gives, so columns 4 to 7
            // test the mask and not the border.
            if (x < 8) t.land[i] = 0;
        }
    }
    return t;
}

struct DropletRun {
    std::vector<float> surface;
    float max_change;
};

// Copies the surface first, so the same terrain can be run again and compared.
DropletRun erode(const Terrain& t, const corvale::DropletErosionSettings& s, float cell_length = 1.0f,
                 std::uint64_t seed = 42) {
    DropletRun r{t.surface, 0.0f};
    r.max_change = corvale::run_droplet_erosion(r.surface, t.land, t.moisture, seed, t.w, t.h, cell_length, s);
    return r;
}

// At cell length 1 these give a brush radius of 2, a margin of 4 and at most 40 steps.
corvale::DropletErosionSettings small_settings() {
    corvale::DropletErosionSettings s;
    s.erosion_radius = 2;
    s.max_lifetime = 40;
    return s;
}

TEST(DropletErosion, CarvesLandOnlyAndReportsTheLargestChange) {
    const Terrain t = hill(48, 40);
    const DropletRun r = erode(t, small_settings());
    EXPECT_GT(r.max_change, 0.0f);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < r.surface.size(); ++i) {
        // Neither deposits nor the brush write to water cells, and merging leaves an unchanged
        // cell exactly as it was.
        if (!t.land[i]) {
            EXPECT_EQ(r.surface[i], t.surface[i]) << i;
        }
        changed += r.surface[i] != t.surface[i] ? 1 : 0;
    }
    EXPECT_GT(changed, 0u);
}

TEST(DropletErosion, CasesThatLeaveTheSurfaceAlone) {
    const Terrain t = hill(48, 40);
    struct Case {
        const char* name;
        corvale::DropletErosionSettings s;
        std::uint32_t w, h;
    };
    auto with = [](auto change) {
        corvale::DropletErosionSettings s = small_settings();
        change(s);
        return s;
    };
    // 20 x 20 cells, R = 1, margin 3: 14 x 14 = 196 start cells, 8 streams x 4 passes = 32 rounds.
    const Case cases[] = {
        {"no droplets", with([](auto& s) { s.droplets_per_cell = 0.0f; }), 48, 40},
        {"negative droplets", with([](auto& s) { s.droplets_per_cell = -1.0f; }), 48, 40},
        {"NaN droplets round to none", with([](auto& s) { s.droplets_per_cell = std::nanf(""); }), 48, 40},
        {"fewer droplets than streams x passes",
         with([](auto& s) { s.erosion_radius = 1; s.droplets_per_cell = 31.0f / 196.0f; }), 20, 20},
        // R = 2 gives margin 4: a side of 2 * 4 + 2 = 10 is too small.
        {"grid within the margins", small_settings(), 10, 40},
        {"inertia 1 never moves", with([](auto& s) { s.inertia = 1.0f; }), 48, 40},
    };
    for (const Case& c : cases) {
        Terrain sub = hill(c.w, c.h);
        // Replaces the water strip with land, so the number of start cells depends on the grid and
        // the margin alone and the case's own setting or size is what stops the run.
        for (std::uint32_t y = 0; y < c.h; ++y)
            for (std::uint32_t x = 0; x < c.w; ++x) sub.land[y * c.w + x] = 1;
        const DropletRun r = erode(sub, c.s);
        EXPECT_EQ(r.max_change, 0.0f) << c.name;
        EXPECT_EQ(r.surface, sub.surface) << c.name;
    }
    // No land: no start cell.
    Terrain water = t;
    std::fill(water.land.begin(), water.land.end(), 0);
    EXPECT_EQ(erode(water, small_settings()).max_change, 0.0f);
}

TEST(DropletErosion, InfiniteCellLengthRunsNoDroplets) {
    // world_span 0 (zoom 0) gives an infinite cell length: the droplet total
    // is infinite, and no droplet runs rather than 2^64 - 1 of them.
    Terrain t = hill(48, 40);
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite length gives the smallest brush radius, 1, so the grid passes the size test and
    // it is the total that is refused.
    EXPECT_FALSE(corvale::plan_droplet_erosion(t.land, t.moisture, t.w, t.h, inf, small_settings()).has_value());
    const DropletRun r = erode(t, small_settings(), inf);
    EXPECT_EQ(r.max_change, 0.0f);
    EXPECT_EQ(r.surface, t.surface);
}

TEST(DropletErosion, JustEnoughDropletsRunOnePerStreamAndPass) {
    corvale::DropletErosionSettings s = small_settings();
    s.erosion_radius = 1;
    // 196 start cells times 32 / 196 round to 32 droplets, exactly the number of rounds; one fewer
    // is the case that does nothing.
    s.droplets_per_cell = 32.0f / 196.0f;
    Terrain t = hill(20, 20);
    std::fill(t.land.begin(), t.land.end(), 1);
    EXPECT_GT(erode(t, s).max_change, 0.0f);
}

TEST(DropletErosion, ZeroPassesAndStreamsActAsOne) {
    const Terrain t = hill(48, 40);
    corvale::DropletErosionSettings one = small_settings();
    one.feedback_passes = 1;
    one.concurrent_streams = 1;
    corvale::DropletErosionSettings zero = one;
    zero.feedback_passes = 0;
    zero.concurrent_streams = 0;
    const DropletRun a = erode(t, one);
    const DropletRun b = erode(t, zero);
    EXPECT_EQ(a.surface, b.surface);
    EXPECT_EQ(a.max_change, b.max_change);
}

TEST(DropletErosion, SeedAndStreamCountShapeTheResult) {
    const Terrain t = hill(48, 40);
    const auto base = erode(t, small_settings(), 1.0f, 1);
    EXPECT_NE(erode(t, small_settings(), 1.0f, 2).surface, base.surface);
    corvale::DropletErosionSettings two = small_settings();
    // With two streams the droplets are divided and averaged differently, so the stream count is
    // part of the result.
    two.concurrent_streams = 2;
    EXPECT_NE(erode(t, two, 1.0f, 1).surface, base.surface);
}

TEST(DropletErosion, SameBitsOnOneTwoAndEightThreads) {
    const Terrain t = hill(64, 56);
    corvale::DropletErosionSettings s = small_settings();
    s.droplets_per_cell = 3.0f;
    std::vector<DropletRun> runs;
    for (int n : {1, 2, 8}) runs.push_back(platform::with_threads(n, [&] { return erode(t, s, 0.9f, 7); }));
    for (const DropletRun& r : runs) {
        ASSERT_EQ(r.surface.size(), runs[0].surface.size());
        // Compares bytes, since == would call 0 and -0 equal and a NaN unequal to itself.
        EXPECT_EQ(std::memcmp(r.surface.data(), runs[0].surface.data(), r.surface.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&r.max_change, &runs[0].max_change, sizeof(float)), 0);
    }
}

}  // namespace
