/*
 * Scatters region seeds over eligible land so that denser areas get closer seeds, by Poisson-disc
 * sampling with a varying radius. Random throws find a first seed; growth then tries points around
 * the active seeds until none has room left, and throwing resumes to reach land that growth could
 * not. A background grid of seed indices limits each distance test to nearby seeds. One generator
 * drives all draws in sequence, so adding, removing or reordering a draw changes the layout for a
 * given seed.
 */
#include "corvale/src/regions/density_seeds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corvale/src/noise/seeded_rng.hpp"
#include "platform/cancel.hpp"
#include "platform/numeric.hpp"

namespace corvale {

namespace {

// Seed indices are stored as 32-bit values, so this one must never be a real index.
constexpr std::uint32_t kEmptySlot = std::numeric_limits<std::uint32_t>::max();
constexpr float kTwoPi = 6.2831855f;
constexpr float kSqrt2 = 1.4142135f;

// One seed per acceleration cell at most: every radius is at least r_min
// and the cell's diagonal is r_min.
struct SeedGrid {
    float cell = 1.0f;
    std::size_t gw = 1;
    std::size_t gh = 1;
    std::int64_t reach = 0;  // grid cells searched beyond the own one, minus 1
    std::vector<std::uint32_t> slots;

    // The clamp to the last column covers an x close to the right edge whose division rounds up to
    // gw.
    std::size_t column(float x) const { return std::min(platform::saturating_cast<std::size_t>(std::floor(x / cell)), gw - 1); }
    std::size_t row(float y) const { return std::min(platform::saturating_cast<std::size_t>(std::floor(y / cell)), gh - 1); }
};

// r_min must be above 0, which seed_spacing ensures. With r_min 10 and r_max 20 on a width of 100,
// a cell is about 7.07 wide, gw is 15 and reach is 3.
SeedGrid make_grid(const SeedSpacing& sp, std::uint32_t width, std::uint32_t height) {
    SeedGrid g;
    g.cell = sp.r_min / kSqrt2;
    g.gw = std::max<std::size_t>(platform::saturating_cast<std::size_t>(std::ceil(static_cast<float>(width) / g.cell)), 1);
    g.gh = std::max<std::size_t>(platform::saturating_cast<std::size_t>(std::ceil(static_cast<float>(height) / g.cell)), 1);
    // Saturating to 32 bits leaves room in the 64-bit reach for the later additions and
    // subtractions.
    g.reach = platform::saturating_cast<std::int32_t>(std::ceil(sp.r_max / g.cell));
    g.slots.assign(g.gw * g.gh, kEmptySlot);
    return g;
}

// points and grid.slots change together: a slot holds the index of its seed in points. The input
// is held by reference and must outlive this object.
struct SeedProcess {
    const DensitySeedInput& in;
    SeedGrid grid;
    std::vector<SeedPoint> points;

    // The candidate at (x, y) with its radius when it may be accepted.
    bool acceptable(float x, float y, SeedPoint& out) const {
        // Written as a negated test so that a NaN coordinate is refused too.
        if (!(x >= 0.0f && x < static_cast<float>(in.width) && y >= 0.0f && y < static_cast<float>(in.height))) return false;
        // The min matters for very wide grids, where the width as a float can round up past the
        // last column.
        const std::size_t cx = std::min(platform::saturating_cast<std::size_t>(std::floor(x)), std::size_t{in.width} - 1);
        const std::size_t cy = std::min(platform::saturating_cast<std::size_t>(std::floor(y)), std::size_t{in.height} - 1);
        const std::size_t cell = cy * in.width + cx;
        if (in.eligible[cell] == 0) return false;
        const float r = seed_radius(in.spacing, in.density[cell]);
        const auto gx = static_cast<std::int64_t>(grid.column(x));
        const auto gy = static_cast<std::int64_t>(grid.row(y));
        // No two seeds conflict beyond r_max, which spans at most reach grid cells, so the extra
        // cell is a margin.
        const std::int64_t span = grid.reach + 1;
        const std::int64_t y_lo = std::max<std::int64_t>(gy - span, 0);
        const std::int64_t y_hi = std::min<std::int64_t>(gy + span, static_cast<std::int64_t>(grid.gh) - 1);
        const std::int64_t x_lo = std::max<std::int64_t>(gx - span, 0);
        const std::int64_t x_hi = std::min<std::int64_t>(gx + span, static_cast<std::int64_t>(grid.gw) - 1);
        for (std::int64_t sy = y_lo; sy <= y_hi; ++sy) {
            const std::uint32_t* slot = grid.slots.data() + static_cast<std::size_t>(sy) * grid.gw;
            for (std::int64_t sx = x_lo; sx <= x_hi; ++sx) {
                const std::uint32_t q = slot[sx];
                if (q == kEmptySlot) continue;
                const SeedPoint& p = points[q];
                // The larger radius decides, so a candidate with radius 5 at distance 8 from a
                // seed of radius 10 is refused. A distance exactly equal to the radius is allowed.
                if (std::hypot(x - p.x, y - p.y) < platform::nan_max(r, p.radius)) return false;
            }
        }
        out = {x, y, r};
        return true;
    }

