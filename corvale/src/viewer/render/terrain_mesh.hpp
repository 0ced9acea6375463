#pragma once
// The data of the 3D terrain mesh: per-cell colours, relief and heights of a
// layer (MeshRaster), and the vertex, normal, colour and index lists of the
// grid mesh built from them (TerrainMesh).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale::viewer {

struct MeshRaster {
    platform::Raster<std::uint8_t> colors;  // RGBA per cell, row-major
    std::vector<double> relief;             // 0..1 above the land base; 0 on water and lakes
    std::vector<double> heights;            // relative to the sea top; negative under water
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// U16 when the vertex count allows (at most 65,536 vertices), else U32.
using MeshIndices = std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>>;

struct TerrainMesh {
    MeshIndices indices;
    std::vector<std::array<float, 3>> positions;  // x right, y up, z toward the viewer
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 3>> colors;  // 0..1
    std::array<float, 3> center{};
    float radius = 1.0f;
};

// Block-averaged cells of the row kernels (block 1 x 1 in the builders).
struct ElevationMeshCell {
    double elevation = 0.0;
    double land_value = 0.0;
};
struct HydrologyMeshCell {
    double elevation = 0.0;
    double land_value = 0.0;
    double lake_depth = 0.0;
    std::uint8_t river = 0;  // the block's river bytes OR-ed
};

// Output cells of ceil(width / block) x ceil(height / block), each averaging
// its block (clipped at the edge) in doubles; rows on the pool.
std::vector<ElevationMeshCell> elevation_mesh_rows(std::span<const float> elevation,
                                                   std::span<const float> land_values, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t block);
std::vector<HydrologyMeshCell> hydrology_mesh_rows(const HydrologyOutput& hydrology,
                                                   std::span<const float> land_values, std::uint32_t block);

// The elevation layer: colours of render_elevation, heights
// (e - sea top) * 0.5. A zero-sized grid gives a 1 x 1 transparent raster.
platform::Result<MeshRaster> elevation_mesh_raster(const ElevationField& field, std::span<const float> land_values,
                                                   float water_level);

// The hydrology layer: colours of render_hydrology with show_rivers,
// heights (e + max(lake depth, 0) - sea top) * 0.5, lakes at relief 0.
platform::Result<MeshRaster> hydrology_mesh_raster(const HydrologyOutput& hydrology,
                                                   std::span<const float> land_values, bool show_rivers,
                                                   float water_level);

// Any other layer: the rendered image's bytes (taken over, padded with
// opaque white, alpha forced to 255) on the given grid and elevations.
MeshRaster image_mesh_raster(std::uint32_t width, std::uint32_t height, std::span<const float> elevation,
                             std::span<const float> land_values, float water_level,
                             std::optional<std::span<const float>> lake_depth, RgbaImage image);

TerrainMesh build_terrain_mesh(const MeshRaster& raster, double mesh_height);

}  // namespace corvale::viewer
