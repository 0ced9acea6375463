/*
 * Turns a plate diagram and random plate motion into the data that uplift works from.
 * draw_plate_vectors gives each plate a motion, classify_plate_boundaries compares the motions on
 * the two sides of an edge, and active_boundaries keeps and weighs the records that are not
 * transforms. boundary_cells_by_pair separately lists the grid cells along each plate pair, and
 * plate_pair_key joins the two results. The calls must share one plate id grid and width, because
 * sites are looked up in it again at each stage.
 */
#include "corvale/src/elevation/plate_boundaries.hpp"

#include <cmath>
#include <string>

#include "corvale/src/noise/seeded_rng.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace corvale {

namespace {

// Only x needs its own upper check: in a 2 x 2 grid (2, 0) would otherwise alias cell 2, the start
// of the next row. A y past the last row shows in the index, as (0, 2) gives 4 of 4 cells.
std::size_t site_cell(std::int64_t x, std::int64_t y, std::uint32_t width, std::size_t cells) {
    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(width)) platform::fatal("plate boundary site lies outside the grid");
    const auto index = static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(y);
    if (index >= cells) platform::fatal("plate boundary site lies outside the grid");
    return static_cast<std::size_t>(index);
}

const PlateVector& vector_of(std::span<const PlateVector> vectors, std::uint16_t plate) {
    if (plate >= vectors.size()) platform::fatal("plate id beyond the plate count");
    return vectors[plate];
}

}  // namespace

std::vector<PlateVector> draw_plate_vectors(std::uint64_t seed, std::size_t plate_count, float max_speed) {
    SeededRng rng = seed_rng(seed);
    std::vector<PlateVector> vectors(plate_count);
    for (auto& v : vectors) {
        // Separate statements fix the order of the draws: speed, then x, then y. One draw more or
        // less would shift the motion of the plates that follow.
        const float u1 = rng.range_f32(1.0f);
        const float u2 = rng.range_f32(1.0f);
        const float u3 = rng.range_f32(1.0f);
        const float speed = max_speed * u1;
        v = PlateVector{speed * (2.0f * u2 - 1.0f), speed * (2.0f * u3 - 1.0f)};
    }
    return vectors;
}

std::vector<PlateBoundary> classify_plate_boundaries(std::span<const DiagramEdge> diagram,
                                                     std::span<const std::uint16_t> plate_ids,
                                                     std::uint32_t width,
                                                     std::span<const PlateVector> plate_vectors,
                                                     float divergence_threshold) {
    std::vector<PlateBoundary> out;
    for (const DiagramEdge& edge : diagram) {
        const std::uint16_t pa = plate_ids[site_cell(edge.site_a.x, edge.site_a.y, width, plate_ids.size())];
        const std::uint16_t pb = plate_ids[site_cell(edge.site_b.x, edge.site_b.y, width, plate_ids.size())];
        if (pa == pb) continue;
        const PlateVector& va = vector_of(plate_vectors, pa);
        const PlateVector& vb = vector_of(plate_vectors, pb);

        const float dx = static_cast<float>(edge.site_b.x - edge.site_a.x);
        const float dy = static_cast<float>(edge.site_b.y - edge.site_a.y);
        const float len = std::hypot(dx, dy);
        float ux = 0.0f;
        float uy = 0.0f;
        if (len != 0.0f) {
            ux = dx / len;
            uy = dy / len;
        }
        // Motion of plate a as seen from plate b. Its part along the line from site a to site b is
        // positive when the plates close in: (1, 0) against (-1, 0) with b to the right gives 2.
        // Swapping a and b flips both vectors and leaves the sign alone.
        const float rx = va.x - vb.x;
        const float ry = va.y - vb.y;
        const float normal = rx * ux + ry * uy;
        const float tangential = ry * ux - rx * uy;

        PlateBoundaryClass cls = PlateBoundaryClass::transform;
        // Sliding wins ties and is tested first, so a fast but mostly sideways motion stays a
        // transform. Otherwise the normal speed must exceed the threshold strictly; 0.05 against
        // 0.1 keeps the initial class.
        if (std::fabs(tangential) >= std::fabs(normal)) cls = PlateBoundaryClass::transform;
        else if (normal > divergence_threshold) cls = PlateBoundaryClass::convergent;
        else if (normal < -divergence_threshold) cls = PlateBoundaryClass::divergent;

        PlateBoundary b;
        b.kind = static_cast<std::uint64_t>(edge.kind);
        b.a = {edge.a.x, edge.a.y};
        b.b = {edge.b.x, edge.b.y};
        b.relative_motion = {rx, ry};
        b.site_a = {static_cast<float>(edge.site_a.x), static_cast<float>(edge.site_a.y)};
        b.site_b = {static_cast<float>(edge.site_b.x), static_cast<float>(edge.site_b.y)};
        // The sign is kept, because compute_uplift multiplies by it to decide whether the boundary
        // raises land.
        b.normal_speed = normal;
        b.class_ = cls;
        out.push_back(b);
    }
    return out;
}