    // Accepts a point; false when that would exceed the seed limit.
    bool accept(const SeedPoint& p) {
        if (points.size() >= in.max_seeds) return false;
        // The slot takes the size before the push, which is the index the new point is about to
        // get.
        grid.slots[grid.row(p.y) * grid.gw + grid.column(p.x)] = static_cast<std::uint32_t>(points.size());
        points.push_back(p);
        return true;
    }
};

}  // namespace

// A base distance of 40 at world span 1000 and strength 3 gives r0 = 40 and a dense spacing of 10,
// above the floor of 6, so radii run from 10 to 40. Strength 9 would give 4, and the floor of 6
// takes over.
SeedSpacing seed_spacing(const RegionsSettings& s, double world_span) {
    SeedSpacing sp;
    const double base = static_cast<double>(s.minimal_distance_between_region_seeds) * world_span / 1000.0;
    sp.r0 = static_cast<float>(platform::nan_max(base, 1.0));
    const float dense = sp.r0 / (1.0f + platform::nan_max(s.density_strength, 0.0f));
    const float floor = 0.15f * sp.r0;
    // The spacing at full density unless the floor is larger (NaN keeps it).
    sp.r_low = floor > dense ? floor : dense;
    sp.r_min = platform::nan_max(sp.r_low, 0.5f);
    sp.r_max = platform::nan_max(sp.r_low, sp.r0);
    return sp;
}

// Linear from r_max at density 0 to r_min at density 1; between 40 and 10, density 0.5 gives 25.
float seed_radius(const SeedSpacing& sp, float density) {
    return sp.r_max + (sp.r_min - sp.r_max) * std::clamp(density, 0.0f, 1.0f);
}

// density and eligible must cover width * height cells, since they are indexed without a length
// check.
platform::Result<std::vector<SeedPoint>> place_density_seeds(const DensitySeedInput& in) {
    // An empty grid has no place to draw from.
    if (in.width == 0 || in.height == 0) return platform::fail(kNoRegionSeedMessage);
    const auto too_many = [&] {
        return platform::fail(fmt::format("regions generation produced more than {} seeds", in.max_seeds));
    };

    SeedProcess proc{in, make_grid(in.spacing, in.width, in.height), {}};
    SeededRng rng = seed_rng(in.seed);
    std::vector<std::uint32_t> active;
    std::uint32_t failures = 0;
    const float width = static_cast<float>(in.width);
    const float height = static_cast<float>(in.height);
    SeedPoint candidate;

    platform::CancelPoll poll(256);
    while (true) {
        poll();
        if (active.empty()) {
            // Counts failures in a row: any accepted throw resets it, so each restart after growth
            // has the full allowance again.
            if (failures >= kMaxRandomSeedFailures) break;
            const float x = width * rng.range_f32(1.0f);
            const float y = height * rng.range_f32(1.0f);
            if (proc.acceptable(x, y, candidate)) {
                if (!proc.accept(candidate)) return too_many();
                active.assign(1, static_cast<std::uint32_t>(proc.points.size() - 1));
                failures = 0;
            } else {
                ++failures;
            }
            continue;
        }
        const auto k = static_cast<std::size_t>(rng.index_below(active.size()));
        const SeedPoint p = proc.points[active[k]];
        bool grown = false;
        // The first success ends the turn and the parent stays active, so it can be picked again.
        // With samples_per_seed 0 every seed retires at once and only random throws place seeds.
        for (std::uint32_t attempt = 0; attempt < in.samples_per_seed; ++attempt) {
            const float angle = kTwoPi * rng.range_f32(1.0f);
            // The square root spreads points evenly by area over the ring from one to two radii: a
            // draw of 0 gives 1 radius, 0.5 about 1.58, and 1 gives 2.
            const float d = p.radius * std::sqrt(1.0f + 3.0f * rng.unit_f32());
            const float x = p.x + d * std::cos(angle);
            const float y = p.y + d * std::sin(angle);
            if (proc.acceptable(x, y, candidate)) {
                if (!proc.accept(candidate)) return too_many();
                active.push_back(static_cast<std::uint32_t>(proc.points.size() - 1));
                grown = true;
                break;
            }
        }
        if (!grown) {
            // Overwriting with the last entry removes in constant time. The order of the list
            // decides which seed a later draw picks, so another way of removing would change the
            // layout.
            active[k] = active.back();
            active.pop_back();
        }
    }
    if (proc.points.empty()) return platform::fail(kNoRegionSeedMessage);
    // points is a member of proc, so without the move the vector would be copied.
    return std::move(proc.points);
}

}  // namespace corvale
