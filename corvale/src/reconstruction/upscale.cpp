/*
 * Computes values on a target grid from a coarser source raster, one cell at a time. A cell is
 * first a bilinear blend of four source cells; reconstruct_cell_faded then adds the listed octaves
 * near the water level, while reconstruct_cell_detail adds fixed-period grain on land. Both return
 * the stored value untouched when the two grids have equal sizes. The cell functions keep no
 * state, so cells can be computed in any order and from several threads.
 */
#include "corvale/src/reconstruction/upscale.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/pool.hpp"

namespace corvale {

namespace {

// Affects only how work is divided: no cell's value depends on its chunk.
constexpr std::size_t kCellGrain = std::size_t{1} << 14;

// Reads past the end give 0, so a raster shorter than its stated size does not cause an invalid
// access.
float value_or_zero(std::span<const float> list, std::uint64_t i) { return i < list.size() ? list[i] : 0.0f; }

// The source position of target index i on one axis, as the generator's
// resampling plan places it: centres aligned, clamped to the source.
struct AxisSample {
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
    // Share of the upper neighbour: 0 is all lower.
    float weight = 0.0f;
};

AxisSample axis_sample(std::uint32_t n, std::uint32_t m, std::uint32_t i) {
    if (m == 0) m = 1;
    // Needs n of at least 1, or the unsigned n - 1 wraps; bilinear_coarse_sample returns before
    // this for an empty axis.
    const double last = static_cast<double>(n - 1);
    // For n = 2 and m = 4 the positions are -0.25, 0.25, 0.75 and 1.25; the clamps make the outer
    // two 0 and 1, so border cells repeat the edge value.
    double s = ((static_cast<double>(i) + 0.5) * static_cast<double>(n)) / static_cast<double>(m) - 0.5;
    s = std::max(s, 0.0);
    s = std::min(s, last);
    const double lower = std::floor(s);
    const auto lo = static_cast<std::uint32_t>(lower);
    // On the last source cell upper equals lower, so the blend does not read into the next row.
    return AxisSample{lo, std::min(lo + 1, n - 1), static_cast<float>(s - lower)};
}

// The relief grain's lattices: weight, seed bits and period.
constexpr std::uint64_t kGrainCoarseSeed = 0xa17e4b3du;
constexpr std::uint64_t kGrainFineSeed = 0x91c2705fu;
constexpr std::uint64_t kReliefCoarseSeed = 0x5f3dc11au;
constexpr std::uint64_t kReliefFineSeed = 0x88e247b9u;

}  // namespace

float bilinear_coarse_sample(std::span<const float> source, std::uint32_t source_width,
                             std::uint32_t source_height, std::uint32_t target_width,
                             std::uint32_t target_height, std::uint32_t col, std::uint32_t row) {
    if (source.empty() || source_width == 0 || source_height == 0) return 0.0f;
    const AxisSample x = axis_sample(source_width, target_width, col);
    const AxisSample y = axis_sample(source_height, target_height, row);
    // Widened before multiplying, so the row start does not wrap for sources above 2^32 cells.
    const std::uint64_t r0 = std::uint64_t{y.lower} * source_width;
    const std::uint64_t r1 = std::uint64_t{y.upper} * source_width;
    const float c00 = value_or_zero(source, r0 + x.lower);
    const float c10 = value_or_zero(source, r0 + x.upper);
    const float c01 = value_or_zero(source, r1 + x.lower);
    const float c11 = value_or_zero(source, r1 + x.upper);
    const float top = c00 + (c10 - c00) * x.weight;
    const float bottom = c01 + (c11 - c01) * x.weight;
    return top + y.weight * (bottom - top);
}

platform::Raster<float> reconstruct_parallel(std::span<const float> source, std::uint32_t source_width,
                                             std::uint32_t source_height, std::uint32_t target_width,
                                             std::uint32_t target_height) {
    const std::size_t cells = static_cast<std::size_t>(target_width) * target_height;
    platform::Raster<float> out(cells);
    float* dst = out.data();
    // Chunks write separate ranges of dst and need no lock. A zero width leaves no cells, so the
    // modulo is never reached.
    platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t k = lo; k < hi; ++k) {
            const auto col = static_cast<std::uint32_t>(k % target_width);
            const auto row = static_cast<std::uint32_t>(k / target_width);
            dst[k] = bilinear_coarse_sample(source, source_width, source_height, target_width, target_height, col,
                                            row);
        }
    });
    return out;
}

