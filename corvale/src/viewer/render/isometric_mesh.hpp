#pragma once
// The export's stand-in for the 3D view: the terrain drawn as isometric
// columns, back to front, one per generation cell.

#include <array>
#include <cstdint>
#include <span>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/viewer/render/layer_colors.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

// elevation_mesh_raster, then isometric_columns.
platform::Result<RgbaImage> render_elevation_mesh(const ElevationField& field, std::span<const float> land_values,
                                                  double mesh_height, float water_level);

// hydrology_mesh_raster, then isometric_columns.
platform::Result<RgbaImage> render_hydrology_mesh(const HydrologyOutput& hydrology,
                                                  std::span<const float> land_values, bool show_rivers,
                                                  double mesh_height, float water_level);

struct IsometricLayout {
    double scale = 4.0;   // s: half the width of a top diamond
    double half = 2.0;    // s / 2
    double side = 3.0;    // T: the side height of a column of relief 0
    double lift = 0.0;    // L: pixels per unit of relief
    std::uint64_t image_width = 0;
    std::uint64_t image_height = 0;
};

// For a w x h raster: a 256 x 256 grid at mesh height 0.08 is 2048 x 1109.
IsometricLayout isometric_layout(std::uint64_t width, std::uint64_t height, double mesh_height);

// Colours (4 bytes per cell; alpha unused) and relief (one per cell) of a
// width x height raster. Fails when the image is too large to allocate.
platform::Result<RgbaImage> isometric_columns(std::uint64_t width, std::uint64_t height,
                                              std::span<const std::uint8_t> colors, std::span<const double> relief,
                                              double mesh_height);

struct QuadCorner {
    double x = 0.0;
    double y = 0.0;
};

// Fills the quadrilateral (corners in drawing order) with opaque rgb,
// sampling each pixel row at its centre line; no blending.
void fill_quad(RgbaImage& image, const std::array<QuadCorner, 4>& corners, Rgb rgb);

}  // namespace corvale::viewer
