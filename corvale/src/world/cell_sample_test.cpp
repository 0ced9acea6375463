/*
 * Checks cell sampling from the humidity formula up to whole samples read by several threads.
 * Small worlds are built by the fixture, filled cell by cell and sampled, and the results are
 * compared with hand-worked numbers or with the same formula recomputed in the test. Many
 * comparisons are exact, so the stored inputs must survive quantisation unchanged and the
 * arithmetic must keep its grouping. Biomes are compared by id where possible, which keeps most
 * expectations independent of table positions.
 */
#include "corvale/src/world/cell_sample.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/world/test_world.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

using world_fixture::builtin_biome_table;
using world_fixture::CellValues;
using world_fixture::make_world;
using world_fixture::set_cell;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Uses at() so that an index past the definitions throws and fails the test instead of reading out
// of bounds.
std::string biome_id(const BiomeTable& table, std::uint16_t index) { return table.defs.at(index).id; }

TEST(CellHumidity, IsTheShareOfWaterInWaterPlusDemand) {
    const auto table = builtin_biome_table(false);
    BiomeSettings dry = default_biome_settings();
    // With no base and temperature 0 the demand is zero, which is how the "no water and no demand"
    // case reaches the divisor's floor.
    dry.aridity_base = 0.0f;
    dry.soil_mosaic.amplitude = 0.0f;
    const BiomeTable no_base = *build_biome_table(dry, 0, 16000.0);
    struct Case {
        const char* name;
        const BiomeTable* table;
        float moisture, temperature;
        bool river;
        float lake_depth;
        float humidity;
    };
    // At temperature 0.5 the built-in demand is 0.3, so plain land gives 0.5 / 0.8 = 0.625. A
    // river adds 0.35 to the water and a lake 0.5, on both sides of the fraction: both together
    // give 1.35 / 1.65. The bonus depends on whether there is a lake, not on how deep it is.
    const std::vector<Case> cases{
        {"plain land", table.get(), 0.5f, 0.5f, false, 0.0f, 0.625f},
        {"river", table.get(), 0.5f, 0.5f, true, 0.0f, 0.85f / 1.15f},
        {"river and lake", table.get(), 0.5f, 0.5f, true, 0.2f, 1.35f / 1.65f},
        {"lake", table.get(), 0.5f, 0.5f, false, 0.2f, 1.0f / 1.3f},
        {"a negative depth is no lake", table.get(), 0.5f, 0.5f, false, -0.2f, 0.625f},
        {"no water and no demand", &no_base, 0.0f, 0.0f, false, 0.0f, 0.0f},
        {"negative moisture clamps to 0", table.get(), -0.5f, 0.0f, false, 0.0f, 0.0f},
        {"NaN moisture stays NaN", table.get(), kNaN, 0.5f, false, 0.0f, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float h = cell_humidity(*c.table, c.moisture, c.temperature, c.river, c.lake_depth, 3, 4);
        // NaN equals nothing, itself included, so EXPECT_NEAR could not confirm the NaN case.
        if (std::isnan(c.humidity)) {
            EXPECT_TRUE(std::isnan(h));
        } else {
            EXPECT_NEAR(h, c.humidity, 2e-7f);
        }
    }
}

TEST(CellHumidity, SoilMosaicPerturbsMidHumidityOnly) {
    const auto table = builtin_biome_table(true, 5);
    ASSERT_GT(table->soil_mosaic_amplitude, 0.0f);
    // h = 0 and h = 1 before the noise stay where they are.
    BiomeSettings wet = default_biome_settings();
    // At temperature 0 the demand becomes -0.5, so moisture 0.9 gives 0.9 / 0.4 = 2.25, which
    // clamps to exactly 1.
    wet.aridity_base = -0.5f;
    const BiomeTable saturating = *build_biome_table(wet, 5, 16000.0);
    // The extremes start reversed, at opposite ends of the range, so the first sample replaces
    // them.
    float lo = 1.0f;
    float hi = 0.0f;
    // The mosaic's wavelength is 320 cells here; sample far enough apart.
    for (std::uint32_t y = 0; y < 2000; y += 53) {
        // A step of 53 gives 38 samples along each axis, spread over about six wavelengths.
        for (std::uint32_t x = 0; x < 2000; x += 53) {
            // Exact equality is right here and on the next line: at 0 and 1 the mosaic's factor is
            // zero, so the noise adds nothing.
            EXPECT_EQ(cell_humidity(*table, 0.0f, 0.5f, false, 0.0f, x, y), 0.0f);
            EXPECT_EQ(cell_humidity(saturating, 0.9f, 0.0f, false, 0.0f, x, y), 1.0f);
            const float h = cell_humidity(*table, 0.5f, 0.5f, false, 0.0f, x, y);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
            // The normalised noise is within +-5 here, times a = 0.07 * 0.9375.
            EXPECT_LE(std::fabs(h - 0.625f), 0.07f * 0.9375f * 5.0f);
        }
    }
    // Shows that the noise moves humidity both ways; if it were ignored, both extremes would sit
    // at 0.625.
    EXPECT_LT(lo, 0.625f);
    EXPECT_GT(hi, 0.625f);
    // The noise is sampled at the integer cell and scaled by 1 / scale.
    const float h0 = 0.625f;
    // Repeats the grouping and the float and double steps of cell_humidity, since the comparison
    // below has no tolerance. Regrouping either side could change the last bit.
    const float a = 0.07f * ((h0 * 4.0f) * (1.0f - h0));
    const double n = table->soil_mosaic_noise.sample_fractal(7.0, 9.0, 1.0 / table->soil_mosaic_scale);
    EXPECT_EQ(cell_humidity(*table, 0.5f, 0.5f, false, 0.0f, 7, 9),
              std::clamp(static_cast<float>(n / (table->soil_mosaic_norm * 0.2)) * a + h0, 0.0f, 1.0f));
}

TEST(SampleWorldCell, OutsideTheGridGivesTheEdgeSample) {
    const auto table = builtin_biome_table(true);
    GeneratedWorld w = make_world(4, 3, table);
    // Fills the whole grid with land, river, lake and a region, so a coordinate that wrapped onto
    // a real cell would show up as nonzero values.
    for (std::uint32_t x = 0; x < 4; ++x) {
        for (std::uint32_t y = 0; y < 3; ++y) set_cell(w, x, y, {0.75f, 0.25f, 0.5f, 0.5f, 5.0f, 2, true, 0.5f});
    }
    // Each pair would go wrong differently without the bounds check: (4, 0) would alias (0, 1),
    // (0, 3) is one past the last cell, and 4294967295 + 4 would wrap to index 3 in 32-bit
    // arithmetic.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> outside{{4, 0}, {0, 3}, {4, 3}, {4294967295u, 1}};
    for (const auto& [x, y] : outside) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const CellSample s = sample_world_cell(w, x, y);
        // Fields not named here keep their defaults, so the equality also requires zero rasters,
        // no land and no river.
        EXPECT_EQ(s, (CellSample{.region = -1, .biome = table->edge_biome}));
        EXPECT_EQ(biome_id(*table, s.biome), "deep_ocean");
        EXPECT_EQ(lake_depth_at(w, x, y), 0.0f);
        EXPECT_FALSE(is_land_at(w, x, y));
    }
}

