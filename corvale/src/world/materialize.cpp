/*
 * Builds a finished world by resampling generation-grid fields to the requested size, adding fine
 * detail and storing the rasters as small integer codes. The column and row axes are worked out
 * once and shared by the interpolating passes, which run one after another and split their rows
 * among parallel tasks. Land values come first, because the coast distance and the land test of
 * the elevation pass read their codes and so follow one coastline. Lakes and rivers become sparse
 * collections and mark one shared set of water blocks. Regions and river cells are mapped by
 * whole-number arithmetic instead of interpolation.
 */
#include "corvale/src/world/materialize.hpp"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "corvale/src/raster/near_distance.hpp"
#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/world/materialize_lattice.hpp"
#include "platform/huge_alloc.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

using Clock = std::chrono::steady_clock;

// Target rows per task: consecutive rows share source rows, so a task of
// several rows reuses its row cache.
constexpr std::size_t kRowGrain = 16;
// Cells per task of the per-cell kernels.
constexpr std::size_t kCellGrain = std::size_t{1} << 16;
// The largest change elevation_detail can make.
constexpr float kElevationDetailMax = 0.093f;

// Whole seconds are split off first, so the nanosecond part stays below one second and converts to
// double exactly. 1,500,000,000 ns becomes 1 s and 0.5 s, giving 1500 ms.
double milliseconds(Clock::duration d) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
    return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

// Resamples every target row of `src`, chunks of rows in parallel, each chunk
// with its own row cache, output row and scratch; body(y, row, scratch).
template <class Scratch, class Body>
void for_resampled_rows(std::span<const float> src, std::uint32_t src_width, const ResampleAxis& columns,
                        const ResampleAxis& rows, std::uint32_t W, std::uint32_t H, Body&& body) {
    // Rows rise within a chunk, so a source row loaded for one target row is often still cached
    // for the next. Bodies of different chunks run at the same time and must write shared output
    // only within their own row.
    platform::parallel_chunks(0, H, kRowGrain, [&](std::size_t lo, std::size_t hi) {
        RowCache cache = new_row_cache(W);
        std::vector<float> out(W);
        Scratch scratch{};
        for (std::size_t y = lo; y < hi; ++y) {
            const auto row = static_cast<std::uint32_t>(y);
            resample_row(src, src_width, columns, rows, cache, row, out);
            body(row, std::span<const float>(out), scratch);
        }
    });
}

// Fills the Scratch parameter for a pass that keeps nothing between rows.
struct NoScratch {};

// Row-major cell index of (x, y) in a grid of width W.
std::size_t cell_index(std::uint32_t x, std::uint32_t y, std::uint32_t W) {
    // The cast comes before the multiplication, since a 32-bit product would wrap for a grid such
    // as 70000 x 70000.
    return static_cast<std::size_t>(y) * W + x;
}

