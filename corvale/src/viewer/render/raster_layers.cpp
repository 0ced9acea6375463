// The raster layers coloured cell by cell: land value, elevation, rainfall,
// hydrology, temperature, regions relief and travel cost.

#include <cmath>
#include <utility>

#include "corvale/src/viewer/render/land_base.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/render_support.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"

namespace corvale::viewer {

using detail::at_or;
using detail::for_each_row;

namespace {

// Widens before multiplying; 70000 x 70000 would not fit in 32 bits.
std::size_t cell_count(std::uint32_t width, std::uint32_t height) { return std::size_t{width} * height; }

// The relief pixel of the elevation layer (water colour or grey).
Rgba elevation_pixel(std::span<const float> elevation, std::span<const float> land_values, float water_level,
                     float base, std::size_t i) {
    // Water is decided first, so the elevation of a water cell never affects its pixel.
    if (!is_land_cell(land_values, i, water_level)) return kWaterColor;
    return detail::grey(detail::elevation_grey(at_or(elevation, i), base));
}

}  // namespace

ImageResult render_land_value(const LandValueField& land, float water_level, RgbaImage recycled) {
    // The loop stores every pixel, so nothing of a recycled image's old content can remain. The
    // other renderers here that acquire their image this way depend on the same thing.
    auto image = detail::acquire_rgba_image(land.width, land.height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    const std::span<const float> values = land.cell_values;
    for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            const float v = at_or(values, i);
            // The clamp serves the shade only; the water test below uses the raw value. A NaN
            // passes through both comparisons unchanged and then fails v >= water_level, which
            // puts it on the blue side.
            const float unit = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            const auto g = static_cast<std::uint8_t>(255 - channel_byte(255.0f * unit));
            // Higher values are darker: 0 gives g = 255 and 1 gives g = 0. A value equal to the
            // water level counts as land and is grey, while lower ones keep only the blue channel.
            store_pixel(out, i, v >= water_level ? Rgba{g, g, g, 255} : Rgba{0, 0, g, 255});
        }
    });
    return image;
}

ImageResult render_elevation(std::uint32_t width, std::uint32_t height, std::span<const float> elevation,
                             std::span<const float> land_values, float water_level, RgbaImage recycled) {
    auto image = detail::acquire_rgba_image(width, height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    // Needs the whole grid, so it is computed once before the rows start; they then only read it
    // and can be coloured independently.
    const float base = base_elevation(elevation, land_values, water_level, cell_count(width, height));
    for_each_row(height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            store_pixel(out, row + x, elevation_pixel(elevation, land_values, water_level, base, row + x));
        }
    });
    return image;
}

ImageResult render_rainfall(const MoistureField& rainfall, std::span<const float> land_values, float water_level,
                            RgbaImage recycled) {
    auto image = detail::acquire_rgba_image(rainfall.width, rainfall.height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    const std::span<const float> moisture = rainfall.moisture;
    for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            // Moisture is looked up for land cells only, so rain over water does not show.
            store_pixel(out, i,
                        is_land_cell(land_values, i, water_level) ? rainfall_color(at_or(moisture, i)) : kWaterColor);
        }
    });
    return image;
}

ImageResult render_hydrology(std::uint32_t width, std::uint32_t height, std::span<const float> elevation,
                             std::span<const float> land_values, float water_level,
                             std::span<const float> lake_depth, std::span<const std::uint8_t> river_mask,
                             bool show_rivers, RgbaImage recycled) {
    auto image = detail::acquire_rgba_image(width, height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    const float base = base_elevation(elevation, land_values, water_level, cell_count(width, height));
    for_each_row(height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = row + x;
            Rgba c = kWaterColor;
            if (is_land_cell(land_values, i, water_level)) {
                const float e = at_or(elevation, i);
                // In the first column the cell stands in for its own left neighbour, giving no
                // height difference. With width 100, cell 200 starts row 2, and i - 1 would be the
                // last cell of row 1, on the opposite edge of the map.
                const float e_left = x == 0 ? e : at_or(elevation, i - 1);
                // In row 0 the subtraction would wrap around below zero, so the cell is compared
                // with itself.
                const float e_up = y == 0 ? e : at_or(elevation, i - width);
                c = detail::grey(detail::shaded_grey(e, e_left, e_up, base));
            }
            // This stands outside the land test, so a lake or river also replaces the water
            // colour. Lakes win over rivers, and only a mask value of exactly 1 draws a river.
            if (at_or(lake_depth, i) > 0.0f) {
                c = kLakeColor;
            } else if (show_rivers && at_or(river_mask, i) == 1) {
                c = kRiverColor;
            }
            store_pixel(out, i, c);
        }
    });
    return image;
}

