#pragma once
// The upscaled tile view's camera and overlays as plain functions: the world
// in tiles, fitting, zoom about the pointer, drags of the camera or the
// target marker, clicks, the render key and size, grid lines, the scale bar
// and the caption. upscale_view_ui.cpp reads the input and draws.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

inline constexpr double kMinTilesPerPoint = 1.0 / 16.0;
inline constexpr float kMarkerGrabRadius = 12.0f;

struct UpscaleExtent {
    std::uint32_t cells_x = 0;  // the hydrology grid
    std::uint32_t cells_y = 0;
    std::uint32_t chunk = 1;  // max(chunk_size, 1)
    double width = 0.0;       // tiles
    double height = 0.0;
    std::array<double, 2> half() const { return {width / 2.0, height / 2.0}; }
};

// The upscale view's inputs: land value, elevation, rainfall, hydrology and
// temperature.
bool upscale_inputs_present(const WorldToolApp& app);
// Needs the hydrology output.
UpscaleExtent upscale_extent(const WorldToolApp& app);

std::array<double, 2> clamp_to_world(std::array<double, 2> p, const UpscaleExtent& world);

// max(world / area per axis, 1/16); a fit that is not a number is 1/16.
double upscale_fit(const UpscaleExtent& world, float area_width, float area_height);

// Sets the target to the world centre when absent, then clamps it.
void settle_upscale_target(WorldToolApp& app, const UpscaleExtent& world);

// The first fit, and the refit of a double-click.
void fit_upscale_camera(WorldToolApp& app, const UpscaleExtent& world, double fit);

// The marker on screen: area centre + (target - centre) / tiles per point.
std::array<float, 2> upscale_marker_position(const WorldToolApp& app, std::array<float, 2> area_center);

// A press within 12 points of the marker grabs it.
bool marker_grabbed_at(const WorldToolApp& app, std::array<float, 2> area_center, std::array<float, 2> press);

// A drag of `delta` points moves the grabbed marker, else the camera the
// other way; both stay in the world.
void drag_upscale(WorldToolApp& app, const UpscaleExtent& world, std::array<float, 2> delta);

// A click puts the target on the tile under the pointer; `offset` is the
// pointer relative to the area's centre.
void click_upscale_target(WorldToolApp& app, const UpscaleExtent& world, std::array<float, 2> offset);

// Zooms by factor (> 1 zooms in) keeping the world point under the pointer
// (offset from the area's centre) in place; the scale stays within 1/16
// and the fit. True when the scale changed.
bool zoom_upscale(WorldToolApp& app, const UpscaleExtent& world, double factor, std::array<float, 2> offset,
                  double fit);

// e^(0.0015 * scroll points) * the toolkit's zoom factor.
double upscale_zoom_factor(float scroll_points, float zoom_delta);

// The "Target:" row: offsets from the world centre, and back.
std::array<double, 2> target_offset(const WorldToolApp& app, const UpscaleExtent& world);
void set_target_offset(WorldToolApp& app, const UpscaleExtent& world, std::array<double, 2> offset);

// The image size for an area: the rounded size / divisor, at least 1.
std::array<std::uint32_t, 2> upscale_output_size(float area_width, float area_height, std::uint32_t divisor);

UpscaleCacheKey upscale_key(const WorldToolApp& app, std::array<std::uint32_t, 2> output);

// The picture of `output` pixels at divisor * tiles per point around the
// camera centre. Needs the inputs of upscale_inputs_present.
platform::Result<RgbaImage> render_upscale_image(const WorldToolApp& app, std::array<std::uint32_t, 2> output,
                                                 std::uint32_t divisor);

// Screen positions of the grid lines of one spacing (tiles) across an area
// (left/top edge and size in points); none when the lines would be closer
// than 6 points.
std::vector<float> grid_line_positions(double spacing, double tiles_per_point, double center, double world_extent,
                                       float area_start, float area_size);

struct ScaleBar {
    double tiles = 0.0;  // covered by the bar
    double number = 0.0;
    float length = 0.0f;  // points
    std::string label;    // "5 tiles", "1 chunk"
};

// None when the bar would be shorter than 2 points or not finite.
std::optional<ScaleBar> upscale_scale_bar(double tiles_per_point, std::uint32_t chunk);

std::string upscale_caption(double tiles_per_point, std::uint32_t cells_x, std::uint32_t cells_y, std::uint32_t chunk);

// The dark backing behind a view's caption, so that it reads over any
// terrain: the text's box at (left, top) of `width` x `height` points grown
// by 3 points, cut at the view's right edge. Edges: min x, min y, max x,
// max y. Black at this opacity leaves at most a dark grey over snow, on
// which the style's weak grey text keeps 4.5:1.
inline constexpr std::uint8_t kCaptionBackingAlpha = 235;
std::array<float, 4> caption_backing(float left, float top, float width, float height, float view_right);

}  // namespace corvale::viewer
