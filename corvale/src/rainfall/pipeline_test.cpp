// The stages from plates to rainfall chained on a small grid, as the driver
// runs them.
#include <gtest/gtest.h>

#include <cstring>

#include "corvale/src/elevation/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/raster/distance_transform.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 96;

struct Chain {
    LandValueField land;
    ElevationField elevation;
    MoistureField moisture;
};

Chain run_chain(std::uint64_t seed) {
    WorldSettings settings;
    settings.seed = seed;
    settings.world_width = kSide;
    settings.world_height = kSide;
    settings.zoom = kSide / 16000.0;  // world_span is the grid side
    const StageContext ctx = make_stage_context(settings, 1.0);
    auto plates = run_tectonic_plates(settings.tectonic_plates, ctx, kSide, kSide, kSide, kSide);
    EXPECT_TRUE(plates.has_value());
    auto land = run_land_value(std::move(*plates), settings.land_value, ctx);
    EXPECT_TRUE(land.has_value());
    auto elevation = run_elevation(clone_land_value_field(*land), settings.elevation, ctx);
    EXPECT_TRUE(elevation.has_value());
    RainfallInput input{settings.rainfall, clone_elevation_field(*elevation), land->cell_values, ctx};
    MoistureField moisture = run_rainfall(std::move(input));
    return Chain{std::move(*land), std::move(*elevation), std::move(moisture)};
}

template <class T>
bool same_bytes(const T& a, const T& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

TEST(PlatesToRainfall, SameBitsOnAnyThreadCount) {
    for (std::uint64_t seed : {0ull, 12345ull}) {
        const Chain one = platform::with_threads(1, [&] { return run_chain(seed); });
        for (int n : {2, 8}) {
            const Chain other = platform::with_threads(n, [&] { return run_chain(seed); });
            EXPECT_TRUE(same_bytes(one.elevation.elevation, other.elevation.elevation)) << seed << " " << n;
            EXPECT_TRUE(same_bytes(one.elevation.coast_distance, other.elevation.coast_distance)) << seed << " " << n;
            EXPECT_EQ(one.elevation.plate_vectors, other.elevation.plate_vectors);
            EXPECT_EQ(one.elevation.boundaries, other.elevation.boundaries);
            EXPECT_TRUE(same_bytes(one.moisture.moisture, other.moisture.moisture)) << seed << " " << n;
        }
    }
}

TEST(PlatesToRainfall, TerrainAndMoistureAgreeWithTheLand) {
    const Chain c = run_chain(7);
    const float threshold = WorldSettings{}.water_level_threshold;
    ASSERT_EQ(c.elevation.elevation.size(), kSide * kSide);
    ASSERT_EQ(c.moisture.moisture.size(), kSide * kSide);
    std::size_t land_cells = 0;
    for (std::size_t i = 0; i < kSide * kSide; ++i) {
        const bool land = threshold <= c.land.cell_values[i];
        land_cells += land ? 1 : 0;
        if (land) {
            EXPECT_GT(c.elevation.elevation[i], 0.0f) << i;
            EXPECT_GE(c.elevation.coast_distance[i], 1.0f) << i;
            EXPECT_GE(c.moisture.moisture[i], 0.0f) << i;
            EXPECT_LE(c.moisture.moisture[i], 1.0f) << i;
        } else {
            EXPECT_LT(c.elevation.elevation[i], 0.0f) << i;
            EXPECT_EQ(c.elevation.coast_distance[i], 0.0f) << i;
            EXPECT_LE(c.moisture.moisture[i], 1.0f) << i;
        }
    }
    EXPECT_GT(land_cells, 0u);
    EXPECT_LT(land_cells, kSide * kSide);
    EXPECT_EQ(c.elevation.plate_vectors.size(), c.land.plate_centroids.size());
    EXPECT_EQ(c.elevation.plate_centroids, c.land.plate_centroids);
    EXPECT_FALSE(c.elevation.boundaries.empty());
}

}  // namespace
}  // namespace corvale