TEST(SampleWorldCell, ClassifiesWithTheBuiltInDefinitions) {
    const auto table = builtin_biome_table(false);
    // The expected biome sits beside the stored values that should produce it. Some cases differ
    // in one input to pin down rule priority: marsh and beach share everything but coast distance,
    // 3 against 2.
    struct Case {
        const char* biome;
        CellValues cell;
    };
    // land value, elevation, moisture, temperature, coast distance, region, river, lake depth
    const std::vector<Case> cases{
        {"deep_ocean", {0.25f, -0.125f, 0.5f, 0.5f, 0.0f, -1, false, 0.0f}},
        {"ocean", {0.25f, -0.0625f, 0.5f, 0.5f, 0.0f, -1, false, 0.0f}},
        {"shore", {0.25f, 0.0f, 0.5f, 0.5f, 0.0f, -1, false, 0.0f}},
        {"shore", {0.25f, 0.0f, 0.5f, 0.5f, 0.0f, -1, false, 0.5f}},  // water first, lake or not
        {"lake", {0.75f, 0.3125f, 0.5f, 0.5f, 4.0f, 3, false, 0.015625f}},
        {"peak", {0.75f, 0.625f, 0.5f, 0.5f, 9.0f, 3, false, 0.0f}},
        {"mountain", {0.75f, 0.25f, 0.5f, 0.5f, 9.0f, 3, false, 0.0f}},
        {"marsh", {0.75f, 0.0625f, 0.98828125f, 0.0f, 3.0f, 4, true, 0.0f}},
        {"beach", {0.75f, 0.0625f, 0.98828125f, 0.0f, 2.0f, 4, true, 0.0f}},
        {"tundra", {0.75f, 0.125f, 0.5f, 0.125f, 9.0f, 5, false, 0.0f}},
        {"desert", {0.75f, 0.125f, 0.09765625f, 0.80078125f, 9.0f, 5, false, 0.0f}},
        {"tropical_forest", {0.75f, 0.125f, 0.5f, 0.80078125f, 9.0f, 5, false, 0.0f}},
        {"savanna", {0.75f, 0.125f, 0.19921875f, 0.80078125f, 9.0f, 5, false, 0.0f}},
        {"grassland", {0.5f, 0.125f, 0.19921875f, 0.5f, 9.0f, 6, false, 0.0f}},  // exactly at the water level
    };
    // One row with a column per case, so x is both the cell and the case number.
    GeneratedWorld w = make_world(static_cast<std::uint32_t>(cases.size()), 1, table);
    for (std::uint32_t x = 0; x < cases.size(); ++x) set_cell(w, x, 0, cases[x].cell);
    for (std::uint32_t x = 0; x < cases.size(); ++x) {
        const Case& c = cases[x];
        SCOPED_TRACE(std::to_string(x) + " " + c.biome);
        const CellSample s = sample_world_cell(w, x, 0);
        EXPECT_EQ(biome_id(*table, s.biome), c.biome);
        // The fixture's water level is 0.5, so the grassland case, stored at exactly 0.5, must
        // count as land.
        EXPECT_EQ(s.land, c.cell.land_value >= 0.5f);
        // Compared exactly, so the values in the cases must be ones that the quantised rasters
        // give back unchanged. A new case with an arbitrary decimal may fail here for that reason
        // alone.
        EXPECT_EQ(s.elevation, c.cell.elevation);
        EXPECT_EQ(s.moisture, c.cell.moisture);  // without the bonuses
        EXPECT_EQ(s.temperature, c.cell.temperature);
        EXPECT_EQ(s.coast_distance, c.cell.coast_distance);
        EXPECT_EQ(s.region, c.cell.region);
        EXPECT_EQ(s.river, c.cell.river);
        EXPECT_EQ(s.lake_depth, c.cell.lake_depth);
        EXPECT_EQ(lake_depth_at(w, x, 0), c.cell.lake_depth);
        EXPECT_EQ(is_land_at(w, x, 0), s.land);
        // Recomputed from the sample's own fields, which shows that the bonuses enter through the
        // river flag and lake depth and were not already added to the moisture.
        EXPECT_EQ(s.humidity, cell_humidity(*table, s.moisture, s.temperature, s.river, s.lake_depth, x, 0));
    }
}

