/*
 * Selects the noise octaves whose wavelength is too short for the source grid and evaluates hashed
 * value noise for them. detail_octaves turns each such octave into a seed, a whole-cell period and
 * an amplitude; detail_value_noise hashes the four lattice corners around a cell and blends them
 * with smoothstep weights. Corner values are recomputed from seed and indices and never stored, so
 * cells can be evaluated alone and in any order. value_noise_2d does the same at real coordinates,
 * and detail_fade supplies a weight by distance from the water level.
 */
#include "corvale/src/reconstruction/detail_noise.hpp"

#include <cmath>

#include "platform/numeric.hpp"

namespace corvale {

namespace {

constexpr std::uint64_t kLatticeX = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kLatticeY = 0xbf58476d1ce4e5b9ull;
constexpr std::uint64_t kOctaveSeedStep = 0x9e3779b9ull;

// base^exponent by square-and-multiply on the integer exponent.
double power(double base, std::uint64_t exponent) {
    // Exponent 5 is 101 in binary: product starts as base, base^2 is skipped and base^4 is
    // multiplied in. Exponent 0 gives 1.
    double product = (exponent & 1u) ? base : 1.0;
    exponent >>= 1;
    while (exponent != 0) {
        base = base * base;
        if (exponent & 1u) product = product * base;
        exponent >>= 1;
    }
    return product;
}

// Keeps a NaN, like every clamp of these noises.
template <class F>
F clamp_unit(F v) {
    if (v < F(0)) return F(0);
    if (v > F(1)) return F(1);
    return v;
}

}  // namespace

std::uint64_t mix64(std::uint64_t z) {
    // Each step can be undone (a xor with its own right shift, a product with an odd constant), so
    // distinct inputs give distinct outputs.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint32_t lattice_hash(std::uint64_t seed, std::uint64_t i, std::uint64_t j) {
    return static_cast<std::uint32_t>(mix64(seed ^ (i * kLatticeX) ^ (j * kLatticeY)));
}

std::vector<DetailOctave> detail_octaves(std::uint32_t gw, std::uint32_t gh, std::uint32_t W, std::uint32_t H,
                                         const ReconstructionParams& params) {
    const double source_cells = static_cast<double>(gw) * static_cast<double>(gh);
    const double target_cells = static_cast<double>(W) * static_cast<double>(H);
    // Source cells per target cell along one axis: 1200 x 1200 for 16000 x 16000 gives 0.075,
    // hence a limit of 2 / 0.075 = 26.7 target cells.
    const double r = std::sqrt(source_cells / target_cells);
    const double nyquist_wavelength = 2.0 / platform::nan_max(r, 0x1p-52);
    const double base = params.noise.scale * params.world_scale / 1000.0;
    const double lacunarity = params.noise.lacunarity;
    const std::uint64_t octaves = params.noise.octaves;

    // Stays at `octaves`, giving an empty list, when no octave is too fine or the wavelength is
    // NaN.
    std::uint64_t first = octaves;
    for (std::uint64_t i = 0; i < octaves; ++i) {
        if (nyquist_wavelength > base / power(lacunarity, i)) {
            first = i;
            break;
        }
    }

    std::vector<DetailOctave> list;
    // Later octaves are taken untested, which relies on a lacunarity of at least 1.
    for (std::uint64_t i = first; i < octaves; ++i) {
        const double wavelength = base / power(lacunarity, i);
        const std::uint64_t rounded = platform::round_to<std::uint64_t>(wavelength);
        list.push_back(DetailOctave{
            .seed = params.seed ^ (i * kOctaveSeedStep),
            .period = rounded < 2 ? 2 : rounded,  // a NaN wavelength rounds to 0
            .amplitude = static_cast<float>(power(params.noise.persistence, i)),
        });
    }
    return list;
}

float detail_value_noise(std::uint64_t seed, std::uint64_t period, std::uint32_t col, std::uint32_t row) {
    const std::uint64_t cx = col / period;
    const std::uint64_t fx = col % period;
    const std::uint64_t cy = row / period;
    const std::uint64_t fy = row % period;
    const float p = static_cast<float>(period);
    float tx = static_cast<float>(fx) / p;
    float ty = static_cast<float>(fy) / p;
    tx = tx < 1.0f ? tx : 1.0f;
    ty = ty < 1.0f ? ty : 1.0f;
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);

    auto corner = [seed](std::uint64_t i, std::uint64_t j) {
        // The conversion may round the largest hashes up to 2^32, so a corner can reach 1 but not
        // pass it.
        const float v = static_cast<float>(lattice_hash(seed, i, j));
        return std::fma(2.0f, v * 0x1p-32f, -1.0f);
    };
    const float c00 = corner(cx, cy);
    // The sum is 64-bit, so the last column does not wrap to corner 0.
    const float c10 = corner(cx + 1, cy);
    const float c01 = corner(cx, cy + 1);
    const float c11 = corner(cx + 1, cy + 1);
    const float top = c00 + sx * (c10 - c00);
    const float bottom = c01 + sx * (c11 - c01);
    return top + sy * (bottom - top);
}

double value_noise_2d(std::uint64_t seed, double x, double y) {
    const double xf = std::floor(x);
    const double yf = std::floor(y);
    // A tiny negative x gives exactly 1 here, as -1e-20 + 1 rounds to 1.
    const double tx = clamp_unit(x - xf);
    const double ty = clamp_unit(y - yf);
    const double sx = tx * tx * (3.0 - 2.0 * tx);
    const double sy = ty * ty * (3.0 - 2.0 * ty);
    const auto x0 = platform::saturating_cast<std::int64_t>(xf + 0.0);
    // The 1 is added in double before the cast, so the top index saturates instead of overflowing.
    const auto x1 = platform::saturating_cast<std::int64_t>(xf + 1.0);
    const auto y0 = platform::saturating_cast<std::int64_t>(yf + 0.0);
    const auto y1 = platform::saturating_cast<std::int64_t>(yf + 1.0);

    auto corner = [seed](std::int64_t i, std::int64_t j) {
        const double u = static_cast<double>(lattice_hash(seed, static_cast<std::uint64_t>(i),
                                                          static_cast<std::uint64_t>(j))) /
                         4294967295.0;
        // A double holds each 32-bit hash exactly, so 0 maps to -1 and the largest hash to 1.
        return (u + u) + (-1.0);
    };
    const double c00 = corner(x0, y0);
    const double c10 = corner(x1, y0);
    const double c01 = corner(x0, y1);
    const double c11 = corner(x1, y1);
    const double top = c00 + sx * (c10 - c00);
    const double bottom = c01 + sx * (c11 - c01);
    return top + sy * (bottom - top);
}

float detail_fade(float v, float water_level_threshold) {
    // A distance of 0.15 gives u = 0.5; past 0.3 u is negative, so smoothstep has to do the
    // clamping.
    const float u = std::fabs(v - water_level_threshold) / -0.3f + 1.0f;
    return platform::smoothstep(u);
}

}  // namespace corvale
