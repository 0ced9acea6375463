#pragma once
// A hand-made world for the query tests: every raster coded on a grid of
// exactly representable values so a test can place exact cell values.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/world/generated_world.hpp"

namespace corvale::world_fixture {

struct CellValues {
    float land_value = 0.0f;
    float elevation = 0.0f;
    float moisture = 0.0f;
    float temperature = 0.0f;
    float coast_distance = 0.0f;
    std::int16_t region = -1;
    bool river = false;
    float lake_depth = 0.0f;
};

// The built-in biome table, optionally without the soil mosaic.
inline std::shared_ptr<const BiomeTable> builtin_biome_table(bool soil_mosaic, std::uint64_t seed = 0) {
    BiomeSettings settings = default_biome_settings();
    if (!soil_mosaic) settings.soil_mosaic.amplitude = 0.0f;
    auto table = build_biome_table(settings, seed, 16000.0);
    EXPECT_TRUE(table) << table.error().full();
    return std::make_shared<const BiomeTable>(std::move(*table));
}

template <class Code>
QuantizedRaster<Code> zero_raster(std::size_t cells, float offset, float step) {
    QuantizedRaster<Code> q;
    q.codes.assign(cells, Code{0});
    q.offset = offset;
    q.step = step;
    return q;
}

template <class Code>
void put(QuantizedRaster<Code>& q, std::size_t i, float value) {
    const float code = std::round((value - q.offset) / q.step);
    q.codes[i] = static_cast<Code>(code);
    EXPECT_EQ(std::fma(q.step, code, q.offset), value) << "value not on the test grid";
}

// Land value, elevation and the climate rasters in steps of 1/1024 and
// 1/256, coast distance in quarter cells. Every cell starts as water at
// elevation -1, region -1.
inline GeneratedWorld make_world(std::uint32_t width, std::uint32_t height,
                                 std::shared_ptr<const BiomeTable> table) {
    const std::size_t cells = std::size_t{width} * height;
    GeneratedWorld w;
    w.land_value = zero_raster<std::uint16_t>(cells, 0.0f, 1.0f / 1024.0f);
    w.elevation = zero_raster<std::uint16_t>(cells, -1.0f, 1.0f / 1024.0f);
    w.moisture = zero_raster<std::uint8_t>(cells, 0.0f, 1.0f / 256.0f);
    w.temperature = zero_raster<std::uint8_t>(cells, 0.0f, 1.0f / 256.0f);
    w.coast_distance = zero_raster<std::uint8_t>(cells, 0.0f, 0.25f);
    w.regions.assign(cells, -1);
    w.lake_depth_cells = cells;
    w.biome_table = std::move(table);
    w.width = width;
    w.height = height;
    w.generation_width = width;
    w.generation_height = height;
    w.chunk_size = 32;
    w.water_level_threshold = 0.5f;
    return w;
}

inline void set_cell(GeneratedWorld& w, std::uint32_t x, std::uint32_t y, const CellValues& v) {
    const std::size_t i = std::size_t{y} * w.width + x;
    put(w.land_value, i, v.land_value);
    put(w.elevation, i, v.elevation);
    put(w.moisture, i, v.moisture);
    put(w.temperature, i, v.temperature);
    put(w.coast_distance, i, v.coast_distance);
    w.regions[i] = v.region;
    if (v.river) w.river_cells.insert(static_cast<std::uint32_t>(i));
    if (v.lake_depth != 0.0f) w.lake_depth[static_cast<std::uint32_t>(i)] = v.lake_depth;
}

}  // namespace corvale::world_fixture