TEST(ClassifyBiome, BoundsAreInclusiveAndNaNFailsThem) {
    const auto table = builtin_biome_table(false);
    auto id = [&](const BiomeCellValues& v) { return biome_id(*table, classify_biome(*table, v)); };
    const BiomeCellValues land{.land = true, .elevation = 0.6f, .temperature = 0.5f, .humidity = 0.5f,
                               .coast_distance = 9.0f};
    EXPECT_EQ(id(land), "peak");
    EXPECT_EQ(id({.land = true, .elevation = 0.25f, .temperature = 0.5f, .humidity = 0.5f, .coast_distance = 9.0f}),
              "mountain");
    EXPECT_EQ(id({.land = true, .elevation = 0.08f, .temperature = 0.5f, .humidity = 0.5f, .coast_distance = 2.0f}),
              "beach");
    // A NaN elevation fails both elevation bounds, so it falls through to the climate rules.
    EXPECT_EQ(id({.land = true, .elevation = kNaN, .temperature = 0.5f, .humidity = 0.5f, .coast_distance = 9.0f}),
              "woodland");

    // Equal bounds admit a single value: 0.3 passes both, while the very next float above it fails
    // the maximum.
    BiomeRule exact;
    exact.elevation_min = 0.3f;
    exact.elevation_max = 0.3f;
    EXPECT_TRUE(biome_rule_holds(exact, {.elevation = 0.3f}));
    EXPECT_FALSE(biome_rule_holds(exact, {.elevation = std::nextafter(0.3f, 1.0f)}));
    EXPECT_FALSE(biome_rule_holds(exact, {.elevation = kNaN}));
    // Sets all three flags, so each rejection below changes one flag from the accepted cell. A
    // flag left unset would match either value.
    BiomeRule dry_land;
    dry_land.land = true;
    dry_land.lake = false;
    dry_land.river = false;
    EXPECT_TRUE(biome_rule_holds(dry_land, {.land = true}));
    EXPECT_FALSE(biome_rule_holds(dry_land, {.land = true, .lake = true}));
    EXPECT_FALSE(biome_rule_holds(dry_land, {.land = true, .river = true}));
    EXPECT_FALSE(biome_rule_holds(dry_land, {.land = false}));
    // A rule without conditions holds for any cell, even one with NaN values, because an absent
    // bound is accepted before anything is compared.
    EXPECT_TRUE(biome_rule_holds(BiomeRule{}, {.elevation = kNaN, .humidity = kNaN}));
}

