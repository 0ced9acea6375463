/*
 * Checks the biome table builder directly and through the stage wrapper. Many cases start from a
 * two-biome settings object that builds as it stands, change it, and compare the full error chain,
 * where an empty chain means success. The others compare compiled indices, norms, scales and noise
 * with exact expected values, including at the 16-bit index limit and under several thread counts.
 */
#include "corvale/src/biome/biome_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/biome/biome.hpp"
#include "corvale/src/settings/biome_defaults.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The builder reads only the id of a definition, so the other fields can keep their defaults.
BiomeDef def(std::string id) {
    BiomeDef d;
    d.id = std::move(id);
    return d;
}

// Two definitions, both special biomes resolvable.
BiomeSettings small_settings() {
    // The soil mosaic keeps its defaults, which pass every check, so an error in a test comes from
    // that test's own edit.
    BiomeSettings s;
    s.edge_biome = "sea";
    s.fallback_biome = "plain";
    s.defs = {def("sea"), def("plain")};
    return s;
}

using Chain = std::vector<std::string>;

// Success maps to an empty chain, so one comparison covers both outcomes. Chains list the
// outermost context first, so the field being resolved comes before the unknown id.
Chain error_chain(const BiomeSettings& s, double world_scale = 16000.0) {
    const auto r = build_biome_table(s, 3, world_scale);
    if (r) return {};
    return r.error().chain();
}

TEST(BiomeTable, BuiltInSettingsCompile) {
    const BiomeSettings settings = default_biome_settings();
    const auto r = build_biome_table(settings, 42, 16000.0);
    ASSERT_TRUE(r.has_value()) << r.error().full();
    const BiomeTable& t = *r;
    ASSERT_EQ(t.defs.size(), 18u);
    EXPECT_EQ(t.defs, settings.defs);
    EXPECT_EQ(t.edge_biome, 0);       // deep_ocean
    EXPECT_EQ(t.fallback_biome, 14);  // grassland
    // Three octaves at persistence 0.5 sum to 1 + 0.5 + 0.25. All of these are exact in binary, so
    // equality holds without a tolerance.
    EXPECT_EQ(t.soil_mosaic_norm, 1.75);
    EXPECT_EQ(t.soil_mosaic_scale, 320.0);
    EXPECT_EQ(t.aridity_base, 0.15f);
    EXPECT_EQ(t.aridity_temperature_weight, 0.3f);
    EXPECT_EQ(t.river_humidity_bonus, 0.35f);
    EXPECT_EQ(t.lake_humidity_bonus, 0.5f);
    EXPECT_EQ(t.soil_mosaic_amplitude, 0.07f);
    ASSERT_EQ(t.biome_index.size(), 18u);
    for (std::size_t i = 0; i < settings.defs.size(); ++i) EXPECT_EQ(t.biome_index.at(settings.defs[i].id), i);

    // The salt is written out again here, so changing it in the builder fails this test instead of
    // silently giving every seed a new mosaic. The setters also run in a different order from the
    // builder's, and the noise must still compare equal.
    FractalPerlin expected = new_perlin_noise(42 ^ 0x50115a1c7e2b9046ull);
    expected.set_lacunarity(2.0);
    expected.set_persistence(0.5);
    expected.set_octaves(3);
    EXPECT_EQ(t.soil_mosaic_noise, expected);
    EXPECT_EQ(t.soil_mosaic_noise.octave_table.size(), 3u);
}

