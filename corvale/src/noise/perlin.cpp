/*
 * Computes gradient noise by hashing the four lattice corners around a point through a shuffled
 * permutation and blending their gradient products. FractalPerlin sums such samples over a table
 * of frequencies and amplitudes. new_perlin_noise supplies the permutation with zero octaves, and
 * the setters then build the table that sample_fractal reads.
 */
#include "corvale/src/noise/perlin.hpp"

#include <cmath>
#include <numeric>

#include "corvale/src/noise/seeded_rng.hpp"
#include "platform/error.hpp"

namespace corvale {

namespace {

// |v| as a signed 64-bit lattice index: saturating, NaN gives 0. Taking the
// absolute value first keeps the conversion free of overflow.
inline std::int64_t lattice_index(double v) {
    const double a = std::fabs(v);
    // NaN is the one value that differs from itself; converting it to an integer would be
    // undefined.
    if (!(a == a)) return 0;
    // The bound is 2^63, the first double that no longer fits in a signed 64-bit integer.
    if (a >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<std::int64_t>(a);
}

// g(h) . (dx, dy) for the gradients (1, 1), (-1, 1), (-1, -1), (1, -1),
// formed as one fused multiply-add.
constexpr double kGradientX[4] = {1.0, -1.0, -1.0, 1.0};
constexpr double kGradientY[4] = {1.0, 1.0, -1.0, -1.0};

// The low two bits of h pick the gradient, so h = 6 uses entry 2, (-1, -1).
inline double gradient_dot(std::uint32_t h, double dx, double dy) {
    return std::fma(kGradientX[h & 3u], dx, kGradientY[h & 3u] * dy);
}

}  // namespace

double perlin_fade(double t) {
    return t * t * t * std::fma(t, std::fma(t, 6.0, -15.0), 10.0);
}

double perlin_lerp(double t, double a, double b) {
    return std::fma(t, b - a, a);
}

double perlin_noise_2d(std::span<const std::uint32_t> permutation, double x, double y) {
    if (permutation.size() < kPerlinPermutationSize) platform::fatal("perlin permutation needs 16384 entries");
    const std::uint32_t* p = permutation.data();
    // The shift puts coordinates from -1024 upwards on the non-negative side, where the absolute
    // value in lattice_index leaves the cell index unchanged.
    const double xs = x + 1024.0;
    const double ys = y + 1024.0;
    const double fx0 = std::floor(xs);
    const double fy0 = std::floor(ys);
    // Wrapping unsigned sums: only the low 14 bits are used.
    const auto X = static_cast<std::uint64_t>(lattice_index(fx0));
    const auto Y = static_cast<std::uint64_t>(lattice_index(fy0));
    // The first lookup hashes the column and the second adds the row. Masking makes the lattice
    // repeat every 16384 cells: for X = 16383 the right-hand column is entry 0.
    const std::uint64_t A = p[X & kPerlinIndexMask];
    const std::uint64_t B = p[(X + 1) & kPerlinIndexMask];
    const std::uint32_t h00 = p[(Y + A) & kPerlinIndexMask];
    const std::uint32_t h01 = p[(Y + 1 + A) & kPerlinIndexMask];
    const std::uint32_t h10 = p[(Y + B) & kPerlinIndexMask];
    const std::uint32_t h11 = p[(Y + 1 + B) & kPerlinIndexMask];
    const double fx = xs - fx0;
    const double fy = ys - fy0;
    const double q00 = gradient_dot(h00, fx, fy);
    const double q10 = gradient_dot(h10, fx - 1.0, fy);
    const double q01 = gradient_dot(h01, fx, fy - 1.0);
    const double q11 = gradient_dot(h11, fx - 1.0, fy - 1.0);
    const double u = perlin_fade(fx);
    const double v = perlin_fade(fy);
    // Blends along y within the left and right columns, then along x between them.
    return perlin_lerp(u, perlin_lerp(v, q00, q01), perlin_lerp(v, q10, q11));
}

double integer_power(double base, std::uint64_t exponent) {
    double result = (exponent & 1u) ? base : 1.0;
    exponent >>= 1;
    // For exponent 5 the result starts as b, the first pass squares the base to b^2 and skips its
    // zero bit, and the second squares to b^4 and multiplies, giving b^5.
    while (exponent != 0) {
        base = base * base;
        if (exponent & 1u) result = result * base;
        exponent >>= 1;
    }
    return result;
}

void FractalPerlin::set_lacunarity(double value) {
    lacunarity = value;
    rebuild_octave_table();
}

void FractalPerlin::set_persistence(double value) {
    persistence = value;
    rebuild_octave_table();
}

void FractalPerlin::set_octaves(std::uint64_t value) {
    octaves = value;
    rebuild_octave_table();
}

// Lacunarity 2, persistence 0.5 and 3 octaves give (1, 1), (2, 0.5), (4, 0.25). The count is not
// limited here, so callers have to bound it first.
void FractalPerlin::rebuild_octave_table() {
    octave_table.clear();
    octave_table.reserve(octaves);
    for (std::uint64_t i = 0; i < octaves; ++i) {
        octave_table.push_back({integer_power(lacunarity, i), integer_power(persistence, i)});
    }
}

double FractalPerlin::sample_fractal(double x, double y, double k) const {
    if (octaves == 0) return perlin_noise_2d(permutation, x, y);
    double sum = 0.0;
    for (const OctaveEntry& o : octave_table) {
        const double f = k * o.frequency;
        // Amplitudes are not divided out: with persistence 0.5, three octaves can reach 1 + 0.5 +
        // 0.25 = 1.75 in magnitude.
        sum += o.amplitude * perlin_noise_2d(permutation, f * x, f * y);
    }
    return sum;
}

FractalPerlin new_perlin_noise(std::uint64_t seed) {
    FractalPerlin noise;
    noise.permutation.resize(kPerlinPermutationSize);
    std::iota(noise.permutation.begin(), noise.permutation.end(), 0u);
    SeededRng rng = seed_rng(seed);
    // Shuffling only reorders the identity, so each index still occurs exactly once.
    rng.shuffle_slice(noise.permutation);
    return noise;
}

}  // namespace corvale
