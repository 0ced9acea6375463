// Temperature, regions and the biome table on the outputs of the real
// earlier stages, chained on a small grid as the driver runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/same_bytes.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// Small enough to run the whole chain several times in one test.
constexpr std::uint32_t kSide = 96;

// Up to the biome table, which runs after regions.
platform::Result<testing::StageChain> run_chain(std::uint64_t seed) {
    WorldSettings settings = load_default_world_settings();
    settings.seed = seed;
    settings.world_width = kSide;
    settings.world_height = kSide;
    settings.zoom = kSide / 16000.0;  // world_span is the grid side
    // Fails with the chain's own error, so callers must check the result before reading any stage
    // output.
    return testing::run_chain(std::move(settings), WorldStage::biome_table);
}

using corvale::testing::same_bytes;

// Results must not depend on how work is split between threads. The single-thread run is the
// reference, and each later run repeats all stages from the same seed.
TEST(ClimateOnRealStages, SameBitsOnOneTwoAndEightThreads) {
    const auto one = platform::with_threads(1, [] { return run_chain(31); });
    ASSERT_TRUE(one) << one.error().full();
    for (int n : {2, 8}) {
        const auto other = platform::with_threads(n, [] { return run_chain(31); });
        ASSERT_TRUE(other) << other.error().full();
        const RegionsOutput& a = *one->regions;
        const RegionsOutput& b = *other->regions;
        // Float rasters are not compared with ==, which would accept 0.0 for -0.0 and reject a NaN
        // even against itself.
        EXPECT_TRUE(same_bytes(one->temperature->temperature, other->temperature->temperature)) << n;
        EXPECT_EQ(a.region_ids, b.region_ids) << n;
        EXPECT_EQ(a.seeds, b.seeds) << n;
        EXPECT_TRUE(same_bytes(a.travel_distance, b.travel_distance)) << n;
        EXPECT_TRUE(same_bytes(a.travel_cost, b.travel_cost)) << n;
        EXPECT_TRUE(same_bytes(a.region_centroids, b.region_centroids)) << n;
        EXPECT_EQ(a.diagram, b.diagram) << n;
        EXPECT_EQ(one->biome_table->soil_mosaic_noise, other->biome_table->soil_mosaic_noise) << n;
        EXPECT_EQ(one->biome_table->defs, other->biome_table->defs) << n;
    }
}

TEST(ClimateOnRealStages, OutputsFitTheWorld) {
    const auto chain = run_chain(8);
    ASSERT_TRUE(chain) << chain.error().full();
    const TemperatureField& temperature = *chain->temperature;
    const RegionsOutput& regions = *chain->regions;
    const std::size_t cells = std::size_t{kSide} * kSide;
    // Checked first, because the loops below index by cell.
    ASSERT_EQ(temperature.temperature.size(), cells);
    for (float t : temperature.temperature) {
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
    }
    ASSERT_EQ(regions.region_ids.size(), cells);
    ASSERT_FALSE(regions.seeds.empty());
    // Proves that each cell was reached and that its id can index seeds directly.
    for (std::size_t i = 0; i < cells; ++i) ASSERT_LT(regions.region_ids[i], regions.seeds.size()) << i;
    for (const RegionSeed& s : regions.seeds) {
        const std::size_t i = std::size_t{s.y} * kSide + s.x;
        // Seeds may only stand on cells with a land value of at least 0.5 and no lake.
        EXPECT_GE(chain->land_value->cell_values[i], 0.5f);
        EXPECT_FALSE(chain->hydrology->lake_depth[i] > 0.0f);
    }
    // Pins the table size under the default settings, so adding or removing a def there means
    // updating this number.
    EXPECT_EQ(chain->biome_table->defs.size(), 18u);
}

}  // namespace
}  // namespace corvale