// q rounded half away from zero and clamped to 0..levels, NaN giving 0:
// the same as clamping round_to<int64>(q), without the library call.
// Below 2^23 truncation and the fraction q - trunc(q) are exact.
// Written without early returns so that the row loops vectorise: NaN and
// values at or below 0 clamp to 0, values at or above `levels` to levels.
inline std::uint32_t rounded_code(float q, std::uint32_t levels) {
    const float top = static_cast<float>(levels);
    float c = q > 0.0f ? q : 0.0f;
    c = c < top ? c : top;
    // The conversion to an integer is defined only for values in range, so it follows both clamps.
    // A q of 2.5 gives whole 2 and fraction 0.5, hence 3. A q clamped to levels has no fraction,
    // so the added 1 cannot pass levels.
    const auto whole = static_cast<std::int32_t>(c);
    return static_cast<std::uint32_t>(whole + (c - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// Clamping the rounded value first changes nothing: t is in 0..65535, so
// max/min with t or t - 1 followed by the final clamp give the same code.
inline std::uint16_t land_code(float v, float offset, float step, float threshold, std::uint16_t t) {
    const auto r = static_cast<std::int32_t>(rounded_code((v - offset) / step, 65535));
    // Rounding may cross the threshold, so land is held at t or above and water at t - 1 or below.
    // With t = 100, a water value that rounds to 100 is stored as 99, and a land value that rounds
    // to 99 as 100. The arithmetic is signed because t - 1 is -1 when t is 0. A NaN fails the
    // comparison and ends as code 0.
    const std::int32_t code = v >= threshold ? std::max<std::int32_t>(r, t) : std::min<std::int32_t>(r, t - 1);
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(code, 0, 65535));
}

// Codes v as the nearest whole number of steps above offset, held to the range of Code. With
// offset 1 and step 0.5, a v of 2.2 lies 2.4 steps up and becomes 2.
template <class Code>
inline Code plain_code(float v, float offset, float step) {
    return static_cast<Code>(rounded_code((v - offset) / step, std::numeric_limits<Code>::max()));
}

// Pass 1: resampled land values with coastal detail, coded so that each
// cell keeps the land/water side of its detailed value.
QuantizedRasterU16 land_values_pass(std::span<const float> land_values, const WorldSettings& settings,
                                    const ReconstructionParams& reconstruction, std::uint32_t gw, std::uint32_t gh,
                                    std::uint32_t W, std::uint32_t H, const ResampleAxis& columns,
                                    const ResampleAxis& rows) {
    const std::vector<DetailOctave> octaves = detail_octaves(gw, gh, W, H, reconstruction);
    float amplitude_sum = 0.0f;
    // Magnitudes are summed so that octaves of opposite sign cannot cancel and make the bound too
    // small.
    for (const DetailOctave& o : octaves) amplitude_sum += std::fabs(o.amplitude);

    const MinMax range = parallel_min_max(land_values);
    const double strength = settings.land_value.noise_strength;
    const float k = static_cast<float>(strength);
    // The detail moves a value by at most |k| * S either way; a negative
    // strength only flips its sign, so the range widens by the magnitude.
    const float reach = std::fabs(k) * amplitude_sum;
    // With values from 0 to 1 and a reach of 0.25, offset is -0.25 and the 65535 steps cover 1.5,
    // so the lowest and highest detailed values still have codes of their own.
    const float offset = range.min - reach;
    const float step = ((reach + range.max) - offset) / 65535.0f;
    const std::size_t cells = static_cast<std::size_t>(W) * H;

    QuantizedRasterU16 out;
    out.offset = offset;
    // A constant field without detail has step 0, and the negated test also takes a NaN step.
    // Coding divides by step, so these cases get zero codes and leave a constant value in offset.
    if (W == 0 || !(step > 0.0f)) {
        out.codes.assign(cells, 0);
        out.step = 0.0f;
        return out;
    }
    out.step = step;
    const float threshold = settings.water_level_threshold;
    // land_code splits land from water at t, so t must come from the same offset and step as the
    // codes.
    const std::uint16_t t = threshold_code(offset, step, threshold);
    const bool detailed = strength != 0.0 && !octaves.empty();

    std::vector<LatticeColumns> lattices;
    if (detailed) {
        // Lattice o belongs to octave o; the loop over octaves below relies on this order to pair
        // each amplitude with its noise.
        for (const DetailOctave& o : octaves) lattices.push_back(lattice_columns(o.seed, o.period, W));
    }
    // One chunk keeps these buffers across its rows, so their memory is reused instead of
    // allocated for each row.
    struct Scratch {
        std::vector<float> fade;
        std::vector<LatticeRow> lattice_rows;
    };
    // The row tasks write each cell, so nothing here depends on the raster's starting contents.
    out.codes = platform::make_raster<std::uint16_t>(cells);
    std::uint16_t* codes = out.codes.data();
    for_resampled_rows<Scratch>(land_values, gw, columns, rows, W, H,
                                [&](std::uint32_t y, std::span<const float> row, Scratch& s) {
        std::uint16_t* dst = codes + cell_index(0, y, W);
        if (!detailed) {
            for (std::uint32_t x = 0; x < W; ++x) dst[x] = land_code(row[x], offset, step, threshold, t);
            return;
        }
        // Detail only where the fade is positive; the lattice corners are
        // hashed for the span of columns that need them.
        s.fade.resize(W);
        // lo = W with hi = 0 stands for an empty span, and it stays so when no column has a
        // positive fade. Positive fades at columns 5 and 9 alone give lo 5 and hi 9, so the
        // columns between are prepared as well.
        std::uint32_t lo = W;
        std::uint32_t hi = 0;
        for (std::uint32_t x = 0; x < W; ++x) {
            // Beyond 0.31 of the water level the fade is 0 (its clamp input
            // is negative), so the call is skipped; NaN still goes through.
            const float f = std::fabs(row[x] - threshold) > 0.31f ? 0.0f : detail_fade(row[x], threshold);
            s.fade[x] = f;
            if (f > 0.0f) {
                lo = std::min(lo, x);
                hi = x;
            }
        }
        if (lo <= hi) {
            s.lattice_rows.resize(lattices.size());
            for (std::size_t o = 0; o < lattices.size(); ++o) {
                prepare_lattice_row(lattices[o], y, lo, hi, s.lattice_rows[o]);
            }
        }
        for (std::uint32_t x = 0; x < W; ++x) {
            float v = row[x];
            const float f = s.fade[x];
            // The lattice rows are prepared only from lo to hi, so a column with no fade must not
            // read them; it may lie outside that span.
            if (f > 0.0f) {
                // Adding to negative zero leaves the first term unchanged, sign included; a
                // positive zero would turn a -0 term into +0.
                float n = -0.0f;
                for (std::size_t o = 0; o < lattices.size(); ++o) {
                    n += octaves[o].amplitude * lattice_value(lattices[o], s.lattice_rows[o], x);
                }
                // Detail can move a cell across the coast: a v of 0.49 with f = 1 and n * k = 0.03
                // becomes 0.52, which is land at a threshold of 0.5. The code is therefore chosen
                // from the detailed value, not from row[x].
                v = v + f * (n * k);
            }
            dst[x] = land_code(v, offset, step, threshold, t);
        }
    });
    return out;
}

// 1 where the code is below first_land. Plain arguments, so that the u8
// stores cannot alias them and the loop vectorises.
void water_flags(const std::uint16_t* codes, std::uint32_t first_land, std::uint32_t n, std::uint8_t* flags) {
    for (std::uint32_t x = 0; x < n; ++x) flags[x] = codes[x] < first_land ? 1 : 0;
}

// Pass 2: distance to the nearest water cell of the world's own coastline.
// Dequantising is monotonic in the code, so water is every code below the
// first that dequantises to the threshold or above.
QuantizedRasterU8 coast_distance_pass(const QuantizedRasterU16& land_value, float threshold, std::uint32_t W,
                                      std::uint32_t H) {
    // The counter is wider than a code so that it can reach 65536, which means that no code is
    // land; a 16-bit counter would wrap and never end the loop. If codes 0, 1 and 2 decode to 0,
    // 0.25 and 0.5 and the threshold is 0.5, first_land is 2.
    std::uint32_t first_land = 0;
    while (first_land <= 0xFFFFu && dequantize(land_value, static_cast<std::uint16_t>(first_land)) < threshold) {
        ++first_land;
    }
    // One integer comparison per cell is right only if no later code falls below the threshold
    // again. The remaining codes are all tried here, and the program stops if one does.
    for (std::uint32_t c = first_land; c <= 0xFFFFu; ++c) {
        if (dequantize(land_value, static_cast<std::uint16_t>(c)) < threshold) platform::fatal("land codes not monotonic");
    }
    const std::uint16_t* codes = land_value.codes.data();
    const std::size_t stored = land_value.codes.size();
    // A cell beyond the codes reads as 0, like dequantized_at.
    const std::uint8_t beyond = 0.0f < threshold ? 1 : 0;
    const SourceRow water_row = [codes, stored, first_land, beyond, W](std::size_t y, std::uint8_t* flags) {
        const std::size_t base = y * W;
        // A row held in full takes the vectorised loop; only a row that runs past the stored codes
        // has to test each index.
        if (base + W <= stored) {
            water_flags(codes + base, first_land, W, flags);
            return;
        }
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::size_t i = base + x;
            flags[x] = i < stored ? (codes[i] < first_land ? 1 : 0) : beyond;
        }
    };
    QuantizedRasterU8 out;
    out.offset = 0.0f;
    // Codes count quarters of a cell: 10 reads as 2.5 cells, and the largest u8 code, 255, as
    // 63.75.
    out.step = 0.25f;
    out.codes = near_distance_codes(water_row, W, H);
    return out;
}

// The four lattices of elevation_detail with their weights.
struct ElevationLattices {
    LatticeColumns grain_coarse;  // 0.025, period 42
    LatticeColumns grain_fine;    // 0.012, period 16
    LatticeColumns relief_coarse; // 0.04, period 21
    LatticeColumns relief_fine;   // 0.016, period 7
};

// The constants and periods are those of elevation_detail, so that this pass and the per-cell
// function draw on the same noise. A change to one has to be made in the other.
ElevationLattices elevation_lattices(std::uint64_t seed, std::uint32_t W) {
    return ElevationLattices{
        .grain_coarse = lattice_columns(seed ^ std::uint64_t{0xa17e4b3du}, 42, W),
        .grain_fine = lattice_columns(seed ^ std::uint64_t{0x91c2705fu}, 16, W),
        .relief_coarse = lattice_columns(seed ^ std::uint64_t{0x5f3dc11au}, 21, W),
        .relief_fine = lattice_columns(seed ^ std::uint64_t{0x88e247b9u}, 7, W),
    };
}

// Pass 3: resampled elevation, with a faint grain on land that grows with
// height.
QuantizedRasterU16 elevation_pass(std::span<const float> elevation, const QuantizedRasterU16& land_value,
                                  float threshold, std::uint64_t seed, std::uint32_t gw, std::uint32_t W,
                                  std::uint32_t H, const ResampleAxis& columns, const ResampleAxis& rows) {
    const MinMax range = parallel_min_max(elevation);
    // The range is widened on both sides to leave room for the detail. For noise within -1..1 the
    // weights add up to 0.025 + 0.012 + 0.04 + 0.016 = 0.093 at full height, so a change to a
    // weight also changes this bound.
    const float offset = range.min - kElevationDetailMax;
    const float step = ((range.max + kElevationDetailMax) - offset) / 65535.0f;
    const std::size_t cells = static_cast<std::size_t>(W) * H;

    QuantizedRasterU16 out;
    out.offset = offset;
    // The widening gives a constant field of ordinary size a positive step, unlike in the climate
    // rasters. What remains is a zero width or a step that is NaN or not positive.
    if (W == 0 || !(step > 0.0f)) {
        out.codes.assign(cells, 0);
        out.step = 0.0f;
        return out;
    }
    out.step = step;
    const ElevationLattices lattices = elevation_lattices(seed, W);
    struct Scratch {
        std::vector<std::uint8_t> land;
        LatticeRow grain_coarse, grain_fine, relief_coarse, relief_fine;
    };
    out.codes = platform::make_raster<std::uint16_t>(cells);
    std::uint16_t* codes = out.codes.data();
    for_resampled_rows<Scratch>(elevation, gw, columns, rows, W, H,
                                [&](std::uint32_t y, std::span<const float> row, Scratch& s) {
        std::uint16_t* dst = codes + cell_index(0, y, W);
        const std::size_t base = cell_index(0, y, W);
        s.land.resize(W);
        std::uint32_t lo = W;
        std::uint32_t hi = 0;
        for (std::uint32_t x = 0; x < W; ++x) {
            // Land is judged by the stored land code, not by the elevation or the value before
            // coding, so the grain stops at the same coast that the distance pass used.
            const bool land = dequantized_at(land_value, base + x) >= threshold;
            s.land[x] = land;
            if (land) {
                lo = std::min(lo, x);
                hi = x;
            }
        }
        // A row without land leaves lo above hi and hashes no lattice corners.
        if (lo <= hi) {
            prepare_lattice_row(lattices.grain_coarse, y, lo, hi, s.grain_coarse);
            prepare_lattice_row(lattices.grain_fine, y, lo, hi, s.grain_fine);
            prepare_lattice_row(lattices.relief_coarse, y, lo, hi, s.relief_coarse);
            prepare_lattice_row(lattices.relief_fine, y, lo, hi, s.relief_fine);
        }
        for (std::uint32_t x = 0; x < W; ++x) {
            float e = row[x];
            if (s.land[x]) {
                // m rises from 0 at an elevation of 0.32 to 1 at 1.82. At 1.07 it is 0.5, so the
                // grain below is scaled by 0.675 and the relief by 0.5.
                const float m = std::clamp((e - 0.32f) / 1.5f, 0.0f, 1.0f);
                // These are the operations of elevation_detail in the same order. fma rounds once,
                // so a plain product and sum here could differ from that function in the last bit.
                const float a = std::fma(0.025f, lattice_value(lattices.grain_coarse, s.grain_coarse, x),
                                         0.012f * lattice_value(lattices.grain_fine, s.grain_fine, x));
                float b = 0.0f;
                // At m = 0 the relief would be multiplied by zero, so its two lattice reads are
                // left out.
                if (m > 0.0f) {
                    b = std::fma(0.04f, lattice_value(lattices.relief_coarse, s.relief_coarse, x),
                                 0.016f * lattice_value(lattices.relief_fine, s.relief_fine, x));
                }
                e = (e + a * (0.65f * m + 0.35f)) + m * b;
            }
            dst[x] = plain_code<std::uint16_t>(e, offset, step);
        }
    });
    return out;
}

// Pass 4 rasters: resampled and coded over their own range.
QuantizedRasterU8 climate_raster(std::span<const float> values, std::uint32_t gw, std::uint32_t W, std::uint32_t H,
                                 const ResampleAxis& columns, const ResampleAxis& rows) {
    const MinMax range = parallel_min_max(values);
    // The range needs no widening, since linear interpolation stays between its source values and
    // the coding clamps any rounding error at the ends. Values from 0 to 51 give a step of 0.2, so
    // 10 becomes code 50.
    const float offset = range.min;
    const float step = (range.max - range.min) / 255.0f;
    const std::size_t cells = static_cast<std::size_t>(W) * H;
    QuantizedRasterU8 out;
    out.offset = offset;
    // A constant field lands here: its codes are all 0 and offset alone carries the value.
    if (W == 0 || !(step > 0.0f)) {
        out.codes.assign(cells, 0);
        out.step = 0.0f;
        return out;
    }
    out.step = step;
    out.codes = platform::make_raster<std::uint8_t>(cells);
    std::uint8_t* codes = out.codes.data();
    for_resampled_rows<NoScratch>(values, gw, columns, rows, W, H,
                                  [&](std::uint32_t y, std::span<const float> row, NoScratch&) {
        std::uint8_t* dst = codes + cell_index(0, y, W);
        for (std::uint32_t x = 0; x < W; ++x) dst[x] = plain_code<std::uint8_t>(row[x], offset, step);
    });
    return out;
}

// Resampled lake depths: every cell whose value is not 0 (NaN included),
// gathered per row in parallel and inserted row by row. A target row between
// two source rows that are all zero is all zero, so it is not resampled.
LakeDepthMap lake_depths(std::span<const float> depth, std::uint32_t gw, std::uint32_t gh, std::uint32_t W,
                         std::uint32_t H, const ResampleAxis& columns, const ResampleAxis& rows,
                         WaterBlocks& water) {
    LakeDepthMap map;
    if (W == 0 || depth.empty() || columns.lower.empty() || rows.lower.empty()) return map;
    // A row the raster does not hold counts as holding a lake, so that
    // resampling it stops the program as before.
    std::vector<std::uint8_t> source_has_lake(gh);
    // The flags are bytes and not vector<bool>, because tasks write neighbouring entries at the
    // same time and packed bits would share storage.
    platform::parallel_for(0, gh, [&](std::size_t r) {
        if ((r + 1) * gw > depth.size()) {
            source_has_lake[r] = 1;
            return;
        }
        const float* row = depth.data() + r * gw;
        source_has_lake[r] = std::any_of(row, row + gw, [](float v) { return v != 0.0f; }) ? 1 : 0;
    });
    using Pair = std::pair<std::uint32_t, float>;
    // Each target row has its own list, so the tasks can add to them without a lock.
    std::vector<std::vector<Pair>> per_row(H);
    platform::parallel_chunks(0, H, kRowGrain, [&](std::size_t lo, std::size_t hi) {
        RowCache cache = new_row_cache(W);
        std::vector<float> out(W);
        for (std::size_t y = lo; y < hi; ++y) {
            // Skipping a row leaves the cache usable, because its tags still name the source rows
            // it holds.
            if (!source_has_lake[rows.lower[y]] && !source_has_lake[rows.upper[y]]) continue;
            const auto row = static_cast<std::uint32_t>(y);
            resample_row(depth, gw, columns, rows, cache, row, out);
            std::vector<Pair>& found = per_row[y];
            for (std::uint32_t x = 0; x < W; ++x) {
                // Interpolation widens a lake: between source depths 0 and 2 at weight 0.25 the
                // value is 0.5, so that cell is stored too.
                if (out[x] != 0.0f) found.emplace_back(static_cast<std::uint32_t>(cell_index(x, row, W)), out[x]);
            }
        }
    });
    std::size_t total = 0;
    for (const auto& r : per_row) total += r.size();
    map.reserve(total);
    // The map and the blocks are filled by one thread, as unordered_map does not allow concurrent
    // inserts. Going row by row also keeps the insertion order independent of how the tasks were
    // scheduled.
    for (auto& r : per_row) {
        for (const Pair& p : r) {
            map.emplace(p.first, p.second);
            mark_water(water, W, p.first, kLakeInBlock);
        }
        // Swapping with an empty vector releases the row's memory at once, where clear() would
        // keep its capacity until the end.
        std::vector<Pair>().swap(r);
    }
    return map;
}

// Region ids by nearest source cell, without centring.
platform::Raster<std::int16_t> region_raster(const platform::Raster<std::uint16_t>& ids, std::uint32_t gw,
                                             std::uint32_t gh, std::uint32_t W, std::uint32_t H) {
    platform::Raster<std::int16_t> out;
    if (W == 0 || H == 0 || ids.empty()) return out;
    // The tasks below index ids without checks, up to gw * gh - 1, so the length has to be settled
    // here.
    if (ids.size() < static_cast<std::size_t>(gw) * gh) platform::fatal("region ids must cover the generation grid");
    std::vector<std::uint32_t> cx(W);
    for (std::uint32_t x = 0; x < W; ++x) {
        // The 64-bit product cannot wrap, and rounding down keeps the result below gw. For gw = 4
        // and W = 10, column 7 reads source column 2 and the last column, 9, reads 3.
        cx[x] = static_cast<std::uint32_t>(std::uint64_t{x} * gw / W);
    }
    out = platform::make_raster<std::int16_t>(static_cast<std::size_t>(W) * H);
    std::int16_t* dst_all = out.data();
    platform::parallel_chunks(0, H, kRowGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t y = lo; y < hi; ++y) {
            const std::uint64_t ry = std::uint64_t{y} * gh / H;
            const std::uint16_t* src = ids.data() + ry * gw;
            std::int16_t* dst = dst_all + y * W;
            // The id is kept modulo 2^16, so 65535 becomes -1, the value that marks a cell no
            // region reached.
            for (std::uint32_t x = 0; x < W; ++x) dst[x] = static_cast<std::int16_t>(src[cx[x]]);
        }
    });
    return out;
}

