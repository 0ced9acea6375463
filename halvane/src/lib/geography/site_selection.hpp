#pragma once
// Founding sites on the world's cell grid: the dry, riverless, lake-free 3 x 3
// neighbourhood test, the resource score of a cell, the founding distance a
// culture claims, and the search that walks in from the world's edge.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/lib/utils/position.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

inline constexpr float kCellsPerKm = 31.25f;

// River flow at a cell is above zero; false outside the world.
bool river_at(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y);
// The cell is in the world's lake set; false outside the world.
bool lake_at(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y);

// True when any of (x-1, y+dy), (x, y+dy), (x+1, y+dy) lies outside the grid
// (width x height) or the world, is water, has a river or is a lake cell.
bool site_row_blocked(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                      std::uint32_t height, int dy);

// The whole 3 x 3 neighbourhood is riverless land without lakes inside the grid.
bool site_viable(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height);

// preferred abundance x 0.6 + fertile_soil + wild_food + fish.
float site_resource_score(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                          std::span<const std::uint16_t> preferred);
// The registry indices of fertile_soil, wild_food and fish, in that order,
// those the world knows: looked up once for a search of many cells.
std::vector<std::uint16_t> base_resource_indices(const corvale::GeneratedWorld& world);
// The same score with base_resource_indices(world) given.
float site_resource_score(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                          std::span<const std::uint16_t> base_indices, std::span<const std::uint16_t> preferred);

// The registry indices of the ids the world knows, in order; others skipped.
std::vector<std::uint16_t> preferred_resource_indices(const corvale::GeneratedWorld& world,
                                                      const std::vector<std::string>& ids);

// Twice the culture's claimed ground in cells, at most `cap`.
std::uint32_t min_founding_distance(const pellmark::Culture& culture, float cap);

// Searches up to 40 walks from the world's edge toward its centre, each
// sampling 400 cells around its landfall; the best-scoring viable cell at
// least `distance` cells from every founded site. Founded sites are centred
// chunk coordinates; the result is a cell.
struct Cell {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};
std::optional<Cell> search_founding_site(const corvale::GeneratedWorld& world, SimRng& rng,
                                         std::span<const ChunkCoord> founded, std::span<const std::uint16_t> preferred,
                                         std::uint32_t distance);

}  // namespace halvane
