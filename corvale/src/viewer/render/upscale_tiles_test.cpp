/*
 * Draws small worlds through the tile view and checks which biome each tile got. Most tests use a
 * table of two biomes split by one rule, so the red byte of a pixel, 200 or 10, tells the outcome.
 * Fixture owns the rasters, world() lends them out as spans, and render_all draws the result at
 * one pixel per tile. The last two tests check the noise function and the tile count directly.
 */
#include "corvale/src/viewer/render/upscale_tiles.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/viewer/render/cell_layers.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

BiomeDef def(std::string id, std::array<std::uint8_t, 3> color, BiomeRule when) {
    BiomeDef d;
    d.id = std::move(id);
    d.color = color;
    d.when = when;
    return d;
}

// Two biomes told apart by one condition, the second the fallback.
BiomeTable two_biome_table(BiomeRule first) {
    BiomeSettings s = default_biome_settings();
    s.defs = {def("first", {200, 10, 10}, first), def("second", {10, 10, 200}, BiomeRule{})};
    // The default list has just been replaced, so the edge and fallback ids are pointed at a biome
    // that is in the new one.
    s.edge_biome = "second";
    s.fallback_biome = "second";
    auto table = build_biome_table(s, 1, 16000.0);
    EXPECT_TRUE(table) << (table ? "" : table.error().full());
    return std::move(*table);
}

// An 8 x 6 world with uniform rasters, no lakes and no rivers, so a test varies only what it is
// about. Tests that need uneven cells edit the vectors before calling world().
struct Fixture {
    std::uint32_t w = 8;
    std::uint32_t h = 6;
    std::vector<float> land, elevation, lake, moisture, temperature, coast;
    std::vector<std::uint8_t> rivers;
    std::vector<DetailOctave> octaves{{11, 4, 0.5f}, {12, 2, 0.25f}};

    Fixture(float land_value, float e) {
        const std::size_t n = std::size_t{w} * h;
        land.assign(n, land_value);
        elevation.assign(n, e);
        lake.assign(n, 0.0f);
        moisture.assign(n, 0.5f);
        temperature.assign(n, 0.5f);
        coast.assign(n, 3.0f);
        rivers.assign(n, 0);
    }
    // The result holds spans into this fixture and a pointer to the table, so both must outlive
    // it. Resizing a vector afterwards can leave its span dangling.
    UpscaleWorld world(const BiomeTable& table, std::uint32_t chunk, double noise_strength) const {
        return UpscaleWorld{.width = w,
                            .height = h,
                            .chunk = chunk,
                            .land_values = land,
                            .water_level = 0.5f,
                            .noise_strength = noise_strength,
                            .seed = 99,
                            .octaves = octaves,
                            .elevation = elevation,
                            .lake_depth = lake,
                            .river_mask = rivers,
                            .moisture = moisture,
                            .temperature = temperature,
                            .coast_distance = coast,
                            .table = &table};
    }
};

// The whole world at one output pixel per tile.
std::vector<std::uint8_t> render_all(const UpscaleWorld& world) {
    const std::uint32_t tw = world.width * world.chunk;
    const std::uint32_t th = world.height * world.chunk;
    std::vector<std::uint8_t> out(std::size_t{tw} * th * 4);
    // Centring on half the size at scale 1 makes pixel px fall exactly on tile px: with 32 tiles,
    // pixel 0 gives (0 - 16) + 16 = 0.
    upscale_view_rows(out, tw, th, UpscaleCamera{tw / 2.0, th / 2.0, 1.0}, world);
    return out;
}

// Comparing one byte is enough, because the two biomes have red 200 and 10 and the colour outside
// the world has red 8.
std::size_t count_color(const std::vector<std::uint8_t>& px, std::uint8_t red) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) n += px[i] == red ? 1 : 0;
    return n;
}

TEST(UpscaleTiles, PixelsOutsideTheWorld) {
    const BiomeTable table = two_biome_table(BiomeRule{.land = true});
    const Fixture f(0.9f, 0.2f);
    const UpscaleWorld world = f.world(table, 4, 0.0);
    // A 10 x 1 output, one tile per pixel, centred on the world's left edge
    // and then on its right edge (32 tiles wide).
    for (const double centre : {0.0, 32.0}) {
        // At centre 0, pixels 0 to 4 fall at -5 to -1 and are outside. At centre 32, pixels 0 to 4
        // fall at 27 to 31 and pixel 5, at exactly 32, is the first one outside. The single row
        // lies at 12 - 0.5 = 11.5, well inside the 24 tiles of height.
        const UpscaleCamera camera{centre, 12.0, 1.0};
        for (std::uint32_t px = 0; px < 10; ++px) {
            const double x = (px - 5.0) + centre;
            const Pixel p = upscale_pixel(world, camera, 10, 1, px, 0);
            if (x < 0.0 || x >= 32.0) {
                EXPECT_EQ(p, (Pixel{8, 8, 10, 255})) << centre << " " << px;
            } else {
                EXPECT_EQ(p, (Pixel{200, 10, 10, 255})) << centre << " " << px;
            }
        }
    }
}

