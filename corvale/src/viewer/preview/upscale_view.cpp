/*
 * Holds the camera, target marker and drawing support of the upscale view. World positions are in
 * tiles, screen positions in points, and upscale_tiles_per_point converts between them; a larger
 * value shows more of the world. upscale_extent supplies the world size that the camera functions
 * clamp against, and upscale_fit the scale at which zooming out stops. Input functions change the
 * centre, scale or target in the app; render_upscale_image then reads the centre and scale with
 * the stage outputs to draw the image, and upscale_key identifies that image.
 */
#include "corvale/src/viewer/preview/upscale_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/viewer/render/upscale_tiles.hpp"
#include "platform/numeric.hpp"

namespace corvale::viewer {

namespace {

// std::clamp would hand a NaN back unchanged, and it would then stay in the camera or target.
double clamp_axis(double v, double hi) {
    if (!(v >= 0.0)) return 0.0;  // NaN too
    return v > hi ? hi : v;
}

// n = the first of 10p, 5p, 2p that x reaches, else p, with p the power
// of ten below x.
double nice_step(double x) {
    // For x = 65, p is 10 and 50 is the first step reached. The factor 10 matters when log10
    // rounds to just under a whole number, which makes p ten times too small.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {10.0, 5.0, 2.0}) {
        if (x >= m * p) return m * p;
    }
    return p;
}

}  // namespace

bool upscale_inputs_present(const WorldToolApp& app) {
    return app.land_value.slot.output && app.elevation.slot.output && app.rainfall.slot.output &&
           app.hydrology.slot.output && app.temperature.slot.output;
}

UpscaleExtent upscale_extent(const WorldToolApp& app) {
    UpscaleExtent e;
    // A chunk size of 0 counts as 1, so cells still have a size: 512 cells with 16 tiles per chunk
    // give a width of 8192 tiles.
    e.chunk = std::max(app.chunk_size, 1u);
    if (app.hydrology.slot.output) {
        e.cells_x = app.hydrology.slot.output->width;
        e.cells_y = app.hydrology.slot.output->height;
    }
    e.width = static_cast<double>(e.cells_x) * e.chunk;
    e.height = static_cast<double>(e.cells_y) * e.chunk;
    return e;
}

std::array<double, 2> clamp_to_world(std::array<double, 2> p, const UpscaleExtent& world) {
    return {clamp_axis(p[0], world.width), clamp_axis(p[1], world.height)};
}

// The larger ratio wins so that both axes fit: 1024 x 1024 tiles in an 800 x 400 area give
// max(1.28, 2.56) = 2.56 tiles per point. An area side below one point counts as one, which avoids
// dividing by zero.
double upscale_fit(const UpscaleExtent& world, float area_width, float area_height) {
    const double fx = world.width / std::max(static_cast<double>(area_width), 1.0);
    const double fy = world.height / std::max(static_cast<double>(area_height), 1.0);
    const double fit = std::max(fx, fy);
    // Needs its own test, because std::max returns a NaN given as its first argument.
    if (std::isnan(fit)) return kMinTilesPerPoint;
    return std::max(fit, kMinTilesPerPoint);
}

// Gives an unset target the world's middle. Clamping an existing one as well brings it back inside
// when the world has become smaller.
void settle_upscale_target(WorldToolApp& app, const UpscaleExtent& world) {
    if (!app.upscale_target) app.upscale_target = world.half();
    app.upscale_target = clamp_to_world(*app.upscale_target, world);
}

void fit_upscale_camera(WorldToolApp& app, const UpscaleExtent& world, double fit) {
    app.upscale_center = world.half();
    app.upscale_tiles_per_point = TilesPerPoint{fit, true};
}

// Distance from the camera centre in tiles, divided by the scale: at 2 tiles per point, a target
// 100 tiles to the right is drawn 50 points right of the area's centre. Without a target the
// marker sits at that centre.
std::array<float, 2> upscale_marker_position(const WorldToolApp& app, std::array<float, 2> area_center) {
    const std::array<double, 2> t = app.upscale_target.value_or(app.upscale_center);
    const double k = app.upscale_tiles_per_point.value;
    return {static_cast<float>(area_center[0] + (t[0] - app.upscale_center[0]) / k),
            static_cast<float>(area_center[1] + (t[1] - app.upscale_center[1]) / k)};
}

// The distance is measured in points, so the marker is equally easy to grab at every zoom level.
bool marker_grabbed_at(const WorldToolApp& app, std::array<float, 2> area_center, std::array<float, 2> press) {
    const auto m = upscale_marker_position(app, area_center);
    return std::hypot(press[0] - m[0], press[1] - m[1]) <= kMarkerGrabRadius;
}

