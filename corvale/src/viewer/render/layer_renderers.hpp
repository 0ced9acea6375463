#pragma once
// One renderer per layer: stage rasters in, a new RGBA image out (pixel
// (x, y) shows cell y * width + x). Per-row work runs on the shared pool,
// overlays are drawn afterwards on the calling thread, so the bytes do not
// depend on the thread count. Every renderer fails only for a zero-sized or
// unallocatable image; its last argument may lend a buffer to reuse (see
// new_rgba_image). Lists shorter than the grid read 0 past their end.

#include <cstdint>
#include <span>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/noise/boundary_warp.hpp"
#include "corvale/src/rainfall/moisture_field.hpp"
#include "corvale/src/regions/regions.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "corvale/src/viewer/render/cell_layers.hpp"
#include "corvale/src/viewer/render/overlays.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

using ImageResult = platform::Result<RgbaImage>;

// Grey by land value (high values dark); water cells in blue only.
ImageResult render_land_value(const LandValueField& land, float water_level, RgbaImage recycled = {});

// Water in the water colour; land grey from the land base elevation up to
// base + 2.
ImageResult render_elevation(std::uint32_t width, std::uint32_t height, std::span<const float> elevation,
                             std::span<const float> land_values, float water_level, RgbaImage recycled = {});

// render_elevation of the field, then plate boundaries with motion arrows
// (show_voronoi_boundaries) and plate vectors (show_plate_vectors).
ImageResult render_elevation_overlays(const ElevationField& field, std::span<const float> land_values,
                                      bool show_plate_vectors, bool show_voronoi_boundaries, float water_level,
                                      const BoundaryWarp& warp, RgbaImage recycled = {});

// Water in the water colour; land by the rainfall ramp.
ImageResult render_rainfall(const MoistureField& rainfall, std::span<const float> land_values, float water_level,
                            RgbaImage recycled = {});

// Hill-shaded relief (light from the upper left), then lakes and, with
// show_rivers, rivers.
ImageResult render_hydrology(std::uint32_t width, std::uint32_t height, std::span<const float> elevation,
                             std::span<const float> land_values, float water_level,
                             std::span<const float> lake_depth, std::span<const std::uint8_t> river_mask,
                             bool show_rivers, RgbaImage recycled = {});

// render_hydrology on the output's own grid, eroded elevation, lakes and rivers.
ImageResult render_hydrology_plain(const HydrologyOutput& hydrology, std::span<const float> land_values,
                                   bool show_rivers, float water_level, RgbaImage recycled = {});

// Water, then lakes on land, then the temperature ramp.
ImageResult render_temperature(const TemperatureField& temperature, std::span<const float> land_values,
                               std::span<const float> lake_depth, float water_level, RgbaImage recycled = {});

// render_elevation, lakes and rivers recoloured, then Delaunay and Voronoi
// lines of `edges` without warp. `edges` are in generation cells: `scale`
// maps them onto this image (overlay_scale(width, height, generation width,
// generation height) when the image is larger than the generation grid).
ImageResult render_regions_relief(std::span<const float> elevation, std::span<const float> land_values,
                                  std::span<const float> lake_depth, float water_level,
                                  std::span<const std::uint8_t> river_mask, std::uint32_t width,
                                  std::uint32_t height, std::span<const DiagramEdge> edges, bool show_delaunay,
                                  bool show_voronoi, OverlayScale scale = {}, RgbaImage recycled = {});

// Travel cost over its maximum on the travel-cost ramp, land and water
// alike, then the region lines.
ImageResult render_travel_cost_heatmap(const RegionsOutput& regions, bool show_delaunay, bool show_voronoi,
                                       RgbaImage recycled = {});

// Each cell's biome colour (the river colour on land river cells with
// show_rivers).
ImageResult render_biome(const CellLayers& layers, bool show_rivers, const BiomeTable& table,
                         RgbaImage recycled = {});

// The visible resource with the greatest amount, brightened by the amount;
// cells without one show their biome colour at a quarter. Cells whose land
// value, elevation, temperature or moisture is missing stay transparent.
ImageResult render_resources(const CellLayers& layers, const ResourcesOutput& resources,
                             const std::vector<bool>& resource_visibility, RgbaImage recycled = {});

// Plate colours with the seed markers; then the distortion grid
// (show_distortion), Delaunay edges and the warped plate boundaries.
ImageResult render_tectonic_plates(const TectonicPlates& plates, bool show_plate_delaunay,
                                   bool show_plate_boundaries, const BoundaryWarp& warp, bool show_distortion,
                                   RgbaImage recycled = {});

// Nearest-neighbour copy to target_width x target_height: target (x, y)
// copies source (x * source width / target width, y * ...).
ImageResult enlarge_nearest(const RgbaImage& source, std::uint32_t target_width, std::uint32_t target_height,
                            RgbaImage recycled = {});

}  // namespace corvale::viewer