// The coordinates are signed because the line drawing subtracts them and may step by -1.
struct Point {
    std::int64_t x;
    std::int64_t y;
};

// The world cell holding the centre of generation cell (x, y).
Point target_point(std::uint64_t x, std::uint64_t y, std::uint32_t gw, std::uint32_t gh, std::uint32_t W,
                   std::uint32_t H) {
    // Doubling both sides keeps the half-cell centre in whole numbers. For gw = 4 and W = 10, cell
    // 1 has its centre at 3.75 and maps to column 3. As 2 * x + 1 is less than 2 * gw, the result
    // stays below W.
    return Point{static_cast<std::int64_t>((2 * x + 1) * W / (2 * std::uint64_t{gw})),
                 static_cast<std::int64_t>((2 * y + 1) * H / (2 * std::uint64_t{gh}))};
}

// Adds one river cell to the set and to the blocks together, so that the two agree. An index
// beyond 32 bits stops the program, since cutting it would put the river in another cell. Lines
// that meet pass the same cell again, and the set keeps it once.
void insert_checked(RiverCellSet& cells, WaterBlocks& water, Point p, std::uint32_t W) {
    const std::uint64_t index = static_cast<std::uint64_t>(p.y) * W + static_cast<std::uint64_t>(p.x);
    if (index > 0xFFFFFFFFull) platform::fatal("cell index must fit in a u32");
    insert_cell_index(cells, static_cast<std::uint32_t>(index));
    mark_water(water, W, index, kRiverInBlock);
}

