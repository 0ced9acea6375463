// The stage on inputs made by the real earlier stages, on a small grid.

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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
    return corvale::testing::run_chain(std::move(settings), corvale::WorldStage::rainfall);
}

TEST(HydrologyOnRealTerrain, InvariantsAndThreadIndependence) {
    for (std::uint64_t seed : {7ull, 20240601ull}) {
        const auto chain = upstream(seed, 160);
        ASSERT_TRUE(chain) << chain.error().full();
        const corvale::HydrologyInput in = corvale::hydrology_input(chain->settings, *chain);
        const std::size_t cells = std::size_t{in.width} * in.height;
        std::vector<corvale::HydrologyOutput> runs;
        std::vector<std::vector<platform::log::Event>> events;
        for (int n : {1, 2, 8}) {
            platform::log::Capture capture;
            runs.push_back(platform::with_threads(n, [&] { return corvale::run_hydrology(in); }));
            events.push_back(capture.events());
        }
        const corvale::HydrologyOutput& out = runs[0];
        ASSERT_EQ(out.elevation.size(), cells);

        std::vector<std::uint8_t> listed(cells, 0);
        for (std::uint32_t c : in.lake_cells) listed[c] = 1;
        std::vector<std::uint8_t> fed(cells, 0);  // receives from a river cell
        for (std::size_t i = 0; i < cells; ++i) {
            if (out.river_mask[i] && out.receiver[i] != corvale::kNoReceiver) fed[out.receiver[i]] = 1;
        }
        std::uint64_t land = 0;
        for (std::size_t i = 0; i < cells; ++i) {
            const bool is_land = in.cell_values[i] >= in.water_level_threshold;
            land += is_land ? 1 : 0;
            if (is_land && !listed[i]) {
                EXPECT_GE(out.elevation[i], in.settings.land_elevation_floor) << seed << " cell " << i;
            }
            if (!is_land) {
                EXPECT_EQ(out.receiver[i], corvale::kNoReceiver);
                EXPECT_EQ(out.lake_depth[i], 0.0f);
                EXPECT_EQ(out.elevation[i], in.elevation[i]);  // water is never eroded
                if (out.river_mask[i]) {
                    EXPECT_TRUE(fed[i]) << "a river reaches the water at " << i;
                }
            }
        }
        ASSERT_GT(land, 0u);
        const auto rivers = std::accumulate(out.river_mask.begin(), out.river_mask.end(), std::uint64_t{0});
        EXPECT_GT(rivers, 0u) << seed;

        for (const corvale::HydrologyOutput& r : runs) {
            EXPECT_EQ(std::memcmp(r.elevation.data(), out.elevation.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.flow.data(), out.flow.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.lake_depth.data(), out.lake_depth.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.receiver.data(), out.receiver.data(), cells * 4), 0) << seed;
            EXPECT_EQ(std::memcmp(r.river_mask.data(), out.river_mask.data(), cells), 0) << seed;
        }
        // Same event values too, timings aside.
        for (const auto& e : events) {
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

}  // namespace
