#pragma once
// The export's world-size relief layers, rendered straight from the
// generation-grid rasters. Each function gives exactly the image of
// rebuilding the world rasters cell by cell (reconstruct_cell_faded for the
// land value with detail_octaves, noise_strength and the water level;
// reconstruct_cell_detail for the elevation; the bilinear lake depths of
// reconstruct_parallel when any lake depth is above 0) and handing them to
// the matching layer renderer, but without holding those world rasters:
// the elevations live in the image's own buffer until it is coloured, so a
// 16000 x 16000 export needs the image (1 GiB) and little more.

#include <cstdint>
#include <span>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"

namespace corvale::viewer {

struct WorldReliefSource {
    std::span<const float> land_values;  // LandValueField::cell_values
    std::span<const float> elevation;    // the elevation or the eroded elevation
    std::span<const float> lake_depth;   // HydrologyOutput::lake_depth; empty: no lakes
    std::uint32_t generation_width = 0;
    std::uint32_t generation_height = 0;
    std::uint32_t world_width = 0;
    std::uint32_t world_height = 0;
    // Land value noise, seed, zoom * 16000, noise_strength, water level.
    ReconstructionParams params;
};

// render_elevation(W, H, world elevation, world land value, water level);
// lake_depth is not read.
ImageResult render_world_elevation(const WorldReliefSource& source, RgbaImage recycled = {});

// render_hydrology(W, H, world elevation, world land value, water level,
// world lakes, no river list, rivers off): the hydrology and upscale
// exports.
ImageResult render_world_hydrology(const WorldReliefSource& source, RgbaImage recycled = {});

// render_regions_relief(world elevation, world land value, world lakes,
// water level, no river list, W, H, edges, ...) with the generation-cell
// edges scaled onto the world image.
ImageResult render_world_regions_relief(const WorldReliefSource& source, std::span<const DiagramEdge> edges,
                                        bool show_delaunay, bool show_voronoi, RgbaImage recycled = {});

}  // namespace corvale::viewer
