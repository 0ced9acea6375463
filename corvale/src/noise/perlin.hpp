#pragma once
// Two-dimensional gradient noise over a shuffled 16384-entry permutation,
// and the seeded multi-octave noise built on it. A configured FractalPerlin
// is read-only and is sampled by parallel kernels without locks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvale {

inline constexpr std::size_t kPerlinPermutationSize = 16384;
inline constexpr std::uint64_t kPerlinIndexMask = kPerlinPermutationSize - 1;

// The fade curve 6t^5 - 15t^4 + 10t^3 and the interpolation a + t(b - a),
// each formed with fused multiply-adds.
double perlin_fade(double t);
double perlin_lerp(double t, double a, double b);

// One octave at (x, y). The permutation must hold 16384 entries; only the
// low 14 bits of sums formed from them are used. The result lies in
// [-1, 1] and is exactly 0 at integer points.
double perlin_noise_2d(std::span<const std::uint32_t> permutation, double x, double y);

struct OctaveEntry {
    double frequency = 0.0;
    double amplitude = 0.0;
    friend bool operator==(const OctaveEntry&, const OctaveEntry&) = default;
};

// base^exponent by square-and-multiply, so base^0 = 1 even for base 0.
double integer_power(double base, std::uint64_t exponent);

struct FractalPerlin {
    // A permutation of 0 .. 16383.
    std::vector<std::uint32_t> permutation;
    // Entry i = (lacunarity^i, persistence^i), i = 0 .. octaves - 1.
    std::vector<OctaveEntry> octave_table;
    double lacunarity = 0.0;
    std::uint64_t octaves = 0;
    double persistence = 0.0;

    // Each setter stores its value and rebuilds the table; the final table
    // depends only on the three values, not on the order of the calls.
    void set_lacunarity(double value);
    void set_persistence(double value);
    void set_octaves(std::uint64_t value);
    void rebuild_octave_table();

    // The unnormalised octave sum at (x, y) for the inverse feature size k;
    // with 0 octaves the raw sample at the unscaled point (k unused).
    double sample_fractal(double x, double y, double k) const;

    friend bool operator==(const FractalPerlin&, const FractalPerlin&) = default;
};

// The identity 0 .. 16383 shuffled by seed_rng(seed); an empty octave table
// and lacunarity, octaves and persistence 0.
FractalPerlin new_perlin_noise(std::uint64_t seed);

}  // namespace corvale
