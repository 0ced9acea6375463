// The stage on inputs made by the real earlier stages, on a small grid.

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/hydrology/flow.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

// The built-in settings' world on a side x side grid, up to rainfall.
platform::Result<corvale::testing::StageChain> upstream(std::uint64_t seed, std::uint32_t side) {
    corvale::WorldSettings settings = corvale::load_default_world_settings();
    settings.seed = seed;
    settings.max_generation_dimension = side;
    // A failed stage comes back as an error in the Result, so callers assert on it before they
    // read the chain.
    return corvale::testing::run_chain(std::move(settings), corvale::WorldStage::rainfall);
}

// Runs one input on 1, 2 and 8 threads. The terrain rules are checked on the first run only; the
// byte comparison at the end then carries them over to the other runs.
TEST(HydrologyOnRealTerrain, InvariantsAndThreadIndependence) {
    for (std::uint64_t seed : {7ull, 20240601ull}) {
        const auto chain = upstream(seed, 160);
        ASSERT_TRUE(chain) << chain.error().full();
        const corvale::HydrologyInput in = corvale::hydrology_input(chain->settings, *chain);
        const std::size_t cells = std::size_t{in.width} * in.height;
        std::vector<corvale::HydrologyOutput> runs;
        std::vector<std::vector<platform::log::Event>> events;
        for (int n : {1, 2, 8}) {
            // A fresh capture per run keeps the events of one thread count apart from the next;
            // they are read out before it leaves scope.
            platform::log::Capture capture;
            runs.push_back(platform::with_threads(n, [&] { return corvale::run_hydrology(in); }));
            events.push_back(capture.events());
        }
        const corvale::HydrologyOutput& out = runs[0];
        // Stops here on a wrong size, because the loops below index the output by grid cell.
        ASSERT_EQ(out.elevation.size(), cells);

        std::vector<std::uint8_t> listed(cells, 0);
        for (std::uint32_t c : in.lake_cells) listed[c] = 1;
        std::vector<std::uint8_t> fed(cells, 0);  // receives from a river cell
        for (std::size_t i = 0; i < cells; ++i) {
            // Needs its own pass before the checks: a feeding cell can have a higher index than
            // its receiver, so one combined loop could test a cell before its feeder was seen.
            if (out.river_mask[i] && out.receiver[i] != corvale::kNoReceiver) fed[out.receiver[i]] = 1;
        }
        std::uint64_t land = 0;
        for (std::size_t i = 0; i < cells; ++i) {
            // Same test as the river classification: a value equal to the threshold is land, NaN
            // is not.
            const bool is_land = in.cell_values[i] >= in.water_level_threshold;
            land += is_land ? 1 : 0;
            // Listed lake cells are exempt from the elevation floor.
            if (is_land && !listed[i]) {
                EXPECT_GE(out.elevation[i], in.settings.land_elevation_floor) << seed << " cell " << i;
            }
            if (!is_land) {
                EXPECT_EQ(out.receiver[i], corvale::kNoReceiver);
                EXPECT_EQ(out.lake_depth[i], 0.0f);
                EXPECT_EQ(out.elevation[i], in.elevation[i]);  // water is never eroded
                // Scoring marks land only, so a water cell gets its mark from the downstream
                // continuation, and some river cell must drain into it.
                if (out.river_mask[i]) {
                    EXPECT_TRUE(fed[i]) << "a river reaches the water at " << i;
                }
            }
        }
        // Without land the per-cell checks above would have proved almost nothing.
        ASSERT_GT(land, 0u);
        // Mask entries are 0 or 1, so their sum is the number of river cells; the start value
        // makes the sum 64 bits wide.
        const auto rivers = std::accumulate(out.river_mask.begin(), out.river_mask.end(), std::uint64_t{0});
        EXPECT_GT(rivers, 0u) << seed;

        for (const corvale::HydrologyOutput& r : runs) {
            // Compares bits rather than values: a NaN matches an identical NaN, while 0.0 and -0.0
            // differ. Elements here take 4 bytes, those of the mask below take one.
            EXPECT_EQ(std::memcmp(r.elevation.data(), out.elevation.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.flow.data(), out.flow.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.lake_depth.data(), out.lake_depth.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.receiver.data(), out.receiver.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.river_mask.data(), out.river_mask.data(), cells), 0) << seed;
        }
        // Same event values too, timings aside.
        for (const auto& e : events) {
            // Equal counts are required first, since k also indexes the events of the first run.
            ASSERT_EQ(e.size(), events[0].size());
            for (std::size_t k = 0; k < e.size(); ++k) {
                EXPECT_EQ(e[k].message, events[0][k].message);
                for (const auto& f : e[k].fields) {
                    if (f.name != "elapsed_ms") {
                        EXPECT_EQ(f.value, *events[0][k].field(f.name)) << f.name;
                    }
                }
            }
        }
    }
}