// Rivers redrawn at world size: each river cell joined to its downstream
// river cell by a Bresenham line, both ends included.
RiverCellSet river_cells(const HydrologyOutput& hydrology, std::uint32_t gw, std::uint32_t gh, std::uint32_t W,
                         std::uint32_t H, WaterBlocks& water) {
    RiverCellSet cells;
    const auto& mask = hydrology.river_mask;
    const auto& receiver = hydrology.receiver;
    // The divisions and remainders by gw below need it to be non-zero.
    if (gw == 0 || gh == 0) return cells;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // Any non-zero byte is a river here, unlike in river_set_from_mask, which takes only 1.
        if (mask[i] == 0) continue;
        const Point p = target_point(i % gw, i / gw, gw, gh, W, H);
        // The tests run from left to right, so receiver[i] is read only when i is in range and the
        // mask only when the receiver is. A river cell whose receiver is absent or dry is still
        // drawn, as a single point.
        const bool joined = i < receiver.size() && receiver[i] != kNoReceiver && receiver[i] < mask.size() &&
                            mask[receiver[i]] != 0;
        if (!joined) {
            insert_checked(cells, water, p, W);
            continue;
        }
        const std::uint32_t q_index = receiver[i];
        const Point q = target_point(q_index % gw, q_index / gw, gw, gh, W, H);
        const std::int64_t dx = std::llabs(q.x - p.x);
        const std::int64_t dy = std::llabs(q.y - p.y);
        const std::int64_t sx = q.x > p.x ? 1 : -1;
        const std::int64_t sy = q.y > p.y ? 1 : -1;
        std::int64_t err = dx - dy;
        Point c = p;
        while (true) {
            insert_checked(cells, water, c, W);
            // The end is tested after the insert, so q is included and a p equal to q gives
            // exactly one cell.
            if (c.x == q.x && c.y == q.y) break;
            // Both tests use the same copy of the error, so one round can step in x and y and move
            // diagonally. From (0, 0) to (3, 1) err starts at 2, and the cells are (0, 0), (1, 0),
            // (2, 1) and (3, 1).
            const std::int64_t e2 = 2 * err;
            if (e2 >= -dy) {
                err -= dy;
                c.x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                c.y += sy;
            }
        }
    }
    return cells;
}

}  // namespace