TEST(BiomeTable, ChecksFailInOrderWithTheirMessages) {
    const BiomeSettings good = small_settings();
    // Each row breaks one check and every check after it, so only the order
    // decides which message comes back.
    const auto break_from = [&](int step) {
        // Steps are numbered in the order the builder checks. Step 3, for example, leaves the
        // definitions intact but breaks both special ids and all the mosaic values. Steps 10 and
        // 11 change nothing here; the row's world scale alone decides between failure and success.
        BiomeSettings s = good;
        const auto broken = [step](int check) { return check >= step; };
        if (step == 1) s.defs.clear();
        if (step == 2) s.defs.push_back(def("sea"));  // with no defs there is nothing to repeat
        // Differs from the defined id only in case, and the fallback below only by a trailing
        // space. Neither may match, as lookup is exact.
        if (broken(3)) s.edge_biome = "Sea";
        if (broken(4)) s.fallback_biome = "plain ";
        if (broken(5)) s.soil_mosaic.scale = 0.0;
        if (broken(6)) s.soil_mosaic.lacunarity = -1.0;
        if (broken(7)) s.soil_mosaic.persistence = 1.5;
        if (broken(8)) s.soil_mosaic.octaves = 17;
        if (broken(9)) s.soil_mosaic.amplitude = -0.01f;
        return s;
    };
    struct Case {
        int step;
        double world_scale;
        Chain expected;
    };
    // Every row but the last also passes a world scale of 0, keeping the final check broken until
    // step 11.
    const Case cases[] = {
        {1, 0.0, {"biome settings must define at least one biome"}},
        {2, 0.0, {"duplicate biome id `sea`"}},
        {3, 0.0, {"resolving edge_biome", "biome id `Sea` is not defined"}},
        {4, 0.0, {"resolving fallback_biome", "biome id `plain ` is not defined"}},
        {5, 0.0, {"soil mosaic scale must be finite and positive"}},
        {6, 0.0, {"soil mosaic lacunarity must be finite and positive"}},
        {7, 0.0, {"soil mosaic persistence must be in [0, 1]"}},
        {8, 0.0, {"soil mosaic octaves must be at most 16"}},
        {9, 0.0, {"soil mosaic amplitude must be finite and non-negative"}},
        {10, 0.0, {"biome world scale must be finite and positive"}},
        {11, 16000.0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(error_chain(break_from(c.step), c.world_scale), c.expected) << c.step;
}

TEST(BiomeTable, SoilMosaicBounds) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this pointer type; kInf and kNan need no capture
        // because they are namespace-scope constants.
        void (*edit)(SoilMosaicSettings&);
        const char* error;  // nullptr: builds
    };
    const char* scale = "soil mosaic scale must be finite and positive";
    const char* lacunarity = "soil mosaic lacunarity must be finite and positive";
    const char* persistence = "soil mosaic persistence must be in [0, 1]";
    const char* amplitude = "soil mosaic amplitude must be finite and non-negative";
    // Limits are tried from both sides: 16 octaves pass and 17 fail. Negative zero passes for
    // amplitude because that check is >= 0, while scale and lacunarity must be strictly above 0.
    const Case cases[] = {
        {"subnormal scale passes", [](SoilMosaicSettings& m) { m.scale = 5e-324; }, nullptr},
        {"negative scale", [](SoilMosaicSettings& m) { m.scale = -1.0; }, scale},
        {"infinite scale", [](SoilMosaicSettings& m) { m.scale = kInf; }, scale},
        {"NaN scale", [](SoilMosaicSettings& m) { m.scale = kNan; }, scale},
        {"zero lacunarity", [](SoilMosaicSettings& m) { m.lacunarity = 0.0; }, lacunarity},
        {"NaN lacunarity", [](SoilMosaicSettings& m) { m.lacunarity = kNan; }, lacunarity},
        {"persistence 0 passes", [](SoilMosaicSettings& m) { m.persistence = 0.0; }, nullptr},
        {"persistence 1 passes", [](SoilMosaicSettings& m) { m.persistence = 1.0; }, nullptr},
        {"persistence just above 1", [](SoilMosaicSettings& m) { m.persistence = 1.0000001; }, persistence},
        {"negative persistence", [](SoilMosaicSettings& m) { m.persistence = -0.001; }, persistence},
        {"NaN persistence", [](SoilMosaicSettings& m) { m.persistence = kNan; }, persistence},
        {"16 octaves pass", [](SoilMosaicSettings& m) { m.octaves = 16; }, nullptr},
        {"17 octaves", [](SoilMosaicSettings& m) { m.octaves = 17; }, "soil mosaic octaves must be at most 16"},
        {"amplitude 0 passes", [](SoilMosaicSettings& m) { m.amplitude = 0.0f; }, nullptr},
        {"amplitude -0 passes", [](SoilMosaicSettings& m) { m.amplitude = -0.0f; }, nullptr},
        {"negative amplitude", [](SoilMosaicSettings& m) { m.amplitude = -0.01f; }, amplitude},
        {"infinite amplitude", [](SoilMosaicSettings& m) { m.amplitude = std::numeric_limits<float>::infinity(); },
         amplitude},
        {"NaN amplitude", [](SoilMosaicSettings& m) { m.amplitude = std::numeric_limits<float>::quiet_NaN(); },
         amplitude},
    };
    for (const Case& c : cases) {
        BiomeSettings s = small_settings();
        c.edit(s.soil_mosaic);
        EXPECT_EQ(error_chain(s), c.error ? Chain{c.error} : Chain{}) << c.name;
    }
}

TEST(BiomeTable, WorldScaleMustBeFinitePositive) {
    const char* msg = "biome world scale must be finite and positive";
    for (double ws : {0.0, -0.0, -16000.0, kInf, kNan}) EXPECT_EQ(error_chain(small_settings(), ws), Chain{msg}) << ws;
    EXPECT_EQ(error_chain(small_settings(), 5e-324), Chain{}) << "subnormal passes";
}