float reconstruct_cell_faded(const FadedDetailInputs& in, std::uint64_t k) {
    const std::uint64_t tw = in.target_width == 0 ? 1 : in.target_width;
    const auto col = static_cast<std::uint32_t>(k % tw);
    const auto row = static_cast<std::uint32_t>(k / tw);
    if (in.source_width == in.target_width && in.source_height == in.target_height) {
        return value_or_zero(in.source, std::uint64_t{row} * in.source_width + col);
    }
    const float g = bilinear_coarse_sample(in.source, in.source_width, in.source_height, in.target_width,
                                           in.target_height, col, row);
    if (in.strength == 0.0 || in.octaves.empty()) return g;
    const float w = detail_fade(g, in.threshold);
    // Written as a negation so that a NaN weight also returns the plain sample.
    if (!(w > 0.0f)) return g;
    const float k_strength = static_cast<float>(in.strength);
    // Negative zero is the exact identity of addition: a sum started at +0 would turn a lone -0
    // into +0.
    float n = -0.0f;
    for (const DetailOctave& o : in.octaves) n += o.amplitude * detail_value_noise(o.seed, o.period, col, row);
    return g + w * (n * k_strength);
}

float reconstruct_cell_detail(const ReliefDetailInputs& in, std::uint64_t k) {
    const std::uint64_t tw = in.target_width == 0 ? 1 : in.target_width;
    const auto col = static_cast<std::uint32_t>(k % tw);
    const auto row = static_cast<std::uint32_t>(k / tw);
    if (in.source_width == in.target_width && in.source_height == in.target_height) {
        return value_or_zero(in.source, std::uint64_t{row} * in.source_width + col);
    }
    const float e = bilinear_coarse_sample(in.source, in.source_width, in.source_height, in.target_width,
                                           in.target_height, col, row);
    // Land is decided by the land raster at the target cell itself, not by the blended e. A NaN
    // there compares false and counts as water.
    const bool land = value_or_zero(in.land_values, k) >= in.water_level;
    if (!land) return e;
    // Rises from 0 at e = 0.32 to 1 at e = 1.82; e = 1.07 gives 0.5.
    const float m = std::clamp((e - 0.32f) / 1.5f, 0.0f, 1.0f);
    // Each lattice xors in its own constant, so the four noises do not share one pattern. Changing
    // a constant changes the grain of each world.
    const std::uint64_t seed = in.seed;
    const float a = std::fma(0.025f, detail_value_noise(seed ^ kGrainCoarseSeed, 42, col, row),
                             0.012f * detail_value_noise(seed ^ kGrainFineSeed, 16, col, row));
    float b = 0.0f;
    // The term is multiplied by m below, so two noise evaluations are saved where it would vanish.
    if (m > 0.0f) {
        b = std::fma(0.04f, detail_value_noise(seed ^ kReliefCoarseSeed, 21, col, row),
                     0.016f * detail_value_noise(seed ^ kReliefFineSeed, 7, col, row));
    }
    // The first pair keeps a weight of 0.35 on the lowest land and reaches 1 at m = 1, where the
    // change is at most 0.037 + 0.056 = 0.093.
    return (e + a * (0.65f * m + 0.35f)) + m * b;
}

bool any_positive_parallel(std::span<const float> values) {
    // Goes only from false to true and guards no other data, so relaxed access is enough.
    std::atomic<bool> found{false};
    platform::parallel_chunks(0, values.size(), kCellGrain, [&](std::size_t lo, std::size_t hi) {
        // Lets chunks that start after a hit finish at once; this saves time and cannot alter the
        // answer.
        if (found.load(std::memory_order_relaxed)) return;
        for (std::size_t i = lo; i < hi; ++i) {
            // NaN fails the test and counts as not positive.
            if (values[i] > 0.0f) {
                found.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    return found.load();
}

}  // namespace corvale
