/*
 * Judges cells as places to found a settlement and searches a world for a good one. The search
 * walks from a random edge point toward the centre until it meets land, draws sample cells around
 * that point, drops those that are not viable or too near a founded site, and returns the
 * best-scoring one left. The world is only read; the generator is the one thing that changes. Its
 * draws all happen outside the parallel part, so equal inputs give the same site on any number of
 * threads.
 */
#include "halvane/src/lib/geography/site_selection.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/resource_query.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

// A walk is used up when it meets no land or when none of its samples qualifies; after this many
// the search gives up.
constexpr int kTries = 40;
constexpr int kSamples = 400;
// Half the side of the sampled square, in cells: 3000 / 31.25 = 96 km each way.
constexpr std::uint32_t kSampleRadius = 3000;

std::optional<std::uint16_t> resource_index(const corvale::GeneratedWorld& world, const std::string& id) {
    if (!world.resources.registry) return std::nullopt;
    return corvale::resource_index_of(*world.resources.registry, id);
}

// Centred chunk coordinates back to a cell, with 32-bit wrap.
std::uint32_t to_cell(std::int32_t chunk, std::uint32_t size) { return static_cast<std::uint32_t>(chunk) + size / 2; }

}  // namespace

bool river_at(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    // The bounds must be tested before the index is formed, or a column past the edge would read a
    // cell of a later row: in a world 6 wide, (7, 2) gives 2 * 6 + 7 = 19, which is the cell (1,
    // 3).
    if (x >= world.width || y >= world.height) return false;
    const std::uint64_t i = std::uint64_t{y} * world.width + x;
    return world.river_cells.contains(static_cast<std::uint32_t>(i));
}

bool lake_at(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    if (x >= world.width || y >= world.height) return false;
    const std::uint64_t i = std::uint64_t{y} * world.width + x;
    // The index is tested before it is narrowed, since 2^32 would otherwise turn into cell 0.
    return i <= 0xFFFFFFFFull && world.lake_depth.contains(static_cast<std::uint32_t>(i));
}

bool site_row_blocked(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                      std::uint32_t height, int dy) {
    // Signed 64-bit coordinates let the cell left of x = 0 come out as -1 and fail the bounds
    // test, where unsigned ones would wrap. A cell on the border is therefore always blocked.
    const std::int64_t cy = std::int64_t{y} + dy;
    for (int dx = -1; dx <= 1; ++dx) {
        const std::int64_t cx = std::int64_t{x} + dx;
        if (cx < 0 || cy < 0 || cx >= width || cy >= height || cx >= world.width || cy >= world.height) return true;
        const auto ux = static_cast<std::uint32_t>(cx);
        const auto uy = static_cast<std::uint32_t>(cy);
        // A lake cell reads as land, but a town cannot build on it: its
        // layout keeps clear of every lake cell and of the links between
        // them, which leaves no room for a block inside a lake.
        if (!corvale::is_land_at(world, ux, uy) || river_at(world, ux, uy) || lake_at(world, ux, uy)) return true;
    }
    return false;
}

bool site_viable(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height) {
    return !site_row_blocked(world, x, y, width, height, -1) && !site_row_blocked(world, x, y, width, height, 0) &&
           !site_row_blocked(world, x, y, width, height, 1);
}

std::vector<std::uint16_t> base_resource_indices(const corvale::GeneratedWorld& world) {
    std::vector<std::uint16_t> out;
    for (const char* id : {"fertile_soil", "wild_food", "fish"}) {
        if (auto index = resource_index(world, id)) out.push_back(*index);
    }
    return out;
}

float site_resource_score(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                          std::span<const std::uint16_t> preferred) {
    return site_resource_score(world, x, y, base_resource_indices(world), preferred);
}

float site_resource_score(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                          std::span<const std::uint16_t> base_indices, std::span<const std::uint16_t> preferred) {
    // Every resource reads 0 off the grid; on it, one sample of the cell
    // serves them all, as sampling is the costly part of each read.
    if (x >= world.width || y >= world.height || (base_indices.empty() && preferred.empty())) return 0.0f;
    const corvale::CellSample sample = corvale::sample_world_cell(world, x, y);
    // A preferred resource that is also a base one counts in both sums, 1.6 times in all. With
    // base 0.9 and preferred 0.5 the score is 0.3 + 0.9 = 1.2. The order of the additions matters,
    // as the tests compare the floats exactly.
    float base = 0.0f;
    for (std::uint16_t index : base_indices) base = base + corvale::resource_at_sampled_cell(world, index, x, y, sample);
    float p = 0.0f;
    for (std::uint16_t index : preferred) p = p + corvale::resource_at_sampled_cell(world, index, x, y, sample);
    return p * 0.6f + base;
}

// A repeated id is kept and then counts twice in the score.
std::vector<std::uint16_t> preferred_resource_indices(const corvale::GeneratedWorld& world,
                                                      const std::vector<std::string>& ids) {
    std::vector<std::uint16_t> out;
    for (const auto& id : ids) {
        if (auto index = resource_index(world, id)) out.push_back(*index);
    }
    return out;
}

// Each trait adds kilometres, which are doubled and turned into cells. With openness, nature
// affinity and militarism all 0.5 that is 5 + (20 + 7.5) = 32.5, then 65 km, then 2031.25 cells,
// cut to 2031 if the cap is higher.
std::uint32_t min_founding_distance(const pellmark::Culture& culture, float cap) {
    const auto& v = culture.values;
    float t = (1.0f - v.openness) * 10.0f + ((20.0f * v.nature_affinity + 10.0f) + 15.0f * v.militarism);
    t = t + t;
    t = t * kCellsPerKm;
    t = platform::nan_min(t, cap);  // a NaN cap leaves t as it is
    return platform::saturating_cast<std::uint32_t>(std::trunc(t));
}

