#pragma once
// detail_value_noise evaluated along one target row without a division or a
// hash per cell: the column split (lattice column, smoothed fraction) is
// tabulated once per lattice, and the corner values of one row of lattice
// cells are hashed once per target row. Every value is the one
// detail_value_noise returns for the same cell, bit for bit: the same
// operations on the same operands.

#include <cstdint>
#include <vector>

namespace corvale {

// The x-dependent part of one lattice over target columns 0..width-1.
struct LatticeColumns {
    std::uint64_t seed = 0;
    std::uint64_t period = 2;
    std::vector<std::uint32_t> cell;  // col div period (fits: col is u32)
    std::vector<float> smooth;        // sx of the column
};

LatticeColumns lattice_columns(std::uint64_t seed, std::uint64_t period, std::uint32_t width);

// The corner values of one target row of a lattice, for the lattice columns
// a range of target columns touches.
struct LatticeRow {
    std::uint32_t first_cell = 0;  // lattice column of top[0]
    std::vector<float> top;        // corners (i, cy)
    std::vector<float> bottom;     // corners (i, cy + 1)
    float smooth_y = 0.0f;         // sy of the row
};

// Prepares `row` for target row y and target columns lo..hi (inclusive).
void prepare_lattice_row(const LatticeColumns& lattice, std::uint32_t y, std::uint32_t lo, std::uint32_t hi,
                         LatticeRow& row);

// detail_value_noise(lattice.seed, lattice.period, x, y) for a column x in
// the prepared range.
inline float lattice_value(const LatticeColumns& lattice, const LatticeRow& row, std::uint32_t x) {
    const std::uint32_t i = lattice.cell[x] - row.first_cell;
    const float sx = lattice.smooth[x];
    const float c00 = row.top[i];
    const float c10 = row.top[i + 1];
    const float c01 = row.bottom[i];
    const float c11 = row.bottom[i + 1];
    const float top = c00 + sx * (c10 - c00);
    const float bottom = c01 + sx * (c11 - c01);
    return top + row.smooth_y * (bottom - top);
}

}  // namespace corvale
