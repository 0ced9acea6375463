// The stages from plates to rainfall chained on a small grid, as the driver
// runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/testing/same_bytes.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 96;

// The struct's own settings, not the built-in ones.
platform::Result<testing::StageChain> run_chain(std::uint64_t seed) {
    // Only the seed, grid size and zoom differ from a default-constructed WorldSettings, so the
    // tests may read other settings from a fresh one.
    WorldSettings settings;
    settings.seed = seed;
    settings.world_width = kSide;
    settings.world_height = kSide;
    settings.zoom = kSide / 16000.0;  // world_span is the grid side
    return testing::run_chain(std::move(settings), WorldStage::rainfall);
}

using corvale::testing::same_bytes;

// The one-thread run is the reference that 2 and 8 threads must reproduce. Rasters go through
// same_bytes because float equality would accept 0.0 for -0.0 and reject a NaN against itself.
TEST(PlatesToRainfall, SameBitsOnAnyThreadCount) {
    for (std::uint64_t seed : {0ull, 12345ull}) {
        const auto one = platform::with_threads(1, [&] { return run_chain(seed); });
        // Stops the test before a failed result is dereferenced.
        ASSERT_TRUE(one) << one.error().full();
        for (int n : {2, 8}) {
            const auto other = platform::with_threads(n, [&] { return run_chain(seed); });
            ASSERT_TRUE(other) << other.error().full();
            const ElevationField& a = *one->elevation;
            const ElevationField& b = *other->elevation;
            EXPECT_TRUE(same_bytes(a.elevation, b.elevation)) << seed << " " << n;
            EXPECT_TRUE(same_bytes(a.coast_distance, b.coast_distance)) << seed << " " << n;
            EXPECT_EQ(a.plate_vectors, b.plate_vectors);
            EXPECT_EQ(a.boundaries, b.boundaries);
            EXPECT_TRUE(same_bytes(one->rainfall->moisture, other->rainfall->moisture)) << seed << " " << n;
        }
    }
}

// Rebuilds the land mask from the land values and checks that the later stages follow it: heights
// are positive on land and negative at sea, and coast distance is 0 only at sea.
TEST(PlatesToRainfall, TerrainAndMoistureAgreeWithTheLand) {
    const auto chain = run_chain(7);
    ASSERT_TRUE(chain) << chain.error().full();
    const LandValueField& land_field = *chain->land_value;
    const ElevationField& elevation = *chain->elevation;
    const MoistureField& moisture = *chain->rainfall;
    const float threshold = WorldSettings{}.water_level_threshold;
    ASSERT_EQ(elevation.elevation.size(), kSide * kSide);
    ASSERT_EQ(moisture.moisture.size(), kSide * kSide);
    std::size_t land_cells = 0;
    for (std::size_t i = 0; i < kSide * kSide; ++i) {
        // A value equal to the threshold is land, as it is in run_rainfall.
        const bool land = threshold <= land_field.cell_values[i];
        land_cells += land ? 1 : 0;
        if (land) {
            EXPECT_GT(elevation.elevation[i], 0.0f) << i;
            EXPECT_GE(elevation.coast_distance[i], 1.0f) << i;
            EXPECT_GE(moisture.moisture[i], 0.0f) << i;
            EXPECT_LE(moisture.moisture[i], 1.0f) << i;
        } else {
            EXPECT_LT(elevation.elevation[i], 0.0f) << i;
            EXPECT_EQ(elevation.coast_distance[i], 0.0f) << i;
            // The sweep caps ocean vapour at 1 but sets no floor, so only the upper bound is
            // checked here.
            EXPECT_LE(moisture.moisture[i], 1.0f) << i;
        }
    }
    // Both kinds of cell must occur, or one branch of the loop above would have checked nothing.
    EXPECT_GT(land_cells, 0u);
    EXPECT_LT(land_cells, kSide * kSide);
    EXPECT_EQ(elevation.plate_vectors.size(), land_field.plate_centroids.size());
    EXPECT_EQ(elevation.plate_centroids, land_field.plate_centroids);
    EXPECT_FALSE(elevation.boundaries.empty());
}

}  // namespace
}  // namespace corvale
