/*
 * Plans and paints an RGB image of the map tiles around the view, one texel for every `step`
 * tiles. plan_lattice turns the view into an origin, a step and a size, and lattice_reusable tells
 * whether an existing lattice still serves that plan. fill_lattice then colours the texels, either
 * by classifying single tiles or, once a texel spans a whole chunk, by averaging cell colours, and
 * draws the rivers on top. The tile path reads a DetailContext, which points into the world's
 * rasters, so the world must outlive it. Rows are filled in parallel, each writing only its own
 * texels.
 */
#include "halvane/src/bin/map/detail_lattice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "halvane/src/bin/map/map_view.hpp"
#include "platform/pool.hpp"

namespace halvane::viewer {
namespace {

// All three are odd, so multiplying by one modulo 2^64 maps distinct inputs to distinct outputs.
// Changing one changes the noise and jitter of every map.
constexpr std::uint64_t kK1 = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kK2 = 0xbf58476d1ce4e5b9ull;
constexpr std::uint64_t kK3 = 0x94d049bb133111ebull;

// Eases 0..1 onto 0..1 with zero slope at both ends, so blends show no crease where they start or
// stop; 0.25 gives about 0.156. It does not clamp, so callers keep t in range.
float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// An index past the end reads as 0, so an empty or short raster gives flat values instead of a
// read out of bounds.
float raster_value(const corvale::QuantizedRasterU16& r, std::size_t i) {
    const auto& codes = r.codes;
    return i < codes.size() ? corvale::dequantize(r, codes[i]) : 0.0f;
}

// Value noise on a period-P lattice of tiles, corners from the 64-bit mix.
float lattice_noise(std::uint64_t salt, std::uint32_t period, std::uint32_t column, std::uint32_t row) {
    // The quotient picks the lattice cell and the remainder the place within it: with period 42,
    // column 100 lies in cell 2 at 16/42, which smoothstep turns into about 0.325. The period must
    // not be zero.
    const std::uint64_t ix = column / period;
    const std::uint64_t iy = row / period;
    const float fx = smoothstep(static_cast<float>(column % period) / static_cast<float>(period));
    const float fy = smoothstep(static_cast<float>(row % period) / static_cast<float>(period));
    // Maps the low 32 bits of the hash linearly onto -1..1: 0 gives -1 and 2^31 gives 0.
    // Neighbouring cells hash the same corner coordinates, so the noise is continuous across their
    // border.
    auto corner = [&](std::uint64_t x, std::uint64_t y) {
        const auto h = static_cast<std::uint32_t>(corvale::mix64(salt ^ (x * kK1) ^ (y * kK2)));
        return static_cast<float>(2.0 * static_cast<double>(h) * (1.0 / 4294967296.0) - 1.0);
    };
    const float top = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * fx;
    const float bottom = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Finishes mixing a key and scales its low 32 bits to 0..1, both ends included. Callers fold the
// high bits down with `k >> 30` first.
double unit_from_hash(std::uint64_t k) {
    k *= kK2;
    k ^= k >> 27;
    k *= kK3;
    return static_cast<double>(static_cast<std::uint32_t>(k ^ (k >> 31))) / 4294967295.0;
}

// The chunk a jittered coordinate falls in, nudged across the edge with the
// tile's own chance.
std::int64_t jittered_chunk(double j, double p) {
    std::int64_t c = static_cast<std::int64_t>(std::round(j));  // halves away from zero
    const double f = j - static_cast<double>(c);
    // Only the outer part of a chunk, more than 0.3 from its centre, can change sides. For j = 3.4
    // the excess 0.1 becomes 0.25, so p below 0.25 moves the tile to chunk 4; j = 3.6 rounds to 4
    // and moves back to 3 with the same chance. At the edge itself the chance is one half from
    // either side, so the two chunks mix evenly there.
    double e = std::abs(f) - 0.3;
    if (e > 0.0) {
        e = std::min(e / 0.4, 0.5);
        if (e > p) c += f > 0.0 ? 1 : -1;
    }
    return c;
}

// i counts texels, not bytes, and is not checked; rgb must already hold three bytes for each
// texel.
void set_texel(Bytes& rgb, std::size_t i, const std::array<std::uint8_t, 3>& c) {
    rgb[i * 3] = c[0];
    rgb[i * 3 + 1] = c[1];
    rgb[i * 3 + 2] = c[2];
}

}  // namespace

// Gathers what the per-tile functions need to refine the world's rasters to tw by th. The rasters
// are held by pointer, not copied.
DetailContext detail_context(const corvale::GeneratedWorld& world, std::uint32_t tw, std::uint32_t th) {
    DetailContext c;
    c.land_value = &world.land_value;
    c.elevation = &world.elevation;
    c.source_width = world.width;
    c.source_height = world.height;
    c.target_width = tw;
    c.target_height = th;
    c.seed = world.reconstruction.seed;
    c.span = world.reconstruction.world_scale * std::max<std::uint32_t>(world.chunk_size, 1);
    c.strength = world.reconstruction.noise_strength;
    c.fade_threshold = world.reconstruction.water_level_threshold;
    // The octaves are worked out from a copy whose scale is the span, world scale times chunk
    // size, so the world's own parameters stay as they are.
    corvale::ReconstructionParams params = world.reconstruction;
    params.world_scale = c.span;
    c.octaves = corvale::detail_octaves(world.width, world.height, tw, th, params);
    return c;
}

float sample_raster_bilinear(const corvale::QuantizedRasterU16& raster, std::uint32_t sw, std::uint32_t sh,
                             std::uint32_t tw, std::uint32_t th, std::uint32_t column, std::uint32_t row) {
    // Must come first: with a zero size, the upper bounds of the clamps below would be -1 and `sw
    // - 1` would wrap.
    if (sw == 0 || sh == 0 || raster.codes.empty()) return 0.0f;
    // Lines up texel centres, not corners. With sw = 4 and tw = 8, column 3 maps to 3.5 * 4 / 8 -
    // 0.5 = 1.25, a quarter of the way from source column 1 to 2; column 0 maps to -0.25 and is
    // clamped to 0.
    const double x = std::clamp((column + 0.5) * sw / std::max<std::uint32_t>(tw, 1) - 0.5, 0.0, sw - 1.0);
    const double y = std::clamp((row + 0.5) * sh / std::max<std::uint32_t>(th, 1) - 0.5, 0.0, sh - 1.0);
    const auto x0 = static_cast<std::uint32_t>(std::floor(x));
    const auto y0 = static_cast<std::uint32_t>(std::floor(y));
    // At the last column or row both neighbours are the same sample, so the border value is
    // repeated.
    const std::uint32_t x1 = std::min(x0 + 1, sw - 1);
    const std::uint32_t y1 = std::min(y0 + 1, sh - 1);
    const auto fx = static_cast<float>(x - x0);
    const auto fy = static_cast<float>(y - y0);
    auto at = [&](std::uint32_t cx, std::uint32_t cy) { return raster_value(raster, std::size_t{cy} * sw + cx); };
    const float a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), e = at(x1, y1);
    const float top = a + (b - a) * fx;
    const float bottom = c + (e - c) * fx;
    return top + (bottom - top) * fy;
}

float detail_land_value(const DetailContext& ctx, std::uint32_t column, std::uint32_t row) {
    // At equal sizes the stored value is returned as it is, with neither interpolation nor added
    // noise.
    if (ctx.source_width == ctx.target_width && ctx.source_height == ctx.target_height) {
        return raster_value(*ctx.land_value, std::size_t{row} * ctx.target_width + column);
    }
    const float v = sample_raster_bilinear(*ctx.land_value, ctx.source_width, ctx.source_height, ctx.target_width,
                                           ctx.target_height, column, row);
    const float fade = corvale::detail_fade(v, ctx.fade_threshold);
    // Skips the octave loop where its sum would be multiplied by nothing.
    if (fade <= 0.0f || ctx.strength == 0.0) return v;
    float sum = 0.0f;
    for (const auto& o : ctx.octaves) sum += o.amplitude * corvale::detail_value_noise(o, column, row);
    return v + sum * static_cast<float>(ctx.strength) * fade;
}

namespace {

// The tile's biome with the cell samples from `sample` (cell x, cell y).
template <class Sampler>
std::uint16_t tile_biome(const corvale::GeneratedWorld& world, const DetailContext& ctx, std::uint64_t seed,
                         std::uint32_t column, std::uint32_t row, const Sampler& sample) {
    // Dereferenced without a check; fill_lattice returns before this point when the world has no
    // biome table.
    const auto& table = *world.biome_table;
    const float x = detail_land_value(ctx, column, row);
    const bool same = ctx.source_width == ctx.target_width && ctx.source_height == ctx.target_height;
    float d = same ? raster_value(*ctx.elevation, std::size_t{row} * ctx.target_width + column)
                   : sample_raster_bilinear(*ctx.elevation, ctx.source_width, ctx.source_height, ctx.target_width,
                                            ctx.target_height, column, row);
    // Adds fine relief to interpolated elevation, on land only. m rises from 0 at d = 0.32 to 1 at
    // d = 1.82, so low ground gets 0.35 of the base noise and no ridge, while high ground gets
    // both in full. Each layer has its own salt, so their patterns do not coincide.
    if (!same && x >= ctx.fade_threshold) {
        const std::uint64_t s = ctx.seed;
        const float base = 0.025f * lattice_noise(s ^ 0xa17e4b3dull, 42, column, row) +
                           0.012f * lattice_noise(s ^ 0x91c2705full, 16, column, row);
        const float m = std::clamp((d - 0.32f) / 1.5f, 0.0f, 1.0f);
        const float ridge = m > 0.0f ? 0.04f * lattice_noise(s ^ 0x5f3dc11aull, 21, column, row) +
                                           0.016f * lattice_noise(s ^ 0x88e247b9ull, 7, column, row)
                                     : 0.0f;
        d = d + (0.65f * m + 0.35f) * base + m * ridge;
    }

    // Signed from here on, since tile coordinates are taken relative to the world's middle cell
    // and go negative left of and above it.
    const std::int64_t g = std::max<std::uint32_t>(world.chunk_size, 1);
    const std::int64_t half_w = world.width / 2;
    const std::int64_t half_h = world.height / 2;
    const std::int64_t lx = static_cast<std::int64_t>(column) - g * half_w;
    const std::int64_t ly = static_cast<std::int64_t>(row) - g * half_h;
    // Converts to cell units with whole numbers at cell centres. With g = 16 and a world 100 cells
    // wide, columns 800 to 815 give qx from about -0.47 to 0.47, which all round to 0, that is
    // cell 50, before any warp.
    const double qx = (static_cast<double>(lx) + 0.5) / static_cast<double>(g) - 0.5;
    const double qy = (static_cast<double>(ly) + 0.5) / static_cast<double>(g) - 0.5;
    // Low-frequency noise shifts the lookup so that biome borders wander instead of following the
    // square cells; the hashes below then roughen them tile by tile.
    const double nx = corvale::value_noise_2d(seed ^ 0x51f09c3dull, qx / 3.5, qy / 3.5);
    const double ny = corvale::value_noise_2d(seed ^ 0xb27a46e1ull, qx / 3.5, qy / 3.5);
    // Hashes the tile's position and not its texel, so a tile keeps its jitter when the lattice is
    // moved or refilled with another step. hy differs from hx so that the two axes are nudged
    // independently.
    const std::uint64_t hx = seed ^ (static_cast<std::uint64_t>(lx) * kK1) ^ (static_cast<std::uint64_t>(ly) * kK2);
    const std::uint64_t hy = hx ^ 0x6d31e4a9ull;
    const std::int64_t cx = jittered_chunk(qx + 0.5 * nx, unit_from_hash(hx ^ (hx >> 30) ^ 0x2c9a77b5ull));
    const std::int64_t cy = jittered_chunk(qy + 0.5 * ny, unit_from_hash(hy ^ (hy >> 30)));
    const std::int64_t cell_x = cx + half_w;
    const std::int64_t cell_y = cy + half_h;
    // Tested while still signed: a negative cell would become a huge index in the casts below.
    if (cell_x < 0 || cell_y < 0 || cell_x >= world.width || cell_y >= world.height) return table.edge_biome;
    const corvale::CellSample& s = sample(static_cast<std::uint32_t>(cell_x), static_cast<std::uint32_t>(cell_y));
    corvale::BiomeCellValues v;
    // Land and elevation come from the tile's own refined values, while lake, river and climate
    // come from the jittered cell. Coastlines therefore keep tile detail and are not moved by the
    // jitter.
    v.land = x >= world.water_level_threshold;
    v.lake = s.lake_depth > 0.0f;
    v.river = s.river;
    v.elevation = d;
    v.temperature = s.temperature;
    v.humidity = s.humidity;
    v.coast_distance = s.coast_distance;
    return corvale::classify_biome(table, v);
}

}  // namespace

std::uint16_t detail_tile_biome(const corvale::GeneratedWorld& world, const DetailContext& ctx, std::uint64_t seed,
                                std::uint32_t column, std::uint32_t row) {
    // Lives outside the lambda because the sampler returns a reference that tile_biome goes on
    // reading after the call.
    corvale::CellSample s;
    return tile_biome(world, ctx, seed, column, row, [&](std::uint32_t x, std::uint32_t y) -> const corvale::CellSample& {
        s = corvale::sample_world_cell(world, x, y);
        return s;
    });
}

std::uint32_t lattice_step(float zoom) {
    // Takes the tiles one screen pixel covers, rounded up, and then the next power of two: zoom
    // 0.3 gives 4 and stays 4, zoom 0.2 gives 5 and becomes 8, and zoom 1 or more gives 1.
    const double s = std::max(std::ceil(1.0 / std::max(zoom, std::numeric_limits<float>::min())), 1.0);
    if (s >= 4294967296.0) return 1u << 31;
    std::uint32_t step = 1;
    while (step < s) step <<= 1;
    return step;
}

LatticePlan plan_lattice(const ViewSnapshot& snap, const ScreenRect& region, Vec2 pan, float zoom) {
    LatticePlan plan;
    const WorldBounds b = map_world_bounds(snap);
    const std::uint32_t tw = std::max<std::uint32_t>(snap.world_tiles.width, 1);
    const std::uint32_t th = std::max<std::uint32_t>(snap.world_tiles.height, 1);
    const double half_x = -b.min_x;
    const double half_y = -b.min_y;
    const Vec2 size = region.size();
    // A tenth of the region is added on each side, so a small pan can stay inside a lattice that
    // is already filled. plan.visible below leaves the margin out, as it is what reuse is tested
    // against.
    const ScreenRect margin{{region.min[0] - 0.1f * size[0], region.min[1] - 0.1f * size[1]},
                            {region.max[0] + 0.1f * size[0], region.max[1] + 0.1f * size[1]}};
    const TileRange m = visible_tile_rect(margin, tw, th, half_x, half_y, pan, zoom);
    plan.visible = visible_tile_rect(region, tw, th, half_x, half_y, pan, zoom);
    std::uint32_t step = lattice_step(zoom);
    const std::uint32_t cs = std::max<std::uint32_t>(snap.chunk_size, 1);
    for (;;) {
        // Snapping the origin down to a multiple of the step keeps texels on the same tiles while
        // the view pans. For x0 = 1003, x1 = 1400 and step 4, the origin is 1000 and the width 400
        // / 4 + 1 = 101; x1 is inclusive, hence the 1.
        plan.origin_x = m.x0 - m.x0 % step;
        plan.origin_y = m.y0 - m.y0 % step;
        plan.width = (m.x1 - plan.origin_x) / step + 1;
        plan.height = (m.y1 - plan.origin_y) / step + 1;
        // Chosen anew on each pass, because doubling can take the step past the chunk size and so
        // from the fine limit to the coarse one. The test on 1u << 31 stops the shift before the
        // step would become 0.
        const std::uint32_t limit = step >= cs ? kCoarseLatticeMax : kFineLatticeMax;
        if ((plan.width <= limit && plan.height <= limit) || step >= (1u << 31)) break;
        step <<= 1;
    }
    plan.step = step;
    // Float tiles per overview texel: a fractional ratio still counts.
    const double o = static_cast<double>(snap.world_tiles.width) / std::max<std::uint32_t>(snap.overview_size.width, 1);
    // The overview is already at least as fine as this lattice, so blend and show keep their
    // default values.
    if (step >= o) return plan;
    if (step == 1) {
        plan.blend = 1.0f;
    } else {
        // Fades the lattice in as it gains on the overview, in full from 1.6 times finer. With o =
        // 10 and step 8 the ratio 1.25 gives t of about 0.42 and a blend of about 0.38.
        const float t = std::clamp(static_cast<float>((o / step - 1.0) / 0.6), 0.0f, 1.0f);
        plan.blend = smoothstep(t);
    }
    plan.show = plan.blend > 0.0f;
    return plan;
}

bool lattice_reusable(const DetailLattice& l, std::uint64_t world_id, const LatticePlan& p) {
    const auto& v = p.visible;
    // The lattice must cover the visible tiles, both ends included, and be no coarser than
    // planned; a finer one also passes. The sums are 64-bit because origin plus extent may exceed
    // 32 bits.
    return l.world_id == world_id && l.origin_x <= v.x0 && v.x1 < std::uint64_t{l.origin_x} + std::uint64_t{l.width} * l.step &&
           l.origin_y <= v.y0 && v.y1 < std::uint64_t{l.origin_y} + std::uint64_t{l.height} * l.step && l.step <= p.step;
}

void fill_detail_rows_fine(const corvale::GeneratedWorld& world, std::uint64_t seed, const LatticePlan& p, Bytes& rgb) {
    const std::uint32_t cs = std::max<std::uint32_t>(world.chunk_size, 1);
    const DetailContext ctx = detail_context(world, world.width * cs, world.height * cs);
    const auto& defs = world.biome_table->defs;
    // The lattice spans few cells: each is sampled once, up front (a jittered
    // tile reaches at most one cell beyond its own).
    const std::uint32_t cx0 = p.origin_x / cs > 0 ? p.origin_x / cs - 1 : 0;
    const std::uint32_t cy0 = p.origin_y / cs > 0 ? p.origin_y / cs - 1 : 0;
    const std::uint32_t cx1 = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((std::uint64_t{p.origin_x} + std::uint64_t{p.width} * p.step) / cs + 2, world.width));
    const std::uint32_t cy1 = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((std::uint64_t{p.origin_y} + std::uint64_t{p.height} * p.step) / cs + 2, world.height));
    const std::uint32_t cw = cx1 > cx0 ? cx1 - cx0 : 0;
    const std::uint32_t ch = cy1 > cy0 ? cy1 - cy0 : 0;
    std::vector<corvale::CellSample> cells(std::size_t{cw} * ch);
    platform::parallel_for(0, ch, [&](std::size_t y) {
        for (std::uint32_t x = 0; x < cw; ++x) {
            cells[y * cw + x] = corvale::sample_world_cell(world, cx0 + x, cy0 + static_cast<std::uint32_t>(y));
        }
    });
    platform::parallel_for(0, p.height, [&](std::size_t r) {
        // Declared per row, so that parallel rows do not share it; the reference to it holds until
        // the next lookup outside the cached block.
        corvale::CellSample outside;
        auto sample = [&](std::uint32_t x, std::uint32_t y) -> const corvale::CellSample& {
            if (x >= cx0 && x < cx1 && y >= cy0 && y < cy1) return cells[std::size_t{y - cy0} * cw + (x - cx0)];
            outside = corvale::sample_world_cell(world, x, y);
            return outside;
        };
        for (std::uint32_t u = 0; u < p.width; ++u) {
            const std::uint16_t b = tile_biome(world, ctx, seed, p.origin_x + u * p.step,
                                               p.origin_y + static_cast<std::uint32_t>(r) * p.step, sample);
            // A biome index outside the table leaves the texel as it was, which is black when
            // called from fill_lattice.
            if (b < defs.size()) set_texel(rgb, r * p.width + u, defs[b].color);
        }
    });
}