TEST(BiomeTable, NormAndScaleFromTheSoilMosaic) {
    struct Case {
        std::uint64_t octaves;
        double persistence, scale, world_scale;
        double norm, cells;
    };
    // The fourth octave adds 0.125 to 1.75, giving 1.875; that row's scale is 10 * 16000 / 1000 =
    // 160 cells. Sixteen octaves at persistence 1 add sixteen ones.
    const Case cases[] = {
        {0, 0.5, 20.0, 16000.0, 1.0, 320.0},  // one raw sample
        {1, 0.5, 20.0, 8000.0, 1.0, 160.0},
        {4, 0.5, 10.0, 16000.0, 1.875, 160.0},
        {3, 0.0, 20.0, 16000.0, 1.0, 320.0},  // 0^0 = 1
        {16, 1.0, 1.0, 1000.0, 16.0, 1.0},
    };
    for (const Case& c : cases) {
        BiomeSettings s = small_settings();
        s.soil_mosaic.octaves = c.octaves;
        s.soil_mosaic.persistence = c.persistence;
        s.soil_mosaic.scale = c.scale;
        const auto r = build_biome_table(s, 1, c.world_scale);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->soil_mosaic_norm, c.norm) << c.octaves;
        EXPECT_EQ(r->soil_mosaic_scale, c.cells) << c.octaves;
        // The noise keeps the requested octave count, so 0 octaves leave an empty table although
        // the norm counts one term.
        EXPECT_EQ(r->soil_mosaic_noise.octave_table.size(), c.octaves);
    }
}

TEST(BiomeTable, IndicesFitSixteenBits) {
    // Indices are u16: the 65537th definition would wrap onto index 0.
    BiomeSettings s = small_settings();
    s.defs.clear();
    s.defs.reserve(65537);
    for (std::size_t i = 0; i < 65536; ++i) s.defs.push_back(def(fmt::format("b{}", i)));
    s.edge_biome = "b0";
    // This id sits at the highest index a u16 holds, so resolving it shows the full range is
    // usable.
    s.fallback_biome = "b65535";
    const auto full = build_biome_table(s, 1, 16000.0);
    ASSERT_TRUE(full.has_value()) << full.error().full();
    EXPECT_EQ(full->fallback_biome, 65535);

    s.defs.push_back(def("b65536"));
    // The count is checked before any id is indexed, so this fails without b65536 reaching the
    // map.
    EXPECT_EQ(error_chain(s), Chain{"biome settings must define at most 65536 biomes"});
}

TEST(BiomeTable, GenerationStepAddsItsContextAndSharesTheTable) {
    StageContext ctx;
    ctx.seed = 9;
    // This zoom is expected to give world scale 8000, so the default mosaic scale of 20 becomes
    // 160 cells.
    ctx.zoom = 0.5;
    ctx.generation_scale = 0.1;  // not used: the table is sampled on the world grid
    BiomeSettings s = small_settings();
    const auto ok = run_biome(s, ctx);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ((*ok)->soil_mosaic_scale, 20.0 * 8000.0 / 1000.0);
    // The context's seed must reach the noise unchanged, so a direct build with seed 9 has to
    // match.
    EXPECT_EQ((*ok)->soil_mosaic_noise, build_biome_table(s, 9, 8000.0)->soil_mosaic_noise);

    s.defs.clear();
    const auto empty = run_biome(s, ctx);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().outermost(), "building the biome table");
    EXPECT_EQ(empty.error().chain(), (Chain{"building the biome table", "biome settings must define at least one biome"}));

    s = small_settings();
    // Errors nest three deep: the stage context, the field being resolved, then the cause.
    s.edge_biome = "nowhere";
    EXPECT_EQ(run_biome(s, ctx).error().chain(),
              (Chain{"building the biome table", "resolving edge_biome", "biome id `nowhere` is not defined"}));
}

TEST(BiomeTable, SameTableOnOneTwoAndEightThreads) {
    const BiomeSettings s = default_biome_settings();
    std::vector<BiomeTable> tables;
    // Runs the same build under each thread count; the one-thread table is the reference for the
    // others.
    for (int n : {1, 2, 8}) tables.push_back(*platform::with_threads(n, [&] { return build_biome_table(s, 77, 16000.0); }));
    for (std::size_t k = 1; k < tables.size(); ++k) {
        EXPECT_EQ(tables[k].defs, tables[0].defs);
        EXPECT_EQ(tables[k].soil_mosaic_noise, tables[0].soil_mosaic_noise);
        EXPECT_EQ(tables[k].biome_index, tables[0].biome_index);
        EXPECT_EQ(tables[k].soil_mosaic_norm, tables[0].soil_mosaic_norm);
        EXPECT_EQ(tables[k].soil_mosaic_scale, tables[0].soil_mosaic_scale);
        EXPECT_EQ(tables[k].edge_biome, tables[0].edge_biome);
        EXPECT_EQ(tables[k].fallback_biome, tables[0].fallback_biome);
    }
}

}  // namespace
}  // namespace corvale
