/*
 * Rebuilds the world at full size from the generation rasters and paints it as relief, as shaded
 * hydrology or as relief with region lines. Each render function gets an image, runs rebuild and
 * then one colouring pass. To save a second full-size buffer, rebuild keeps each elevation in the
 * four bytes of its own pixel, with land and lake flags in bit sets beside it. The colouring
 * passes replace those bytes in place, so an elevation has to be read before its pixel is stored.
 */
#include "corvale/src/viewer/render/world_relief.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "corvale/src/reconstruction/upscale.hpp"
#include "corvale/src/viewer/render/land_base.hpp"
#include "corvale/src/viewer/render/render_support.hpp"
#include "corvale/src/viewer/render/total_order_select.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"
#include "corvale/src/world/materialize.hpp"
#include "corvale/src/world/materialize_lattice.hpp"

namespace corvale::viewer {

namespace {

// Rows per task while rebuilding: neighbouring rows share source rows.
constexpr std::size_t kRowGrain = 16;
// Rows per task while colouring with hill shading; each task keeps a copy of
// the row above its first.
constexpr std::size_t kShadeGrain = 32;

// One bit per world cell, rows padded to whole words so that row tasks
// never share a word.
struct CellBits {
    std::vector<std::uint64_t> words;
    std::size_t stride = 0;