void fill_detail_rows_coarse(const corvale::GeneratedWorld& world, const LatticePlan& p, Bytes& rgb) {
    const std::uint64_t cs = std::max<std::uint32_t>(world.chunk_size, 1);
    const auto& defs = world.biome_table->defs;
    // Gives the first cell, the end cell (exclusive) and a stride that takes at most two samples
    // per axis, so four per texel however large the step. With cs = 16, step 64 and start 128 the
    // cells are 8 to 11 and the stride is 2, so 8 and 10 are read.
    auto span = [&](std::uint64_t start) {
        const std::uint64_t d = start / cs;
        const std::uint64_t e = std::max((start + p.step + cs - 1) / cs, d + 1);
        return std::array<std::uint64_t, 3>{d, e, std::max<std::uint64_t>((e - d + 1) / 2, 1)};
    };
    platform::parallel_for(0, p.height, [&](std::size_t r) {
        const auto ys = span(p.origin_y + std::uint64_t{r} * p.step);
        for (std::uint32_t u = 0; u < p.width; ++u) {
            const auto xs = span(p.origin_x + std::uint64_t{u} * p.step);
            std::array<std::uint64_t, 3> sum{};
            std::uint64_t n = 0;
            for (std::uint64_t y = ys[0]; y < ys[1]; y += ys[2]) {
                for (std::uint64_t x = xs[0]; x < xs[1]; x += xs[2]) {
                    const auto s = corvale::sample_world_cell(world, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                    if (s.biome < defs.size()) {
                        for (int k = 0; k < 3; ++k) sum[k] += defs[s.biome].color[k];
                    }
                    // Samples with a biome outside the table count too, and so darken the average.
                    ++n;
                }
            }
            if (n == 0) continue;
            set_texel(rgb, r * p.width + u,
                      {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                       static_cast<std::uint8_t>(sum[2] / n)});
        }
    });
}

void paint_lattice_rivers(const corvale::GeneratedWorld& world, const LatticePlan& p, Bytes& rgb) {
    const auto& table = *world.biome_table;
    std::optional<std::array<std::uint8_t, 3>> colour;
    // Rivers take the colour of the biome keyed "lake", or else of the first water biome in the
    // table; with neither, nothing is drawn.
    if (const auto it = table.biome_index.find("lake"); it != table.biome_index.end() && it->second < table.defs.size()) {
        colour = table.defs[it->second].color;
    } else {
        for (const auto& d : table.defs) {
            if (d.water) {
                colour = d.color;
                break;
            }
        }
    }
    if (!colour || world.river_cells.empty()) return;
    const std::int64_t cs = std::max<std::uint32_t>(world.chunk_size, 1);
    const double step = p.step;
    // Three tiles in texel units, but at least half a texel: 3 at step 1, 0.5 at step 16.
    const double r = std::max(3.0 / step, 0.5);
    const std::int64_t W = world.width;
    const std::int64_t H = world.height;
    auto paint = [&](double px, double py) {
        auto put = [&](std::int64_t col, std::int64_t row) {
            if (col < 0 || row < 0 || col >= p.width || row >= p.height) return;
            set_texel(rgb, static_cast<std::size_t>(row) * p.width + static_cast<std::size_t>(col), *colour);
        };
        // Painted whatever the radius, since a small disc can miss every texel centre: at (5.0,
        // 5.0) with r = 0.5 the nearest centre is about 0.71 away.
        put(static_cast<std::int64_t>(std::floor(px)), static_cast<std::int64_t>(std::floor(py)));
        for (auto row = static_cast<std::int64_t>(std::floor(py - r)); row <= static_cast<std::int64_t>(std::ceil(py + r)); ++row) {
            for (auto col = static_cast<std::int64_t>(std::floor(px - r)); col <= static_cast<std::int64_t>(std::ceil(px + r)); ++col) {
                const double dx = col + 0.5 - px;
                const double dy = row + 0.5 - py;
                if (dx * dx + dy * dy <= r * r) put(col, row);
            }
        }
    };
    auto is_river = [&](std::int64_t x, std::int64_t y) {
        // The bounds come first because x = W would otherwise give the index of the first cell in
        // the next row.
        return x >= 0 && y >= 0 && x < W && y < H && world.river_cells.contains(static_cast<std::uint32_t>(x + y * W));
    };
    // The cell's middle tile in texel units relative to the lattice; it may be fractional or lie
    // outside the image, where put clips it.
    auto centre = [&](std::int64_t cx, std::int64_t cy) {
        return std::array<double, 2>{static_cast<double>(cs * cx + cs / 2 - static_cast<std::int64_t>(p.origin_x)) / step,
                                     static_cast<double>(cs * cy + cs / 2 - static_cast<std::int64_t>(p.origin_y)) / step};
    };
    // One cell more on each side, so that strokes from river cells just outside still reach into
    // the image.
    const std::int64_t x_begin = std::max<std::int64_t>(p.origin_x / cs - 1, 0);
    const std::int64_t x_end = std::min<std::int64_t>((p.origin_x + std::int64_t{p.width} * p.step + cs - 1) / cs + 1, W);
    const std::int64_t y_begin = std::max<std::int64_t>(p.origin_y / cs - 1, 0);
    const std::int64_t y_end = std::min<std::int64_t>((p.origin_y + std::int64_t{p.height} * p.step + cs - 1) / cs + 1, H);
    // Half of the eight neighbours: the opposite directions are drawn from the other cell, so each
    // link is painted once.
    constexpr std::array<std::array<int, 2>, 4> kNeighbours{{{1, 0}, {0, 1}, {1, 1}, {1, -1}}};
    auto paint_cell = [&](std::int64_t cx, std::int64_t cy) {
        const auto c = centre(cx, cy);
        paint(c[0], c[1]);
        for (const auto& o : kNeighbours) {
            if (!is_river(cx + o[0], cy + o[1])) continue;
            const auto e = centre(cx + o[0], cy + o[1]);
            const double dx = e[0] - c[0];
            const double dy = e[1] - c[1];
            // Twice the longer axis keeps the discs at most half a texel apart: 8 texels give 16
            // steps, so the stroke has no gaps.
            const int n = std::max(static_cast<int>(std::ceil(2.0 * std::max(std::abs(dx), std::abs(dy)))), 1);
            for (int i = 1; i <= n; ++i) paint(c[0] + dx * i / n, c[1] + dy * i / n);
        }
    };
    const auto range_cells = static_cast<std::uint64_t>(std::max<std::int64_t>(x_end - x_begin, 0)) *
                             static_cast<std::uint64_t>(std::max<std::int64_t>(y_end - y_begin, 0));
    // Walks whichever is smaller, the cells in range or the set of river cells, so the cost is
    // bounded by the lesser of the two.
    if (range_cells <= world.river_cells.size()) {
        for (std::int64_t cy = y_begin; cy < y_end; ++cy) {
            for (std::int64_t cx = x_begin; cx < x_end; ++cx) {
                if (is_river(cx, cy)) paint_cell(cx, cy);
            }
        }
        return;
    }
    // Fewer river cells than cells in view: take those in range from the
    // set, sorted so that the walk is row by row as above (every disc has
    // the same colour, so the order never shows anyway).
    std::vector<std::uint32_t> in_range;
    for (const std::uint32_t i : world.river_cells) {
        const std::int64_t cx = i % W;
        const std::int64_t cy = i / W;
        if (cx >= x_begin && cx < x_end && cy >= y_begin && cy < y_end) in_range.push_back(i);
    }
    std::ranges::sort(in_range);
    for (const std::uint32_t i : in_range) paint_cell(i % W, i / W);
}

Bytes fill_lattice(const corvale::GeneratedWorld& world, std::uint64_t seed, const LatticePlan& plan) {
    // Row by row, three bytes per texel, starting black; without a biome table it is returned that
    // way.
    Bytes rgb(std::size_t{plan.width} * plan.height * 3, 0);
    if (!world.biome_table) return rgb;
    if (plan.step < std::max<std::uint32_t>(world.chunk_size, 1)) fill_detail_rows_fine(world, seed, plan, rgb);
    else fill_detail_rows_coarse(world, plan, rgb);
    // Has to follow the fill, which would otherwise paint over the rivers.
    paint_lattice_rivers(world, plan, rgb);
    return rgb;
}

}  // namespace halvane::viewer
