#pragma once
// The per-cell lists the biome and resource views read, on one grid, and the
// per-cell biome classification of the hover read-outs and plots.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/rainfall/moisture_field.hpp"
#include "corvale/src/regions/regions.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "corvale/src/world/cell_sample.hpp"

namespace corvale::viewer {

// Row-major lists of one width x height grid. A list shorter than the grid
// reads 0 past its end (region ids read "none").
struct CellLayers {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const float> land_values{};
    std::span<const float> elevation{};
    float water_level = 0.5f;
    std::span<const float> temperature{};
    std::span<const float> moisture{};
    std::span<const float> coast_distance{};
    std::span<const float> lake_depth{};
    std::span<const std::uint8_t> river_mask{};
    std::span<const std::uint16_t> region_ids{};  // kNoRegion (65535) reads as -1
};

// The lists as the biome and resource layers take them: the hydrology grid
// and eroded elevation, temperature, moisture, the elevation stage's coast
// distance, lake depth and rivers; `regions` may be null.
CellLayers biome_cell_layers(const HydrologyOutput& hydrology, const TemperatureField& temperature,
                             const MoistureField& moisture, const ElevationField& elevation,
                             std::span<const float> land_values, float water_level,
                             const RegionsOutput* regions = nullptr);

// The sample of cell i: none when i is past the end of the land value,
// elevation, temperature or moisture list. Humidity and biome are the
// generator's (cell_humidity, then the first rule that holds, else the
// table's fallback biome).
std::optional<CellSample> classify_biome(std::size_t i, const CellLayers& layers, const BiomeTable& table);

// The sample of cell (x, y) with every list read as 0 past its end.
CellSample sample_cell_or_zero(const CellLayers& layers, const BiomeTable& table, std::uint32_t x, std::uint32_t y);

}  // namespace corvale::viewer