std::vector<ActiveBoundary> active_boundaries(std::span<const PlateBoundary> boundaries,
                                              std::span<const std::uint16_t> plate_ids, std::uint32_t width,
                                              const std::vector<bool>& continental) {
    const std::size_t plate_count = continental.size();
    std::vector<ActiveBoundary> out;
    // Records hold their sites as floats; whole coordinates up to 2^24 come back exactly.
    auto cell_under = [&](const std::array<float, 2>& site) {
        return site_cell(platform::saturating_cast<std::int64_t>(site[0]),
                         platform::saturating_cast<std::int64_t>(site[1]), width, plate_ids.size());
    };
    for (const PlateBoundary& b : boundaries) {
        const std::uint16_t pa = plate_ids[cell_under(b.site_a)];
        const std::uint16_t pb = plate_ids[cell_under(b.site_b)];
        // A plate id without a continental entry is skipped here, whereas
        // classify_plate_boundaries stops the program on an id without a vector.
        if (pa == pb || pa >= plate_count || pb >= plate_count) continue;
        if (b.class_ == PlateBoundaryClass::transform) continue;
        const int continental_count = (continental[pa] ? 1 : 0) + (continental[pb] ? 1 : 0);
        float weight = 0.0f;
        if (b.class_ == PlateBoundaryClass::convergent) {
            // The weight scales the rise linearly: at equal speed two converging plates that are
            // not continental raise 0.15 of what two continental ones do.
            weight = continental_count == 2 ? 1.0f : (continental_count == 1 ? 0.4f : 0.15f);
        } else {
            weight = continental_count >= 1 ? 1.0f : 0.8f;
        }
        out.push_back(ActiveBoundary{b.normal_speed, pa, pb, weight});
    }
    return out;
}

BoundaryCellsByPair boundary_cells_by_pair(std::span<const std::uint16_t> plate_ids, std::uint32_t width,
                                           std::uint32_t height, std::size_t plate_count) {
    BoundaryCellsByPair pairs;
    const std::size_t w = width;
    for (std::size_t y = 0; y < height; ++y) {
        platform::check_cancelled();
        const std::uint16_t* row = plate_ids.data() + y * w;
        // The rows around this one; only formed where they exist.
        const std::uint16_t* above = y > 0 ? row - w : nullptr;
        const std::uint16_t* below = y + 1 < height ? row + w : nullptr;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint16_t a = row[x];
            if (a >= plate_count) continue;
            auto other = [&](std::uint16_t b) { return b != a && b < plate_count; };
            std::uint16_t b = 0;
            bool found = false;
            // A cell touching several plates is filed once, so changing the order of these tests
            // moves cells to other pairs and changes where land rises.
            if (x > 0 && other(row[x - 1])) {
                b = row[x - 1];
                found = true;
            } else if (x + 1 < w && other(row[x + 1])) {
                b = row[x + 1];
                found = true;
            } else if (above && other(above[x])) {
                b = above[x];
                found = true;
            } else if (below && other(below[x])) {
                b = below[x];
                found = true;
            }
            // The key ignores the order of a and b, so cells from both sides of a boundary share
            // one list.
            if (found) pairs[plate_pair_key(a, b)].push_back(y * w + x);
        }
    }
    return pairs;
}

}  // namespace corvale