// At 2 tiles per point, a drag of 10 points to the right moves a grabbed marker 20 tiles right.
// Otherwise the centre moves 20 tiles left, so that the world follows the pointer.
void drag_upscale(WorldToolApp& app, const UpscaleExtent& world, std::array<float, 2> delta) {
    const double k = app.upscale_tiles_per_point.value;
    if (app.upscale_marker_grabbed) {
        const std::array<double, 2> t = app.upscale_target.value_or(world.half());
        app.upscale_target = clamp_to_world({t[0] + delta[0] * k, t[1] + delta[1] * k}, world);
    } else {
        app.upscale_center =
            clamp_to_world({app.upscale_center[0] - delta[0] * k, app.upscale_center[1] - delta[1] * k}, world);
    }
}

// `offset` is measured in points from the area's centre. This is the inverse of
// upscale_marker_position, so the marker lands under the click unless the world's edge stops it.
void click_upscale_target(WorldToolApp& app, const UpscaleExtent& world, std::array<float, 2> offset) {
    const double k = app.upscale_tiles_per_point.value;
    app.upscale_target =
        clamp_to_world({app.upscale_center[0] + offset[0] * k, app.upscale_center[1] + offset[1] * k}, world);
}

bool zoom_upscale(WorldToolApp& app, const UpscaleExtent& world, double factor, std::array<float, 2> offset,
                  double fit) {
    // Factors within float precision of 1 are no zoom. The negated comparison also turns away a
    // NaN factor.
    if (!(std::fabs(factor - 1.0) > 1.1920929e-7)) return false;
    const double old = app.upscale_tiles_per_point.value;
    // A factor above 1 zooms in, which means fewer tiles per point. The inner max keeps the upper
    // bound from falling below the lower one, as std::clamp requires.
    const double next = std::clamp(old / factor, kMinTilesPerPoint, std::max(fit, kMinTilesPerPoint));
    // Keeps the tile under the pointer in place. With centre 1000, offset 100 and a scale going
    // from 4 to 2, that tile is 1400; the new centre is 1000 + 400 - 200 = 1200, and 1200 + 100 *
    // 2 is 1400 again. Near the world's edge the clamp takes precedence and the tile shifts.
    app.upscale_center = clamp_to_world({app.upscale_center[0] + offset[0] * old - offset[0] * next,
                                         app.upscale_center[1] + offset[1] * old - offset[1] * next},
                                        world);
    app.upscale_tiles_per_point.value = next;
    return next != old;
}

// The exponential makes scroll steps add up: two of 50 points zoom as far as one of 100, about
// 1.16 times, and an equal scroll back undoes them. A zoom_delta of 1 leaves the scroll factor as
// it is.
double upscale_zoom_factor(float scroll_points, float zoom_delta) {
    return std::exp(0.0015 * static_cast<double>(scroll_points)) * static_cast<double>(zoom_delta);
}

// The target relative to the world's middle, so 0, 0 is the middle and each axis runs from minus
// half to plus half the world. set_target_offset reverses this and clamps.
std::array<double, 2> target_offset(const WorldToolApp& app, const UpscaleExtent& world) {
    const auto half = world.half();
    const auto t = app.upscale_target.value_or(half);
    return {t[0] - half[0], t[1] - half[1]};
}

void set_target_offset(WorldToolApp& app, const UpscaleExtent& world, std::array<double, 2> offset) {
    const auto half = world.half();
    app.upscale_target = clamp_to_world({offset[0] + half[0], offset[1] + half[1]}, world);
}

// Rounds before dividing: a side of 799.6 becomes 800, and with divisor 3 gives 266 pixels.
// Neither a zero divisor nor a tiny area can lead to a division by zero or an empty side.
std::array<std::uint32_t, 2> upscale_output_size(float area_width, float area_height, std::uint32_t divisor) {
    const std::uint32_t d = std::max(divisor, 1u);
    auto side = [d](float v) {
        const auto n = platform::saturating_cast<std::uint32_t>(std::round(static_cast<double>(v)));
        return std::max(n / d, 1u);
    };
    return {side(area_width), side(area_height)};
}

// The target is left out, so moving the marker alone does not change the key.
UpscaleCacheKey upscale_key(const WorldToolApp& app, std::array<std::uint32_t, 2> output) {
    return UpscaleCacheKey{app.upscale_center[0], app.upscale_center[1], output[0], output[1],
                           app.upscale_tiles_per_point.value, app.settings_generation};
}