// Maps each of m target centres to two neighbouring source cells out of n and a weight for the
// upper one. With n = 4 and m = 8, target 3 lies at 1.25, giving cells 1 and 2 with weight 0.25;
// target 0 lies at -0.25 and is held at 0. An n of 0 leaves the arrays empty, which the resampling
// code tests for.
ResampleAxis build_resample_axis(std::uint32_t n, std::uint32_t m) {
    ResampleAxis axis;
    if (n == 0) return axis;
    axis.lower.resize(m);
    axis.upper.resize(m);
    axis.weight.resize(m);
    const double last = static_cast<double>(n - 1);
    for (std::uint32_t i = 0; i < m; ++i) {
        double s = ((static_cast<double>(i) + 0.5) * static_cast<double>(n)) / static_cast<double>(m) - 0.5;
        s = std::max(s, 0.0);
        s = std::min(s, last);
        const double lower = std::floor(s);
        const auto lo = static_cast<std::uint32_t>(lower);
        axis.lower[i] = lo;
        // At the last source cell both neighbours are the same, so the upper index never leaves
        // the source.
        axis.upper[i] = std::min(lo + 1, n - 1);
        axis.weight[i] = static_cast<float>(s - lower);
    }
    return axis;
}

RowCache new_row_cache(std::uint32_t width) {
    RowCache cache;
    cache.rows[0].assign(width, 0.0f);
    cache.rows[1].assign(width, 0.0f);
    return cache;
}

