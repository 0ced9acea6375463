/*
 * Builds the tables that lattice_value reads. lattice_columns does the division and smoothing for
 * the columns once per lattice; prepare_lattice_row then hashes the corners above and below one
 * target row, so it must run again whenever y or the column range changes.
 */
#include "corvale/src/world/materialize_lattice.hpp"

#include <cmath>

#include "corvale/src/reconstruction/detail_noise.hpp"

namespace corvale {

namespace {

// The smoothed fraction of a position f inside a lattice cell of `period`.
float smoothed(std::uint64_t f, std::uint64_t period) {
    const float p = static_cast<float>(period);
    float t = static_cast<float>(f) / p;
    t = t < 1.0f ? t : 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

float corner(std::uint64_t seed, std::uint64_t i, std::uint64_t j) {
    const float v = static_cast<float>(lattice_hash(seed, i, j));
    // Maps hash 0 to -1 and 2^31 to 0; fma rounds just once.
    return std::fma(2.0f, v * 0x1p-32f, -1.0f);
}

}  // namespace

LatticeColumns lattice_columns(std::uint64_t seed, std::uint64_t period, std::uint32_t width) {
    LatticeColumns out;
    out.seed = seed;
    out.period = period;
    out.cell.resize(width);
    out.smooth.resize(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        out.cell[x] = static_cast<std::uint32_t>(x / period);
        out.smooth[x] = smoothed(x % period, period);
    }
    return out;
}

void prepare_lattice_row(const LatticeColumns& lattice, std::uint32_t y, std::uint32_t lo, std::uint32_t hi,
                         LatticeRow& row) {
    const std::uint64_t cy = y / lattice.period;
    row.smooth_y = smoothed(y % lattice.period, lattice.period);
    row.first_cell = lattice.cell[lo];
    // Needs lo <= hi < width. The extra corner is the one lattice_value reads at i + 1: period 10
    // with columns 5..25 touches cells 0..2 and needs 4 corners.
    const std::uint32_t cells = lattice.cell[hi] - row.first_cell + 2;
    row.top.resize(cells);
    row.bottom.resize(cells);
    for (std::uint32_t k = 0; k < cells; ++k) {
        const std::uint64_t i = std::uint64_t{row.first_cell} + k;
        row.top[k] = corner(lattice.seed, i, cy);
        row.bottom[k] = corner(lattice.seed, i, cy + 1);
    }
}

}  // namespace corvale
