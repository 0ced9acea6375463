// The layers with plate overlays: the plate raster itself and the
// elevation layer with boundaries and plate vectors.

#include <cmath>
#include <utility>

#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/render_support.hpp"

namespace corvale::viewer {

namespace {

// Marks a cell that belongs to no plate. It is also the fallback for cells beyond the end of the
// id raster, so both cases leave the pixel untouched.
constexpr std::uint16_t kNoPlate = 65535;

}  // namespace

ImageResult render_tectonic_plates(const TectonicPlates& plates, bool show_plate_delaunay,
                                   bool show_plate_boundaries, const BoundaryWarp& warp, bool show_distortion,
                                   RgbaImage recycled) {
    // Cells without a plate are never stored below, so they show whatever this image starts with.
    // Old pixels left in a recycled buffer would show through there.
    auto image = new_rgba_image(plates.width, plates.height, std::move(recycled));
    if (!image) return image;
    RgbaImage& out = *image;
    const std::span<const std::uint16_t> ids = plates.plate_ids;
    const std::span<const PlateCentroid> seeds = plates.plate_centroids;
    // Pixels are independent, so rows may be coloured in any order.
    detail::for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        const float fy = static_cast<float>(y);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            const std::uint16_t id = detail::at_or(ids, i, kNoPlate);
            if (id == kNoPlate) continue;
            const float fx = static_cast<float>(x);
            // The bound on id comes first because there may be fewer centroids than ids. A seed on
            // whole coordinates marks one pixel; one at (5.5, 7.5) marks columns 5 and 6 in rows 7
            // and 8, as far as those cells carry the same plate id.
            const bool seed = id < seeds.size() && std::fabs(fx - seeds[id].x) < 1.0f &&
                              std::fabs(fy - seeds[id].y) < 1.0f;
            store_pixel(out, i, seed ? kSeedMarkerColor : plate_color(id));
        }
    });
    // Overlays follow the finished raster, the grid first, so diagram edges stay visible where
    // they cross it.
    if (show_distortion) draw_distortion_grid(out, warp);
    draw_overlay_lines(out, plates.diagram, show_plate_delaunay, show_plate_boundaries, warp);
    return image;
}

ImageResult render_elevation_overlays(const ElevationField& field, std::span<const float> land_values,
                                      bool show_plate_vectors, bool show_voronoi_boundaries, float water_level,
                                      const BoundaryWarp& warp, RgbaImage recycled) {
    auto image = render_elevation(field.width, field.height, field.elevation, land_values, water_level,
                                  std::move(recycled));
    if (!image) return image;
    // Boundaries go first so that the plate vectors end up on top of them.
    if (show_voronoi_boundaries) draw_plate_boundaries(*image, field.boundaries, warp);
    if (show_plate_vectors) draw_plate_vectors(*image, field.plate_vectors, field.plate_centroids);
    return image;
}

ImageResult enlarge_nearest(const RgbaImage& source, std::uint32_t target_width, std::uint32_t target_height,
                            RgbaImage recycled) {
    // The size test keeps the copies below inside the source buffer, which needs four bytes for
    // each pixel.
    if (source.width == 0 || source.height == 0 || source.pixels.size() < source.pixel_count() * 4) {
        return platform::fail("cannot enlarge an image without pixels");
    }
    auto image = detail::acquire_rgba_image(target_width, target_height, std::move(recycled), false);
    if (!image) return image;
    RgbaImage& out = *image;
    std::vector<std::uint32_t> columns(target_width);
    for (std::uint32_t x = 0; x < target_width; ++x) {
        // Rounds down, so the index stays below source.width. Enlarging 3 columns to 8 gives 0, 0,
        // 0, 1, 1, 1, 2, 2. The product is formed in 64 bits because two 32-bit sizes can overflow
        // 32. The table is built once and only read by the rows.
        columns[x] = static_cast<std::uint32_t>(std::uint64_t{x} * source.width / target_width);
    }
    const std::uint8_t* src = source.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    detail::for_each_row(target_height, [&](std::uint32_t y) {
        const std::uint64_t sy = std::uint64_t{y} * source.height / target_height;
        const std::uint8_t* src_row = src + sy * source.width * 4;
        std::uint8_t* dst_row = dst + std::size_t{y} * target_width * 4;
        for (std::uint32_t x = 0; x < target_width; ++x) {
            std::memcpy(dst_row + std::size_t{x} * 4, src_row + std::size_t{columns[x]} * 4, 4);
        }
    });
    return image;
}

}  // namespace corvale::viewer