// Returns the slot that holds the wanted source row, already interpolated across the columns, and
// fills a slot only when neither has it. keep names the other row the same target row needs, which
// must not be overwritten. With rows 4 and 5 cached and 5 and 6 needed next, row 5 is reused and
// row 6 replaces row 4.
std::size_t load_source_row(std::span<const float> src, std::uint32_t src_width, const ResampleAxis& columns,
                            RowCache& cache, std::uint32_t wanted, std::uint32_t keep) {
    if (cache.tags[0] == wanted) return 0;
    if (cache.tags[1] == wanted) return 1;
    const std::size_t slot = cache.tags[0] == keep ? 1 : 0;
    const std::size_t first = static_cast<std::size_t>(wanted) * src_width;
    // A raster shorter than its axis implies stops the program here, before the unchecked reads
    // below.
    if (first + src_width > src.size()) platform::fatal("source row beyond the source raster");
    const float* s = src.data() + first;
    const std::size_t width = columns.lower.size();
    std::vector<float>& row = cache.rows[slot];
    row.resize(width);
    const std::uint32_t* lower = columns.lower.data();
    const std::uint32_t* upper = columns.upper.data();
    const float* weight = columns.weight.data();
    for (std::size_t x = 0; x < width; ++x) {
        const float a = s[lower[x]];
        const float b = s[upper[x]];
        row[x] = a + (b - a) * weight[x];
    }
    cache.tags[slot] = wanted;
    return slot;
}