platform::Result<RgbaImage> render_upscale_image(const WorldToolApp& app, std::array<std::uint32_t, 2> output,
                                                 std::uint32_t divisor) {
    // This check is what permits the unchecked dereferences of the five stage outputs below.
    if (!upscale_inputs_present(app)) return platform::fail("the upscale view's inputs are not generated yet");
    const auto table = biome_table_or_default(app);
    if (!table) return platform::fail("no biome table can be built for this world span");
    const UpscaleExtent extent = upscale_extent(app);
    const HydrologyOutput& h = *app.hydrology.slot.output;
    const std::uint32_t tw = world_tile_count(extent.cells_x, extent.chunk);
    const std::uint32_t th = world_tile_count(extent.cells_y, extent.chunk);
    const std::vector<DetailOctave> octaves =
        detail_octaves(extent.cells_x, extent.cells_y, tw, th,
                       ReconstructionParams{
                           .noise = app.land_value.settings.noise,
                           .seed = app.seed,
                           .world_scale = app.zoom * 16000.0,
                           .noise_strength = app.land_value.settings.noise_strength,
                           .water_level_threshold = app.water_level_threshold,
                       });
    // Elevation comes from the hydrology output; the elevation stage contributes only the coast
    // distance. `world` takes the pointer from table.get(), so the local `table` has to live until
    // the rows are drawn.
    UpscaleWorld world{
        .width = extent.cells_x,
        .height = extent.cells_y,
        .chunk = extent.chunk,
        .land_values = app.land_value.slot.output->cell_values,
        .water_level = app.water_level_threshold,
        .noise_strength = app.land_value.settings.noise_strength,
        .seed = app.seed,
        .octaves = octaves,
        .elevation = h.elevation,
        .lake_depth = h.lake_depth,
        .river_mask = h.river_mask,
        .moisture = app.rainfall.slot.output->moisture,
        .temperature = app.temperature.slot.output->temperature,
        .coast_distance = app.elevation.slot.output->coast_distance,
        .table = table.get(),
    };
    auto image = new_rgba_image(output[0], output[1]);
    if (!image) return image;
    // The image has `divisor` times fewer pixels per side than the area has points, so each pixel
    // covers that many more tiles: 0.5 tiles per point with divisor 4 is 2 tiles per pixel.
    const UpscaleCamera camera{app.upscale_center[0], app.upscale_center[1],
                               static_cast<double>(std::max(divisor, 1u)) * app.upscale_tiles_per_point.value};
    upscale_view_rows(image->pixels, output[0], output[1], camera, world);
    return image;
}

std::vector<float> grid_line_positions(double spacing, double tiles_per_point, double center, double world_extent,
                                       float area_start, float area_size) {
    std::vector<float> lines;
    // Lines closer than 6 points are dropped altogether, which also limits how many the loop can
    // produce; a NaN spacing fails the test too.
    if (!(spacing / tiles_per_point >= 6.0)) return lines;
    const double visible = static_cast<double>(area_size) * tiles_per_point;
    // Rounding outward can add a line just outside the area. With spacing 16, scale 2, centre 100
    // and an area of 100 points from 0, tiles 0 to 200 are visible, yet the line at 208 is
    // returned at 104 if the world reaches that far.
    const double first = std::floor((center - visible / 2.0) / spacing);
    const double last = std::ceil((center + visible / 2.0) / spacing);
    for (double k = first; k <= last; k += 1.0) {
        const double at = k * spacing;
        if (at < 0.0 || at > world_extent) continue;
        lines.push_back(static_cast<float>(area_start + area_size / 2.0 + (at - center) / tiles_per_point));
    }
    return lines;
}

// Picks a round length that fits in 130 points where it can. At 2 tiles per point and 16 tiles per
// chunk the span is 260 tiles or 16.25 chunks, so the bar reads "10 chunks" and is 160 / 2 = 80
// points long. When not even one chunk fits, it counts tiles, with one tile as the minimum even if
// that is longer than 130 points.
std::optional<ScaleBar> upscale_scale_bar(double tiles_per_point, std::uint32_t chunk) {
    const double span = tiles_per_point * 130.0;
    const double c = static_cast<double>(std::max(chunk, 1u));
    ScaleBar bar;
    bool chunks = false;
    if (span >= c) {
        chunks = true;
        const double x = span / c;
        bar.number = x <= 1.0 ? 1.0 : nice_step(x);
        bar.tiles = bar.number * c;
    } else {
        bar.number = span <= 1.0 ? 1.0 : std::max(nice_step(span), 1.0);
        bar.tiles = bar.number;
    }
    const double length = bar.tiles / tiles_per_point;
    // A scale of zero ends here: the length is infinite, so there is no bar.
    if (!std::isfinite(length) || length < 1.9999999403953552) return std::nullopt;
    bar.length = static_cast<float>(length);
    const bool one = std::fabs(bar.number - 1.0) < 2.220446049250313e-16;
    bar.label = fmt::format("{:.0f} {}", bar.number, chunks ? (one ? "chunk" : "chunks") : (one ? "tile" : "tiles"));
    return bar;
}

std::string upscale_caption(double tiles_per_point, std::uint32_t cells_x, std::uint32_t cells_y, std::uint32_t chunk) {
    return fmt::format("{:.2f} tiles/px  ({} x {} chunks, {} tiles/chunk)  scroll to zoom, drag to pan, double-click to fit",
                       tiles_per_point, cells_x, cells_y, chunk);
}

}  // namespace corvale::viewer

namespace corvale::viewer {

// Returns left, top, right and bottom edges. Only the right edge is held inside the view: left 10,
// width 200 and view_right 205 give 7 to 205 instead of 7 to 213.
std::array<float, 4> caption_backing(float left, float top, float width, float height, float view_right) {
    constexpr float kPad = 3.0f;
    return {left - kPad, top - kPad, std::min(left + width + kPad, view_right), top + height + kPad};
}

}  // namespace corvale::viewer
