/*
 * Classifies every cell by the nearest recorded plate boundary, or by its plate's crust when none
 * is close enough. Boundary records are first reduced to one kind per plate pair; that table is
 * then used to mark border cells with 0 in one of three fields, one for each kind. A distance
 * transform turns the marks into distances, and the last pass compares the three for each cell.
 * The steps must keep this order, since each reads what the previous one finished.
 */
#include "corvale/src/resources/geology.hpp"

#include <cmath>
#include <cstddef>
#include <span>
#include <unordered_map>

#include "corvale/src/raster/distance_transform.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// (smaller plate id, larger plate id) packed into one word.
std::uint32_t pair_key(std::uint16_t a, std::uint16_t b) {
    // Ordering the ids makes the key the same from both sides of a border: (3, 7) and (7, 3) both
    // give 3 * 65536 + 7 = 196615.
    const std::uint32_t lo = a < b ? a : b;
    const std::uint32_t hi = a < b ? b : a;
    return (lo << 16) | hi;
}

// Grain of the parallel row loops. It affects how the work is split but not the result, as each
// row writes only its own cells.
constexpr std::size_t kRowGrain = 16;

using PairClasses = std::unordered_map<std::uint32_t, PlateBoundaryClass>;

// The last record of a plate pair decides its kind. Plate ids are read from
// the raster under the sites, not from the record.
PairClasses plate_pair_classes(const LandValueField& land, const std::vector<PlateBoundary>& boundaries) {
    PairClasses pairs;
    const std::uint64_t w = land.width;
    const std::uint64_t cells = w * static_cast<std::uint64_t>(land.height);
    for (const PlateBoundary& b : boundaries) {
        // Held in 64 bits so that the index below can't overflow: even with a row, a width and a
        // column of 2^32 - 1 the result stays under 2^64.
        const std::uint64_t ax = platform::saturating_cast<std::uint32_t>(b.site_a[0]);
        const std::uint64_t ay = platform::saturating_cast<std::uint32_t>(b.site_a[1]);
        const std::uint64_t bx = platform::saturating_cast<std::uint32_t>(b.site_b[0]);
        const std::uint64_t by = platform::saturating_cast<std::uint32_t>(b.site_b[1]);
        const std::uint64_t ia = ay * w + ax;
        const std::uint64_t ib = by * w + bx;
        // Skipped before the table is touched, so such a record leaves the kind set by an earlier
        // one in place.
        if (ia >= cells || ib >= cells) continue;
        // Two sites on one plate store a key of equal ids, which the marking step never looks up
        // because it skips neighbours on the same plate.
        pairs[pair_key(land.plate_ids[ia], land.plate_ids[ib])] = b.class_;
    }
    return pairs;
}

// Sets 0 in the field of the pair's kind on every cell that has a neighbour
// on another plate of a known pair. Rows are independent: each writes only
// its own cells.
void mark_boundary_cells(const LandValueField& land, const PairClasses& pairs, float* convergent, float* divergent,
                         float* transform) {
    if (pairs.empty()) return;
    const std::uint32_t w = land.width;
    const std::uint32_t h = land.height;
    const std::uint16_t* ids = land.plate_ids.data();
    platform::parallel_chunks(0, h, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        // Border cells mostly see the same pair again; skip the hash then.
        std::uint32_t cached_key = 0xFFFFFFFFu;
        // Null also remembers that the current pair has no record, so repeated misses skip the
        // hash too. The starting key would need both ids to be 65535, and equal ids return before
        // the comparison, so it can't match by accident.
        const PlateBoundaryClass* cached = nullptr;
        for (std::size_t y = y0; y < y1; ++y) {
            const std::size_t row = y * w;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t i = row + x;
                const std::uint16_t p = ids[i];
                // Marks only the cell being visited. The neighbour marks itself when its own turn
                // comes, which gives a border two cells wide without writing into another chunk's
                // rows.
                auto look = [&](std::size_t n) {
                    const std::uint16_t q = ids[n];
                    if (q == p) return;
                    const std::uint32_t key = pair_key(p, q);
                    if (key != cached_key) {
                        const auto it = pairs.find(key);
                        cached_key = key;
                        cached = it == pairs.end() ? nullptr : &it->second;
                    }
                    if (cached == nullptr) return;
                    // A cell touching several plates can get a 0 in more than one field; classify
                    // settles such ties.
                    switch (*cached) {
                        case PlateBoundaryClass::divergent: divergent[i] = 0.0f; break;
                        case PlateBoundaryClass::convergent: convergent[i] = 0.0f; break;
                        default: transform[i] = 0.0f; break;
                    }
                };
                // The guards keep the first and last columns from reading a cell of the adjacent
                // row.
                if (x > 0) look(i - 1);
                if (x + 1 < w) look(i + 1);
                if (y > 0) look(i - w);
                if (y + 1 < h) look(i + w);
            }
        }
    });
}