    // A width of 100 takes (100 + 63) / 64 = 2 words per row, leaving 28 bits unused.
    CellBits(std::uint32_t width, std::uint32_t height)
        : words(((std::size_t{width} + 63) / 64) * height, 0), stride((std::size_t{width} + 63) / 64) {}
    // This is a plain read-modify-write on a shared word, so one row must not be set from two
    // tasks at once.
    void set(std::uint32_t y, std::uint32_t x) { words[y * stride + x / 64] |= std::uint64_t{1} << (x % 64); }
    bool get(std::uint32_t y, std::uint32_t x) const {
        return (words[y * stride + x / 64] >> (x % 64)) & 1u;
    }
};

// The world elevation of a pixel while it waits in the image buffer.
float stored_elevation(const std::uint8_t* pixels, std::size_t i) {
    // The buffer is made of bytes, so the float is copied out and not read through a cast pointer,
    // which would break aliasing rules.
    float e;
    std::memcpy(&e, pixels + 4 * i, 4);
    return e;
}
void store_elevation(std::uint8_t* pixels, std::size_t i, float e) { std::memcpy(pixels + 4 * i, &e, 4); }

// A source list that covers the whole generation grid, padded with zeros
// when it is shorter (every reader of it treats missing cells as 0).
std::span<const float> covering(std::span<const float> list, std::size_t cells, std::vector<float>& padding) {
    // An empty list stays empty, which lets callers test for a missing source. When padding is
    // used, the returned span points into it, so the vector must live as long as the span and stay
    // unchanged.
    if (list.empty() || list.size() >= cells) return list;
    padding.assign(cells, 0.0f);
    std::copy(list.begin(), list.end(), padding.begin());
    return padding;
}

// What the row tasks share. rebuild fills it before the parallel pass, and the row functions take
// it as const. The spans point into the source or into padding owned by rebuild, so it must not
// outlive that call.
struct Rebuild {
    const WorldReliefSource& source;
    std::uint32_t gw;
    std::uint32_t gh;
    std::uint32_t W;
    std::uint32_t H;
    bool same_size = false;
    std::span<const float> land{};
    std::span<const float> elevation{};
    std::span<const float> lakes{};  // empty: no lake above 0
    ResampleAxis columns{};
    ResampleAxis rows{};
    std::vector<DetailOctave> octaves{};
    std::vector<LatticeColumns> land_lattices{};
    bool detailed = false;
    float strength = 0.0f;
    LatticeColumns grain_coarse{}, grain_fine{}, relief_coarse{}, relief_fine{};
};

// Working buffers of one task. They are overwritten on every row, so tasks cannot share them.
// land_row is also an input: elevation_row reads what the land_row function left there for the
// same y.
struct RowScratch {
    RowCache land_cache, elevation_cache, lake_cache;
    std::vector<float> land_row, elevation_row, lake_row, fade;
    std::vector<LatticeRow> land_lattice_rows;
    LatticeRow grain_coarse, grain_fine, relief_coarse, relief_fine;
};

// Land values of row y with coastal detail: reconstruct_cell_faded, a row
// at a time with the generator's resampling and lattice tables.
void land_row(const Rebuild& r, RowScratch& s, std::uint32_t y) {
    std::vector<float>& out = s.land_row;
    // At equal sizes the cells are copied without detail, and the lattice tables are not built.
    if (r.same_size) {
        for (std::uint32_t x = 0; x < r.W; ++x) out[x] = detail::at_or(r.land, std::size_t{y} * r.gw + x);
        return;
    }
    resample_row(r.land, r.gw, r.columns, r.rows, s.land_cache, y, out);
    if (!r.detailed) return;
    const float threshold = r.source.params.water_level_threshold;
    std::uint32_t lo = r.W;
    std::uint32_t hi = 0;
    for (std::uint32_t x = 0; x < r.W; ++x) {
        // Most cells lie far from the water level, where the fade is 0; the
        // test is the fade's own first step.
        if (!(std::fabs(out[x] - threshold) / -0.3f + 1.0f > 0.0f)) {
            // With a threshold of 0.5, 0.85 gives 1 - 0.35 / 0.3 = -0.17 and ends here, while 0.52
            // gives 0.93 and goes on. A NaN land value fails the comparison as well and gets no
            // detail.
            s.fade[x] = 0.0f;
            continue;
        }
        const float f = detail_fade(out[x], threshold);
        s.fade[x] = f;
        if (f > 0.0f) {
            lo = std::min(lo, x);
            hi = x;
        }
    }
    // lo still has its starting value W, so no cell in this row lies near the water level and the
    // lattice work can be skipped.
    if (lo > hi) return;
    for (std::size_t o = 0; o < r.land_lattices.size(); ++o) {
        // Rows are prepared just for columns lo to hi, so the loop below must not look up a column
        // outside them.
        prepare_lattice_row(r.land_lattices[o], y, lo, hi, s.land_lattice_rows[o]);
    }
    for (std::uint32_t x = lo; x <= hi; ++x) {
        const float f = s.fade[x];
        // The range runs from the first to the last faded cell, so cells in between can still have
        // a fade of 0.
        if (!(f > 0.0f)) continue;
        // Negative zero is the exact neutral start of a float sum: -0.0 + -0.0 stays -0.0, while
        // starting from 0.0 would lose the sign.
        float n = -0.0f;
        for (std::size_t o = 0; o < r.land_lattices.size(); ++o) {
            n += r.octaves[o].amplitude * lattice_value(r.land_lattices[o], s.land_lattice_rows[o], x);
        }
        // The grouping decides the rounding. Regrouping the products can change the last bits and
        // tip a cell that sits right at the water level.
        out[x] = out[x] + f * (n * r.strength);
    }
}

// Elevations of row y with relief grain on land: reconstruct_cell_detail.
void elevation_row(const Rebuild& r, RowScratch& s, std::uint32_t y) {
    std::vector<float>& out = s.elevation_row;
    if (r.same_size) {
        for (std::uint32_t x = 0; x < r.W; ++x) out[x] = detail::at_or(r.elevation, std::size_t{y} * r.gw + x);
        return;
    }
    // Every cell gets its blended elevation first, and water cells keep it unchanged.
    resample_row(r.elevation, r.gw, r.columns, r.rows, s.elevation_cache, y, out);
    const float water_level = r.source.params.water_level_threshold;
    std::uint32_t lo = r.W;
    std::uint32_t hi = 0;
    for (std::uint32_t x = 0; x < r.W; ++x) {
        // land_row already holds the coastal detail, so grain follows the final coastline. The
        // land_row function must therefore have run for this y.
        if (s.land_row[x] >= water_level) {
            lo = std::min(lo, x);
            hi = x;
        }
    }
    if (lo > hi) return;
    prepare_lattice_row(r.grain_coarse, y, lo, hi, s.grain_coarse);
    prepare_lattice_row(r.grain_fine, y, lo, hi, s.grain_fine);
    prepare_lattice_row(r.relief_coarse, y, lo, hi, s.relief_coarse);
    prepare_lattice_row(r.relief_fine, y, lo, hi, s.relief_fine);
    for (std::uint32_t x = lo; x <= hi; ++x) {
        if (!(s.land_row[x] >= water_level)) continue;
        float e = out[x];
        // 0 up to elevation 0.32 and 1 from 1.82. At 0.62, m is 0.2, so the grain weight is 0.65 *
        // 0.2 + 0.35 = 0.48 and the relief term counts for a fifth.
        const float m = std::clamp((e - 0.32f) / 1.5f, 0.0f, 1.0f);
        // A fused multiply-add rounds once. Writing it as a separate product and sum could change
        // the last bit of the elevation.
        const float a = std::fma(0.025f, lattice_value(r.grain_coarse, s.grain_coarse, x),
                                 0.012f * lattice_value(r.grain_fine, s.grain_fine, x));
        float b = 0.0f;
        // Low land has a relief weight of 0, so both lattice lookups are saved there.
        if (m > 0.0f) {
            b = std::fma(0.04f, lattice_value(r.relief_coarse, s.relief_coarse, x),
                         0.016f * lattice_value(r.relief_fine, s.relief_fine, x));
        }
        e = (e + a * (0.65f * m + 0.35f)) + m * b;
        out[x] = e;
    }
}

// The rebuilt world in the image: elevations in the pixel bytes, land and
// lake flags beside them; then the land base.
struct RebuiltWorld {
    CellBits land;
    CellBits lake;
    // Comes from the land elevation about 2 % up from the lowest: with 1000 land cells, ranks 20
    // and 979 are compared and the lower value is taken if they differ. If they do not, the
    // smallest number is used, and 0 when there is no land.
    float base = 0.0f;
};

RebuiltWorld rebuild(const WorldReliefSource& source, bool with_lakes, RgbaImage& image) {
    const std::uint32_t gw = source.generation_width;
    const std::uint32_t gh = source.generation_height;
    const std::uint32_t W = source.world_width;
    const std::uint32_t H = source.world_height;
    const std::size_t generation_cells = std::size_t{gw} * gh;
    // Declared before r and kept until the function returns, because r's spans may point into
    // them.
    std::vector<float> land_padding, elevation_padding, lake_padding;

    Rebuild r{source, gw, gh, W, H};
    r.same_size = gw == W && gh == H;
    r.land = covering(source.land_values, generation_cells, land_padding);
    r.elevation = covering(source.elevation, generation_cells, elevation_padding);
    r.columns = build_resample_axis(gw, W);
    r.rows = build_resample_axis(gh, H);
    // When lakes are not wanted or no depth is above 0, r.lakes stays empty. The row tasks then
    // skip the lake resampling and leave every lake flag clear.
    if (with_lakes && any_positive_parallel(source.lake_depth)) {
        r.lakes = covering(source.lake_depth, generation_cells, lake_padding);
    }
    const ReconstructionParams& p = source.params;
    r.octaves = detail_octaves(gw, gh, W, H, p);
    r.detailed = p.noise_strength != 0.0 && !r.octaves.empty();
    r.strength = static_cast<float>(p.noise_strength);
    // At equal sizes the row functions return before they touch a lattice, so neither these tables
    // nor the four below are needed.
    if (r.detailed && !r.same_size) {
        for (const DetailOctave& o : r.octaves) r.land_lattices.push_back(lattice_columns(o.seed, o.period, W));
    }
    if (!r.same_size) {
        // The keys and periods match those in upscale_pixel. Changing one here without the other
        // would give this picture and the tile view different grain for the same seed.
        r.grain_coarse = lattice_columns(p.seed ^ std::uint64_t{0xa17e4b3du}, 42, W);
        r.grain_fine = lattice_columns(p.seed ^ std::uint64_t{0x91c2705fu}, 16, W);
        r.relief_coarse = lattice_columns(p.seed ^ std::uint64_t{0x5f3dc11au}, 21, W);
        r.relief_fine = lattice_columns(p.seed ^ std::uint64_t{0x88e247b9u}, 7, W);
    }

    RebuiltWorld world{CellBits(W, H), CellBits(W, H), 0.0f};
    std::uint8_t* pixels = image.pixels.data();
    const float water_level = p.water_level_threshold;
    // A task writes only the pixels and flag words of its own rows, so no locking is needed.
    platform::parallel_chunks(0, H, kRowGrain, [&](std::size_t lo, std::size_t hi) {
        RowScratch s;
        s.land_cache = new_row_cache(W);
        s.elevation_cache = new_row_cache(W);
        s.lake_cache = new_row_cache(W);
        s.land_row.resize(W);
        s.elevation_row.resize(W);
        s.lake_row.resize(W);
        s.fade.resize(W);
        s.land_lattice_rows.resize(r.land_lattices.size());
        for (std::size_t yy = lo; yy < hi; ++yy) {
            const auto y = static_cast<std::uint32_t>(yy);
            // The order is fixed: elevation_row decides where to add grain from the land values
            // this call leaves in s.
            land_row(r, s, y);
            elevation_row(r, s, y);
            if (!r.lakes.empty()) resample_row(r.lakes, gw, r.columns, r.rows, s.lake_cache, y, s.lake_row);
            const std::size_t row = std::size_t{y} * W;
            for (std::uint32_t x = 0; x < W; ++x) {
                store_elevation(pixels, row + x, s.elevation_row[x]);
                // The same comparison as in elevation_row, so the flagged cells are the ones that
                // received grain.
                if (s.land_row[x] >= water_level) world.land.set(y, x);
                if (!r.lakes.empty() && s.lake_row[x] > 0.0f) world.lake.set(y, x);
            }
        }
    });

    // The selector may walk the stored elevations up to three times: to count, to pick the two
    // ranks and to find the smallest number. All rows must be stored before this starts, and no
    // pixel may be coloured until it returns. Its items are rows, not cells.
    world.base = detail::land_base_of(H, kRowGrain, [&](std::size_t lo, std::size_t hi, auto&& f) {
        for (std::size_t yy = lo; yy < hi; ++yy) {
            const auto y = static_cast<std::uint32_t>(yy);
            const std::size_t row = std::size_t{y} * W;
            for (std::uint32_t x = 0; x < W; ++x) {
                if (world.land.get(y, x)) f(stored_elevation(pixels, row + x));
            }
        }
    });
    return world;
}

// The elevation layer's colours in place, lakes recoloured when asked.
void colour_relief(RgbaImage& image, const RebuiltWorld& world, bool lakes) {
    std::uint8_t* pixels = image.pixels.data();
    const std::uint32_t W = image.width;
    detail::for_each_row(image.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * W;
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::size_t i = row + x;
            Rgba c = kWaterColor;
            // Reads only this pixel's own elevation, so rows can be coloured in place in any
            // order. Water cells skip the read.
            if (world.land.get(y, x)) c = detail::grey(detail::elevation_grey(stored_elevation(pixels, i), world.base));
            // Takes the lake's colour but keeps the alpha chosen above. The lake flag wins over
            // both land and water.
            if (lakes && world.lake.get(y, x)) c = Rgba{kLakeColor.r, kLakeColor.g, kLakeColor.b, c.a};
            store_pixel(image, i, c);
        }
    });
}