// Sizes of the 4-connected groups of lake cells, in order of first cell.
std::vector<std::size_t> lake_group_sizes(const platform::Raster<float>& depth, std::uint32_t w, std::uint32_t h) {
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> seen(depth.size(), 0);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < depth.size(); ++start) {
        // The negated comparison skips NaN depths as well as zero ones.
        if (seen[start] || !(depth[start] > 0.0f)) continue;
        seen[start] = 1;
        stack.assign(1, start);
        std::size_t n = 0;
        while (!stack.empty()) {
            const std::size_t c = stack.back();
            stack.pop_back();
            ++n;
            const std::size_t x = c % w, y = c / w;
            // At a grid edge the neighbour is replaced by c itself, which is already seen and so
            // gets skipped. With w = 20 and c = 20, x is 0 and c - 1 would be cell 19, the far end
            // of the row above.
            const std::size_t next[4] = {x > 0 ? c - 1 : c, x + 1 < w ? c + 1 : c, y > 0 ? c - w : c,
                                         y + 1 < h ? c + w : c};
            for (const std::size_t m : next) {
                if (seen[m] || !(depth[m] > 0.0f)) continue;
                // Marked when pushed, not when popped; otherwise a cell reached from two
                // neighbours would be stacked and counted twice.
                seen[m] = 1;
                stack.push_back(m);
            }
        }
        sizes.push_back(n);
    }
    return sizes;
}

TEST(HydrologyOnRealTerrain, NoLakeIsSmallerThanTheMinimum) {
    // Scattered inland pits must not come back as one-cell lakes: this
    // 2048-cell world, made on a 600-cell grid (two cells make a lake
    // there), holds over a hundred of them on either seed.
    for (std::uint64_t seed : {7ull, 42ull}) {
        corvale::WorldSettings settings = corvale::load_default_world_settings();
        settings.seed = seed;
        settings.world_width = 2048;
        settings.world_height = 2048;
        settings.zoom = 0.128;
        settings.max_generation_dimension = 600;
        const auto chain = corvale::testing::run_chain(std::move(settings), corvale::WorldStage::rainfall);
        ASSERT_TRUE(chain) << chain.error().full();
        const corvale::HydrologyInput in = corvale::hydrology_input(chain->settings, *chain);
        // Takes the minimum from the stage's own derivation, so the test follows the settings
        // instead of repeating a number.
        const std::uint64_t min_cells =
            corvale::hydrology_working_values(in.settings, in.world_span, {}, {}, 0, 0, 0.5f).min_lake_cells;
        // With a minimum of 1 the size check below would hold for any group.
        ASSERT_GT(min_cells, 1u);
        const corvale::HydrologyOutput out = corvale::run_hydrology(in);
        const auto sizes = lake_group_sizes(out.lake_depth, in.width, in.height);
        // An empty list would let the loop below pass without checking anything.
        EXPECT_FALSE(sizes.empty()) << seed;
        for (const std::size_t n : sizes) EXPECT_GE(n, min_cells) << seed;
    }
}

}  // namespace
