#pragma once
// The upscaled tile view's picture: for a camera over the world (centre in
// tiles, tiles per output pixel) each output pixel finds its world tile,
// reconstructs land value and elevation there from the generation cells
// (bilinear, plus coastal and terrain detail), classifies the tile's biome
// and takes its colour. Only the visible tiles are evaluated.

#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/reconstruction/detail_noise.hpp"

namespace corvale::viewer {

// Pixels outside the world.
inline constexpr std::uint8_t kOutsideWorldColor[4] = {8, 8, 10, 255};

struct UpscaleCamera {
    double center_x = 0.0;  // world tiles
    double center_y = 0.0;
    double tiles_per_pixel = 1.0;
};

// Every raster is row-major over the W x H generation grid; reads past a
// raster's end give 0.
struct UpscaleWorld {
    std::uint32_t width = 0;  // generation cells
    std::uint32_t height = 0;
    std::uint32_t chunk = 1;  // tiles per cell side, at least 1
    std::span<const float> land_values;
    float water_level = 0.5f;
    double noise_strength = 0.0;
    std::uint64_t seed = 0;
    std::span<const DetailOctave> octaves;  // detail_octaves for the tile grid
    std::span<const float> elevation;       // eroded
    std::span<const float> lake_depth;
    std::span<const std::uint8_t> river_mask;
    std::span<const float> moisture;
    std::span<const float> temperature;
    std::span<const float> coast_distance;
    const BiomeTable* table = nullptr;
};

// W * chunk, saturating, at least 1.
std::uint32_t world_tile_count(std::uint32_t cells, std::uint32_t chunk);

// The colour of one output pixel (px, py) of a width x height output.
std::array<std::uint8_t, 4> upscale_pixel(const UpscaleWorld& world, const UpscaleCamera& camera, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t px, std::uint32_t py);

// Fills `out` (width * height * 4 bytes, RGBA rows, top first); rows in
// parallel.
void upscale_view_rows(std::span<std::uint8_t> out, std::uint32_t width, std::uint32_t height,
                       const UpscaleCamera& camera, const UpscaleWorld& world);

}  // namespace corvale::viewer