TEST(UpscaleTiles, ChunkOneIsTheCellsOwnClassification) {
    const BiomeTable table = two_biome_table(BiomeRule{.elevation_min = 0.5f});
    Fixture f(0.9f, 0.0f);
    // Every third cell is above the 0.5 limit and the others are below it. Since the width of 8 is
    // not a multiple of 3, the pattern shifts from row to row, and a picture offset by a row would
    // not match.
    for (std::size_t i = 0; i < f.elevation.size(); ++i) f.elevation[i] = (i % 3 == 0) ? 0.7f : 0.3f;
    const auto px = render_all(f.world(table, 1, 50.0));
    CellLayers layers{.width = f.w,
                      .height = f.h,
                      .land_values = f.land,
                      .elevation = f.elevation,
                      .water_level = 0.5f,
                      .temperature = f.temperature,
                      .moisture = f.moisture,
                      .coast_distance = f.coast,
                      .lake_depth = f.lake,
                      .river_mask = f.rivers};
    for (std::uint32_t y = 0; y < f.h; ++y) {
        for (std::uint32_t x = 0; x < f.w; ++x) {
            // The expected biome comes from the cell layers' own sampling, so this ties the tile
            // view to that second path and not to a fixed picture.
            const auto biome = sample_cell_or_zero(layers, table, x, y).biome;
            EXPECT_EQ(px[(std::size_t{y} * f.w + x) * 4], table.defs[biome].color[0]) << x << "," << y;
        }
    }
}

TEST(UpscaleTiles, CoastalDetailOnlyNearTheWaterLevel) {
    const BiomeTable table = two_biome_table(BiomeRule{.land = true});
    struct Case {
        float land_value;
        bool all_land;
    };
    // Far above the water level: no detail, all land. Just above it, strong
    // detail turns some tiles into water.
    for (const Case c : {Case{0.85f, true}, Case{0.52f, false}}) {
        // 0.85 is 0.35 away from the water level, past the fade's reach of 0.3, so even strength
        // 40 has no effect. At 0.52 the fade is about 0.99, and the noise only has to move the
        // value by 0.02 to cross.
        const Fixture f(c.land_value, 0.2f);
        const auto px = render_all(f.world(table, 8, 40.0));
        const std::size_t land = count_color(px, 200);
        if (c.all_land) {
            EXPECT_EQ(land, px.size() / 4) << c.land_value;
        } else {
            EXPECT_GT(land, 0u);
            EXPECT_LT(land, px.size() / 4) << c.land_value;
        }
    }
}

TEST(UpscaleTiles, TerrainDetailOnlyOnLand) {
    // "first" from elevation 0.5 up; the cells sit exactly there, so any
    // grain moves some tiles below.
    const BiomeTable table = two_biome_table(BiomeRule{.elevation_min = 0.5f});
    for (const bool land : {false, true}) {
        // Both land values are 0.4 from the water level and the noise strength is 0, so coastal
        // detail plays no part.
        const Fixture f(land ? 0.9f : 0.1f, 0.5f);
        const auto px = render_all(f.world(table, 8, 0.0));
        const std::size_t high = count_color(px, 200);
        if (land) {
            EXPECT_LT(high, px.size() / 4);
            EXPECT_GT(high, 0u);
        } else {
            // This needs blending of equal cells to return exactly 0.5, and a minimum of 0.5 to
            // include 0.5 itself.
            EXPECT_EQ(high, px.size() / 4);
        }
    }
}

TEST(UpscaleTiles, ShortRastersReadAsZero) {
    const BiomeTable table = two_biome_table(BiomeRule{.land = false});
    Fixture f(0.9f, 0.2f);
    f.land.resize(f.w);  // only the first row is land
    const auto px = render_all(f.world(table, 1, 0.0));
    // The rule here picks water. Missing land values read as 0, below the level of 0.5, so the
    // five rows after the first count: 8 * 5 = 40 pixels.
    EXPECT_EQ(count_color(px, 200), std::size_t{f.w} * (f.h - 1));
}

TEST(UpscaleTiles, SameBitsOnAnyThreadCount) {
    const BiomeTable table = two_biome_table(BiomeRule{.land = true, .elevation_min = 0.3f});
    Fixture f(0.5f, 0.3f);
    // Values run from 0.40 to 0.58, all within the fade's range around 0.5, so coastal noise is
    // evaluated across the view.
    for (std::size_t i = 0; i < f.land.size(); ++i) f.land[i] = 0.4f + 0.03f * static_cast<float>(i % 7);
    const UpscaleWorld world = f.world(table, 16, 30.0);
    std::vector<std::vector<std::uint8_t>> runs;
    for (int threads : {1, 2, 8}) {
        runs.push_back(platform::with_threads(threads, [&] {
            std::vector<std::uint8_t> out(97 * 61 * 4);
            // The view spans about tiles 3 to 77 of 128 across and 28 to 75 of 96 down. It lies
            // fully inside the world, so no pixel takes the early return for outside positions.
            upscale_view_rows(out, 97, 61, UpscaleCamera{40.3, 51.7, 0.77}, world);
            return out;
        }));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

TEST(UpscaleTiles, ValueNoiseAtTheOriginIsItsCornerValue) {
    for (std::uint64_t key : {0ull, 0xA17E4B3Dull, 0xFFFFFFFFFFFFFFFFull}) {
        const float q = static_cast<float>(lattice_hash(key, 0, 0));
        // The origin is a lattice corner, so no neighbour contributes. The hash is scaled to the
        // range -1 to 1: 2147483648 would give 2 * 0.5 - 1 = 0. The comparison is exact, so the
        // expected value must be formed with a fused multiply-add, which rounds once.
        EXPECT_EQ(detail_value_noise(key, 42, 0, 0), std::fma(2.0f, q * 0x1p-32f, -1.0f)) << key;
    }
}

TEST(UpscaleTiles, WorldTileCounts) {
    EXPECT_EQ(world_tile_count(0, 16), 1u);
    EXPECT_EQ(world_tile_count(100, 16), 1600u);
    // The true product needs 33 bits, so it must stop at the largest 32-bit value and not wrap.
    EXPECT_EQ(world_tile_count(4294967295u, 2), 4294967295u);
}

}  // namespace
}  // namespace corvale::viewer