// Blends two cached source rows, so the column interpolation is done once per source row and not
// once per target row. Without a source or an axis the output is filled with zeros.
void resample_row(std::span<const float> src, std::uint32_t src_width, const ResampleAxis& columns,
                  const ResampleAxis& rows, RowCache& cache, std::uint32_t y, std::span<float> out) {
    if (src.empty() || columns.lower.empty() || rows.lower.empty()) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    const std::uint32_t r0 = rows.lower[y];
    const std::uint32_t r1 = rows.upper[y];
    const float w = rows.weight[y];
    const std::size_t s0 = load_source_row(src, src_width, columns, cache, r0, r1);
    // Passing r0 as the row to keep means this load cannot replace slot s0. Where r0 and r1 are
    // equal, both calls return the same slot and finite values pass through unchanged.
    const std::size_t s1 = load_source_row(src, src_width, columns, cache, r1, r0);
    // The pointers are taken after both loads, because a load can resize a cached row.
    const float* h0 = cache.rows[s0].data();
    const float* h1 = cache.rows[s1].data();
    const std::size_t width = std::min(out.size(), columns.lower.size());
    for (std::size_t x = 0; x < width; ++x) out[x] = h0[x] + w * (h1[x] - h0[x]);
}

MinMax parallel_min_max(std::span<const float> values) {
    const ValueRange r = nan_ignoring_range(values);
    return MinMax{r.min, r.max};
}

