#pragma once
// Plate motion and the classification of the boundaries between plates:
// which neighbouring plates converge, diverge or slide past each other, and
// which grid cells lie on the boundary of each plate pair.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/tectonic_plates/delaunay.hpp"

namespace corvale {

// One random motion vector per plate, drawn from seed_rng(seed): speed from
// [0, max_speed), direction components from [-speed, speed).
std::vector<PlateVector> draw_plate_vectors(std::uint64_t seed, std::size_t plate_count, float max_speed);

// One record per diagram edge whose sites lie on different plates, in
// diagram order. A site outside the grid is a broken invariant.
std::vector<PlateBoundary> classify_plate_boundaries(std::span<const DiagramEdge> diagram,
                                                     std::span<const std::uint16_t> plate_ids,
                                                     std::uint32_t width,
                                                     std::span<const PlateVector> plate_vectors,
                                                     float divergence_threshold);

// A converging or diverging boundary that may raise land.
struct ActiveBoundary {
    float normal_speed = 0.0f;
    std::uint16_t plate_a = 0;  // plate under site_a
    std::uint16_t plate_b = 0;  // plate under site_b
    float weight = 0.0f;        // by how many of the two plates are continental
    friend bool operator==(const ActiveBoundary&, const ActiveBoundary&) = default;
};

std::vector<ActiveBoundary> active_boundaries(std::span<const PlateBoundary> boundaries,
                                              std::span<const std::uint16_t> plate_ids, std::uint32_t width,
                                              const std::vector<bool>& continental);

// Key of an unordered plate pair: (lower id << 16) | higher id.
inline std::uint32_t plate_pair_key(std::uint16_t a, std::uint16_t b) {
    const std::uint32_t lo = a < b ? a : b;
    const std::uint32_t hi = a < b ? b : a;
    return (lo << 16) | hi;
}

using BoundaryCellsByPair = std::unordered_map<std::uint32_t, std::vector<std::uint64_t>>;

// Every cell with a 4-neighbour on another plate, filed in row-major order
// under the pair with its first such neighbour (left, right, up, down).
// Plates at or above plate_count are ignored.
BoundaryCellsByPair boundary_cells_by_pair(std::span<const std::uint16_t> plate_ids, std::uint32_t width,
                                           std::uint32_t height, std::size_t plate_count);

}  // namespace corvale
