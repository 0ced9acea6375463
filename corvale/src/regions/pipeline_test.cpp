// Temperature, regions and the biome table on the outputs of the real
// earlier stages, chained on a small grid as the driver runs them.
#include <gtest/gtest.h>

#include <cstring>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/input.hpp"
#include "corvale/src/hydrology/input.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/regions/input.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates_input.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 96;

struct Climate {
    platform::Raster<float> cell_values;
    HydrologyOutput hydrology;
    TemperatureField temperature;
    RegionsOutput regions;
    std::shared_ptr<const BiomeTable> biomes;
};

Climate run_chain(std::uint64_t seed) {
    WorldSettings settings = load_default_world_settings();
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
    MoistureField moisture =
        run_rainfall(RainfallInput{settings.rainfall, clone_elevation_field(*elevation), land->cell_values, ctx});
    HydrologyInput h;
    h.elevation = elevation->elevation;
    h.cell_values = land->cell_values;
    h.lake_cells = land->lake_cells;
    h.moisture = moisture.moisture;
    h.seed = ctx.seed;
    h.width = kSide;
    h.height = kSide;
    h.settings = settings.hydrology;
    h.world_span = world_span(ctx);
    h.water_level_threshold = ctx.water_level_threshold;

    Climate c;
    c.hydrology = run_hydrology(std::move(h));
    c.cell_values = land->cell_values;
    c.temperature = run_temperature({settings.temperature, clone_hydrology_output(c.hydrology), ctx});
    auto regions = run_regions({settings.regions, clone_hydrology_output(c.hydrology), c.temperature,
                                land->cell_values, ctx});
    EXPECT_TRUE(regions.has_value()) << regions.error().full();
    c.regions = std::move(*regions);
    auto biomes = build_world_biome_table(settings.biome, ctx);
    EXPECT_TRUE(biomes.has_value());
    c.biomes = *biomes;
    return c;
}

template <class T>
bool same_bytes(const T& a, const T& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

TEST(ClimateOnRealStages, SameBitsOnOneTwoAndEightThreads) {
    const Climate one = platform::with_threads(1, [] { return run_chain(31); });
    for (int n : {2, 8}) {
        const Climate other = platform::with_threads(n, [] { return run_chain(31); });
        EXPECT_TRUE(same_bytes(one.temperature.temperature, other.temperature.temperature)) << n;
        EXPECT_EQ(one.regions.region_ids, other.regions.region_ids) << n;
        EXPECT_EQ(one.regions.seeds, other.regions.seeds) << n;
        EXPECT_TRUE(same_bytes(one.regions.travel_distance, other.regions.travel_distance)) << n;
        EXPECT_TRUE(same_bytes(one.regions.travel_cost, other.regions.travel_cost)) << n;
        EXPECT_TRUE(same_bytes(one.regions.region_centroids, other.regions.region_centroids)) << n;
        EXPECT_EQ(one.regions.diagram, other.regions.diagram) << n;
        EXPECT_EQ(one.biomes->soil_mosaic_noise, other.biomes->soil_mosaic_noise) << n;
        EXPECT_EQ(one.biomes->defs, other.biomes->defs) << n;
    }
}

TEST(ClimateOnRealStages, OutputsFitTheWorld) {
    const Climate c = run_chain(8);
    const std::size_t cells = std::size_t{kSide} * kSide;
    ASSERT_EQ(c.temperature.temperature.size(), cells);
    for (float t : c.temperature.temperature) {
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
    }
    ASSERT_EQ(c.regions.region_ids.size(), cells);
    ASSERT_FALSE(c.regions.seeds.empty());
    for (std::size_t i = 0; i < cells; ++i) ASSERT_LT(c.regions.region_ids[i], c.regions.seeds.size()) << i;
    for (const RegionSeed& s : c.regions.seeds) {
        const std::size_t i = std::size_t{s.y} * kSide + s.x;
        EXPECT_GE(c.cell_values[i], 0.5f);
        EXPECT_FALSE(c.hydrology.lake_depth[i] > 0.0f);
    }
    EXPECT_EQ(c.biomes->defs.size(), 18u);
}

}  // namespace
}  // namespace corvale