// The hydrology layer's colours in place: hill shading reads the left and
// upper neighbours' elevations, so each task first keeps the row above it.
void colour_shaded(RgbaImage& image, const RebuiltWorld& world) {
    std::uint8_t* pixels = image.pixels.data();
    const std::uint32_t W = image.width;
    const std::uint32_t H = image.height;
    // Rounds up, so a partial last chunk counts: 100 rows give (100 + 31) / 32 = 4 chunks.
    const std::size_t chunks = (H + kShadeGrain - 1) / kShadeGrain;
    std::vector<float> above(chunks * std::size_t{W});
    // This pass must finish before any colouring, since the neighbouring task will overwrite those
    // elevations. Chunk 0 has no row above it, so the loop starts at 1. Chunk 2 starts at row 64
    // and saves row 63.
    platform::parallel_for(1, chunks, [&](std::size_t c) {
        const std::size_t row = (c * kShadeGrain - 1) * W;
        for (std::uint32_t x = 0; x < W; ++x) above[c * W + x] = stored_elevation(pixels, row + x);
    });
    platform::parallel_chunks(0, H, kShadeGrain, [&](std::size_t lo, std::size_t hi) {
        std::vector<float> up(W);
        std::vector<float> current(W);
        // lo / kShadeGrain recovers the chunk index, which relies on chunks starting at multiples
        // of kShadeGrain. Both passes therefore have to use the same grain.
        if (lo > 0) std::copy_n(above.begin() + static_cast<std::ptrdiff_t>((lo / kShadeGrain) * W), W, up.begin());
        for (std::size_t yy = lo; yy < hi; ++yy) {
            const auto y = static_cast<std::uint32_t>(yy);
            const std::size_t row = std::size_t{y} * W;
            // The whole row is copied before the first store, because by the time x is shaded the
            // pixel at x - 1 already holds a colour.
            for (std::uint32_t x = 0; x < W; ++x) current[x] = stored_elevation(pixels, row + x);
            for (std::uint32_t x = 0; x < W; ++x) {
                const float e = current[x];
                Rgba c = kWaterColor;
                if (world.land.get(y, x)) {
                    // Cells on the left and top edges use their own elevation as the missing
                    // neighbour, so they show no slope in that direction.
                    const float e_left = x == 0 ? e : current[x - 1];
                    const float e_up = y == 0 ? e : up[x];
                    c = detail::grey(detail::shaded_grey(e, e_left, e_up, world.base));
                }
                if (world.lake.get(y, x)) c = kLakeColor;
                store_pixel(image, row + x, c);
            }
            // This row's elevations become the upper neighbours of the next row, whose pixels are
            // still uncoloured. The old upper row is reused as the next copy buffer.
            std::swap(up, current);
        }
    });
}