// Returns the time it measured with, so the caller can use it as the start of the next pass and no
// time falls between two passes.
std::chrono::steady_clock::time_point emit_pass_finished(std::string_view pass,
                                                         std::chrono::steady_clock::time_point pass_start) {
    const auto now = Clock::now();
    platform::log::debug(kWorldTarget, "materialize pass finished",
                         {{"pass", pass}, {"elapsed_ms", milliseconds(now - pass_start)}});
    return now;
}

// Gives the detailed elevation of one cell without preparing a lattice row. It makes no land test
// of its own, while elevation_pass applies the same formula to land cells only. Up to an elevation
// of 0.32 just the grain remains, at 0.35 of its strength.
float elevation_detail(float e, std::uint64_t seed, std::uint32_t x, std::uint32_t y) {
    auto V = [&](std::uint32_t c, std::uint64_t period) { return detail_value_noise(seed ^ std::uint64_t{c}, period, x, y); };
    const float m = std::clamp((e - 0.32f) / 1.5f, 0.0f, 1.0f);
    const float a = std::fma(0.025f, V(0xa17e4b3du, 42), 0.012f * V(0x91c2705fu, 16));
    const float b = m > 0.0f ? std::fma(0.04f, V(0x5f3dc11au, 21), 0.016f * V(0x88e247b9u, 7)) : 0.0f;
    return (e + a * (0.65f * m + 0.35f)) + m * b;
}

void insert_cell_index(RiverCellSet& cells, std::uint32_t index) { cells.insert(index); }

platform::Result<GeneratedWorld> materialize_world(platform::Raster<std::uint16_t> region_ids,
                                                   ResourcesOutput resources, const WorldSettings& settings,
                                                   std::shared_ptr<const BiomeTable> biome_table,
                                                   const ReconstructionParams& reconstruction, std::uint32_t gw,
                                                   std::uint32_t gh, std::uint32_t W, std::uint32_t H,
                                                   std::span<const float> land_values,
                                                   const HydrologyOutput& hydrology,
                                                   std::span<const float> moisture,
                                                   std::span<const float> temperature) {
    return run_stage("materialize", [&]() -> platform::Result<GeneratedWorld> {
        const ResampleAxis columns = build_resample_axis(gw, W);
        const ResampleAxis rows = build_resample_axis(gh, H);
        const float threshold = settings.water_level_threshold;
        auto pass_start = Clock::now();

        GeneratedWorld world;
        world.land_value = land_values_pass(land_values, settings, reconstruction, gw, gh, W, H, columns, rows);
        pass_start = emit_pass_finished("land_values", pass_start);

        world.coast_distance = coast_distance_pass(world.land_value, threshold, W, H);
        pass_start = emit_pass_finished("coast_distance", pass_start);

        world.elevation = elevation_pass(hydrology.elevation, world.land_value, threshold, reconstruction.seed, gw,
                                         W, H, columns, rows);
        pass_start = emit_pass_finished("elevation", pass_start);

        world.moisture = climate_raster(moisture, gw, W, H, columns, rows);
        world.temperature = climate_raster(temperature, gw, W, H, columns, rows);
        // This has to come before the lake and river passes, since assigning it later would wipe
        // their marks.
        world.water_blocks = dry_water_blocks(W, H);
        world.lake_depth = lake_depths(hydrology.lake_depth, gw, gh, W, H, columns, rows, world.water_blocks);
        // This is the length of the full raster, not the number of lake cells in the map.
        world.lake_depth_cells = std::uint64_t{W} * H;
        pass_start = emit_pass_finished("climate", pass_start);

        world.regions = region_raster(region_ids, gw, gh, W, H);
        // The ids are not needed again, and the swap frees them before the river set is built
        // instead of at the end of the call.
        platform::Raster<std::uint16_t>().swap(region_ids);
        world.river_cells = river_cells(hydrology, gw, gh, W, H, world.water_blocks);
        emit_pass_finished("regions_and_rivers", pass_start);

        // The moves empty the function's own parameters, which the lambda holds by reference, so
        // its body can give a full world only once.
        world.resources = std::move(resources);
        world.biome_table = std::move(biome_table);
        world.width = W;
        world.height = H;
        world.reconstruction = reconstruction;
        world.generation_width = gw;
        world.generation_height = gh;
        world.chunk_size = settings.chunk_size;
        world.water_level_threshold = threshold;
        return world;
    });
}

}  // namespace corvale