// Nearest boundary kind within the margin, else the plate's crust. Exact
// ties: convergent over divergent over transform.
GeologyClass classify(float c, float d, float t, float margin_threshold, std::uint16_t plate,
                      const std::vector<bool>& continental) {
    float nearest = c;
    GeologyClass margin = GeologyClass::ConvergentMargin;
    if (d < c) {
        nearest = d;
        margin = GeologyClass::DivergentRift;
    }
    if (t < nearest) {
        nearest = t;
        margin = GeologyClass::TransformFault;
    }
    // The edge is included: a cell at distance 2 with a threshold of 2 is still margin.
    if (margin_threshold >= nearest) return margin;
    // A plate id past the end of the flags counts as oceanic; the bound is tested before the flag
    // is read.
    const bool on_continent = plate < continental.size() && continental[plate];
    return on_continent ? GeologyClass::ContinentalInterior : GeologyClass::OceanicCrust;
}

}  // namespace

platform::Result<GeologyMap> build_geology_map(const LandValueField& land, const std::vector<PlateBoundary>& boundaries,
                                               float tectonic_margin_width, double world_span) {
    if (!std::isfinite(tectonic_margin_width) || tectonic_margin_width < 0.0f) {
        return platform::fail("tectonic margin width must be finite and non-negative");
    }
    if (!std::isfinite(world_span) || !(world_span > 0.0)) {
        return platform::fail("resource world scale must be finite and positive");
    }
    const std::uint64_t cells = static_cast<std::uint64_t>(land.width) * static_cast<std::uint64_t>(land.height);
    // Tested before the zero-size check, so ids supplied for an empty grid are reported as a shape
    // mismatch. The later passes index plate_ids by cell and depend on this equality.
    if (cells != land.plate_ids.size()) {
        return platform::fail("plate raster shape does not match geology world size");
    }
    if (land.width == 0 || land.height == 0) {
        return platform::fail("geology map dimensions must be non-zero");
    }

    const PairClasses pairs = plate_pair_classes(land, boundaries);

    const std::size_t n = static_cast<std::size_t>(cells);
    // One field per kind, because a single merged field would lose which kind is nearest. Unmarked
    // cells start as unreached.
    platform::Raster<float> convergent(n, kDistanceUnreached);
    platform::Raster<float> divergent(n, kDistanceUnreached);
    platform::Raster<float> transform(n, kDistanceUnreached);
    mark_boundary_cells(land, pairs, convergent.data(), divergent.data(), transform.data());

    // Works in place: afterwards each field holds the distance in cells to its nearest mark.
    distance_transform(std::span<float>(convergent), land.width, land.height);
    distance_transform(std::span<float>(divergent), land.width, land.height);
    distance_transform(std::span<float>(transform), land.width, land.height);

    // Thousandths of the world span, in f32.
    const float margin_threshold = static_cast<float>(world_span) * tectonic_margin_width / 1000.0f;

    GeologyMap map;
    map.width = land.width;
    map.height = land.height;
    map.geology.resize(n);
    const std::size_t w = land.width;
    platform::parallel_chunks(0, land.height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * w; i < y1 * w; ++i) {
            map.geology[i] = classify(convergent[i], divergent[i], transform[i], margin_threshold, land.plate_ids[i],
                                      land.continental);
        }
    });
    return map;
}

}  // namespace corvale