TEST(ClassifyBiome, UsesTheFallbackWhenNoRuleHolds) {
    BiomeSettings settings = default_biome_settings();
    settings.defs.resize(3);  // deep_ocean, ocean, shore: all need water
    // Names a definition that survives the resize. It sits at index 1, so the fallback can't be
    // mistaken for the first or last entry.
    settings.fallback_biome = "ocean";
    const auto table = build_biome_table(settings, 0, 16000.0);
    // The dereferences below need a table, so a failed build has to end the test here.
    ASSERT_TRUE(table);
    EXPECT_EQ(classify_biome(*table, {.land = true}), 1);
    // A matching rule still takes precedence over the fallback: deep water gives index 0, not 1.
    EXPECT_EQ(classify_biome(*table, {.land = false, .elevation = -1.0f}), 0);
}

TEST(LakeDepthAt, IsZeroWithoutALakeAndOnEmptyMaps) {
    const auto table = builtin_biome_table(false);
    GeneratedWorld w = make_world(3, 2, table);
    // No lake has been stored yet, so this takes the path for an empty map. The (1, 0) query
    // further down misses in a map that has an entry.
    EXPECT_EQ(lake_depth_at(w, 1, 1), 0.0f);
    set_cell(w, 1, 1, {.land_value = 0.75f, .lake_depth = 0.25f});
    EXPECT_EQ(lake_depth_at(w, 1, 1), 0.25f);
    EXPECT_EQ(lake_depth_at(w, 1, 0), 0.0f);
    // Column 3 is just outside a world 3 cells wide.
    EXPECT_EQ(lake_depth_at(w, 3, 1), 0.0f);
    EXPECT_TRUE(is_land_at(w, 1, 1));
    EXPECT_FALSE(is_land_at(w, 0, 0));
}

TEST(SampleWorldCell, ManyThreadsReadTheSameWorld) {
    const auto table = builtin_biome_table(true, 9);
    GeneratedWorld w = make_world(64, 64, table);
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // Mixes the inputs so that neighbouring cells take different paths: land and water
            // alternate like a checkerboard, every seventh column is a river and every eleventh
            // row a lake. Elevation runs from -0.25 to 0.6875. None of the values is NaN, which
            // would make equal samples compare unequal.
            set_cell(w, x, y, {(x + y) % 2 ? 0.75f : 0.25f, (x % 16) / 16.0f - 0.25f, (y % 32) / 32.0f,
                               (x % 8) / 8.0f, static_cast<float>(x % 5), static_cast<std::int16_t>(y / 8),
                               x % 7 == 0, y % 11 == 0 ? 0.125f : 0.0f});
        }
    }
    std::vector<CellSample> serial(64 * 64);
    // Index i maps back to column i % 64 and row i / 64. This single-threaded pass is the
    // reference for the parallel ones.
    for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = sample_world_cell(w, i % 64, i / 64);
    for (const int threads : {2, 8}) {
        // A fresh vector for each thread count, so results left from the previous run can't hide a
        // cell that was not written.
        std::vector<CellSample> parallel(64 * 64);
        platform::with_threads(threads, [&] {
            platform::parallel_for(0, parallel.size(), [&](std::size_t i) {
                // Each task writes only its own element and the world is only read, so no lock is
                // needed.
                parallel[i] = sample_world_cell(w, i % 64, i / 64);
            });
        });
        EXPECT_EQ(parallel, serial) << threads;
    }
}

}  // namespace
}  // namespace corvale