// Old contents of a recycled image do not matter, because rebuild stores an elevation in every
// pixel before one is read.
ImageResult world_image(const WorldReliefSource& source, RgbaImage recycled) {
    return detail::acquire_rgba_image(source.world_width, source.world_height, std::move(recycled), false);
}

}  // namespace

ImageResult render_world_elevation(const WorldReliefSource& source, RgbaImage recycled) {
    auto image = world_image(source, std::move(recycled));
    if (!image) return image;
    // Lakes are not requested, so the lake flags stay clear and colour_relief is told to ignore
    // them.
    const RebuiltWorld world = rebuild(source, false, *image);
    colour_relief(*image, world, false);
    return image;
}

ImageResult render_world_hydrology(const WorldReliefSource& source, RgbaImage recycled) {
    auto image = world_image(source, std::move(recycled));
    if (!image) return image;
    const RebuiltWorld world = rebuild(source, true, *image);
    colour_shaded(*image, world);
    return image;
}

ImageResult render_world_regions_relief(const WorldReliefSource& source, std::span<const DiagramEdge> edges,
                                        bool show_delaunay, bool show_voronoi, RgbaImage recycled) {
    auto image = world_image(source, std::move(recycled));
    if (!image) return image;
    const RebuiltWorld world = rebuild(source, true, *image);
    colour_relief(*image, world, true);
    // Lines go on last, because the colouring pass rewrites every pixel and would erase them.
    draw_overlay_lines(*image, edges, show_delaunay, show_voronoi, straight_boundary_warp(),
                       overlay_scale(source.world_width, source.world_height, source.generation_width,
                                     source.generation_height));
    return image;
}

}  // namespace corvale::viewer