std::optional<Cell> search_founding_site(const corvale::GeneratedWorld& world, SimRng& rng,
                                         std::span<const ChunkCoord> founded, std::span<const std::uint16_t> preferred,
                                         std::uint32_t distance) {
    const std::uint32_t w = world.width;
    const std::uint32_t h = world.height;
    if (w == 0 || h == 0) return std::nullopt;

    std::vector<Cell> sites;
    for (const ChunkCoord& c : founded) {
        const std::uint32_t gx = to_cell(c.x, w);
        const std::uint32_t gy = to_cell(c.y, h);
        // A founded chunk outside the world puts no limit on the search. In a world 40 wide, chunk
        // -20 is cell 0, while -21 wraps to the largest value, reads as -1 when signed and is
        // skipped.
        if (static_cast<std::int32_t>(gx) >= 0 && static_cast<std::int32_t>(gy) >= 0 && gx < w && gy < h) {
            sites.push_back(Cell{gx, gy});
        }
    }
    // Half the longer side, so a step moves at most one cell along either axis and the walk does
    // not jump over columns or rows.
    const std::int64_t steps = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::max(w, h) * 0.5)), 1);
    const double centre_x = w * 0.5;
    const double centre_y = h * 0.5;
    // Squares are compared to avoid a root. They need 128 bits, because the sum of two squared
    // 32-bit offsets can pass 64.
    const __int128 min_sq = static_cast<__int128>(distance) * distance;

    const std::vector<std::uint16_t> base = base_resource_indices(world);
    std::array<Cell, kSamples> samples;
    std::array<float, kSamples> scores;
    std::array<std::uint8_t, kSamples> candidate;

    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::uint64_t edge = rng.choose(4);
        double sx = 0.0;
        double sy = 0.0;
        switch (edge) {
            case 0: sx = static_cast<double>(rng.uniform(0, w)); sy = 0.0; break;
            case 1: sx = static_cast<double>(rng.uniform(0, w)); sy = h - 1.0; break;
            case 2: sx = 0.0; sy = static_cast<double>(rng.uniform(0, h)); break;
            default: sx = w - 1.0; sy = static_cast<double>(rng.uniform(0, h)); break;
        }
        const double step_x = (centre_x - sx) / static_cast<double>(steps);
        const double step_y = (centre_y - sy) / static_cast<double>(steps);
        std::optional<Cell> shore;
        for (std::int64_t i = 0; i <= steps; ++i) {
            const double px = std::round(sx + step_x * static_cast<double>(i));
            const double py = std::round(sy + step_y * static_cast<double>(i));
            // Rounding can leave the grid: in a world one cell wide the centre 0.5 rounds to 1,
            // and the clamp brings it back to 0.
            const auto cx = static_cast<std::uint32_t>(std::clamp(px, 0.0, w - 1.0));
            const auto cy = static_cast<std::uint32_t>(std::clamp(py, 0.0, h - 1.0));
            if (corvale::is_land_at(world, cx, cy)) {
                shore = Cell{cx, cy};
                break;
            }
        }
        if (!shore) continue;

        // Compared before subtracting so the lower bound cannot wrap below 0; the upper sums are
        // done in 64 bits for the same reason.
        const std::uint32_t x_lo = shore->x > kSampleRadius ? shore->x - kSampleRadius : 0;
        const std::uint32_t x_hi = std::min<std::uint64_t>(std::uint64_t{shore->x} + kSampleRadius, w - 1);
        const std::uint32_t y_lo = shore->y > kSampleRadius ? shore->y - kSampleRadius : 0;
        const std::uint32_t y_hi = std::min<std::uint64_t>(std::uint64_t{shore->y} + kSampleRadius, h - 1);
        // Every draw first, in order; the tests of the samples do not draw,
        // so they run in parallel and the best is picked in sample order.
        for (auto& s : samples) {
            s.x = static_cast<std::uint32_t>(rng.uniform_closed(x_lo, x_hi));
            s.y = static_cast<std::uint32_t>(rng.uniform_closed(y_lo, y_hi));
        }
        // Each index writes only its own entries of candidate and scores and the rest is
        // read-only, so the chunks need no lock.
        platform::parallel_chunks(0, kSamples, 25, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) {
                const Cell s = samples[i];
                bool ok = site_viable(world, s.x, s.y, w, h);
                for (const Cell& g : sites) {
                    if (!ok) break;
                    const __int128 dx = static_cast<std::int64_t>(g.x) - s.x;
                    const __int128 dy = static_cast<std::int64_t>(g.y) - s.y;
                    ok = dx * dx + dy * dy >= min_sq;
                }
                candidate[i] = ok ? 1 : 0;
                // A qualifying cell may score 0 too, which is why candidate is kept apart from the
                // score.
                scores[i] = ok ? site_resource_score(world, s.x, s.y, base, preferred) : 0.0f;
            }
        });
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < kSamples; ++i) {
            if (!candidate[i]) continue;
            // The strict comparison keeps the earliest sample on equal scores.
            if (!best || scores[i] > scores[*best]) best = i;
        }
        // The first walk with a candidate ends the search, so the site is the best of that walk's
        // samples and not of several walks.
        if (best) return samples[*best];
    }
    return std::nullopt;
}

}  // namespace halvane
