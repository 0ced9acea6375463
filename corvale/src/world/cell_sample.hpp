#pragma once
// Read-only queries of a finished world, cell by cell. Biomes are not
// stored: each sample classifies its cell from the stored rasters and the
// world's biome table. Any number of threads may query at once.

#include <cstdint>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/world/generated_world.hpp"

namespace corvale {

struct CellSample {
    float elevation = 0.0f;
    float moisture = 0.0f;  // without the river and lake bonuses
    float humidity = 0.0f;  // 0..1
    float temperature = 0.0f;
    float coast_distance = 0.0f;  // world cells
    float lake_depth = 0.0f;
    std::int16_t region = -1;
    std::uint16_t biome = 0;  // index into the biome table's defs
    bool land = false;
    bool river = false;
    friend bool operator==(const CellSample&, const CellSample&) = default;
};

// What a biome rule is matched against.
struct BiomeCellValues {
    bool land = false;
    bool lake = false;
    bool river = false;
    float elevation = 0.0f;
    float temperature = 0.0f;
    float humidity = 0.0f;
    float coast_distance = 0.0f;
};

// True when every condition of the rule holds; bounds are inclusive and a
// NaN fails every present bound.
bool biome_rule_holds(const BiomeRule& rule, const BiomeCellValues& cell);

// The index of the first definition whose rule holds, else the fallback.
std::uint16_t classify_biome(const BiomeTable& table, const BiomeCellValues& cell);

// The share of available water in water plus evaporative demand, perturbed
// by the soil mosaic at mid humidity; 0..1. (x, y) place the mosaic noise.
float cell_humidity(const BiomeTable& table, float moisture, float temperature, bool river, float lake_depth,
                    std::uint32_t x, std::uint32_t y);

// Everything known about one cell; outside the grid: zeros, region -1 and
// the edge biome.
CellSample sample_world_cell(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y);

// The same sample in two steps, for callers that may not need the costly
// part: the stored values alone (humidity and biome left 0 inside the
// grid), with the same checks, then humidity and biome added. The two make
// exactly sample_world_cell.
CellSample sample_stored_cell_values(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y);
// The same for a cell whose water block's flags are known (water_within):
// a river or a lake is looked up only where the block may hold one.
CellSample sample_stored_cell_values(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                                     std::uint8_t water_in_block);
void add_cell_climate(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y, CellSample& sample);

// The cell's lake depth; 0 outside the grid or where there is no lake.
float lake_depth_at(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y);

// Inside the grid and dequantised land value at or above the water level.
bool is_land_at(const GeneratedWorld& world, std::uint32_t x, std::uint32_t y);

}  // namespace corvale