ImageResult render_hydrology_plain(const HydrologyOutput& hydrology, std::span<const float> land_values,
                                   bool show_rivers, float water_level, RgbaImage recycled) {
    // Relief, lakes and rivers come from the one hydrology result, so they share its grid;
    // land_values is the only raster passed in separately and has to match that grid.
    return render_hydrology(hydrology.width, hydrology.height, hydrology.elevation, land_values, water_level,
                            hydrology.lake_depth, hydrology.river_mask, show_rivers, std::move(recycled));
}

ImageResult render_temperature(const TemperatureField& temperature, std::span<const float> land_values,
                               std::span<const float> lake_depth, float water_level, RgbaImage recycled) {
    auto image = detail::acquire_rgba_image(temperature.width, temperature.height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    const std::span<const float> values = temperature.temperature;
    for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            Rgba c = kWaterColor;
            if (is_land_cell(land_values, i, water_level)) {
                // The lake test sits inside the land test here, unlike in render_hydrology: a
                // water cell with a positive lake depth keeps the water colour.
                c = at_or(lake_depth, i) > 0.0f ? kLakeColor : temperature_color(at_or(values, i));
            }
            store_pixel(out, i, c);
        }
    });
    return image;
}

ImageResult render_regions_relief(std::span<const float> elevation, std::span<const float> land_values,
                                  std::span<const float> lake_depth, float water_level,
                                  std::span<const std::uint8_t> river_mask, std::uint32_t width,
                                  std::uint32_t height, std::span<const DiagramEdge> edges, bool show_delaunay,
                                  bool show_voronoi, OverlayScale scale, RgbaImage recycled) {
    // The rasters are indexed with the image's own width, so they must already have the image's
    // size. The scale applies to the diagram edges alone: with a scale of 4, an edge point at (5,
    // 0) is drawn at (20, 0).
    auto image = detail::acquire_rgba_image(width, height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    const float base = base_elevation(elevation, land_values, water_level, cell_count(width, height));
    for_each_row(height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = row + x;
            // Starts from the same relief pixel as render_elevation, then lets lakes and rivers
            // replace its colour. Rivers have no switch here.
            Rgba c = elevation_pixel(elevation, land_values, water_level, base, i);
            // Water features keep the relief's alpha.
            if (at_or(lake_depth, i) > 0.0f) {
                c = Rgba{kLakeColor.r, kLakeColor.g, kLakeColor.b, c.a};
            } else if (at_or(river_mask, i) == 1) {
                c = Rgba{kRiverColor.r, kRiverColor.g, kRiverColor.b, c.a};
            }
            store_pixel(out, i, c);
        }
    });
    draw_overlay_lines(out, edges, show_delaunay, show_voronoi, straight_boundary_warp(), scale);
    return image;
}

ImageResult render_travel_cost_heatmap(const RegionsOutput& regions, bool show_delaunay, bool show_voronoi,
                                       RgbaImage recycled) {
    // Cells without a cost are not stored below and keep what this image starts with.
    auto image = new_rgba_image(regions.width, regions.height, std::move(recycled));
    if (!image) return image;
    RgbaImage& out = *image;
    const std::span<const float> cost = regions.travel_cost;
    float m = 0.0f;
    for (float v : cost) m = platform::nan_max(m, v);
    // Keeps the divisor above zero when there are no costs or all of them are 0; 0 / 0 would be
    // NaN, whereas this gives 0. In the usual case the largest cost maps to 1, so with a maximum
    // of 8 a cost of 2 becomes 0.25.
    const float divisor = platform::nan_max(m, 1.1920929e-7f);
    // Limits the loop to cells that exist in both the cost list and the image, since cost[i] is
    // read without a fallback.
    const std::size_t paired = std::min(cost.size(), out.pixel_count());
    for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            // Leaves the callback for this row only. Indices grow along rows and from row to row,
            // so the rest of the row has no costs either, and later rows stop at their first
            // pixel.
            if (i >= paired) return;
            const float u = cost[i] / divisor;
            store_pixel(out, i, travel_cost_color(u));
        }
    });
    // Runs after the colouring so the edges lie on top of the heatmap. The diagram is drawn
    // without a scale, so its coordinates have to be pixels of this image.
    draw_overlay_lines(out, regions.diagram, show_delaunay, show_voronoi, straight_boundary_warp());
    return image;
}

}  // namespace corvale::viewer
