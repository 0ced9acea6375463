/*
 * Turns flow and slope into a river mask. Each land cell is scored by its flow divided by a
 * multiplier that depends on its local slope relative to the map's reference slope, and the cells
 * at or above a rank-based threshold become candidates. Thinning then drops weaker candidates near
 * a stronger, unrelated one, and a last pass carries the remaining marks along the receivers. That
 * order matters: the continuation comes after thinning so that it can close the gaps thinning
 * leaves downstream of a kept cell.
 */
#include "corvale/src/hydrology/rivers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corvale/src/hydrology/hydrology.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Lower bound for divisors: on a completely flat map the mean slope is 0, and dividing by it would
// give NaN.
constexpr float kTinyPositive = 1.0f / 8388608.0f;  // 2^-23
// Cells per task of the per-cell scoring.
constexpr std::size_t kCellGrain = std::size_t{1} << 15;

// Land for the classification: a NaN value is not land.
bool is_river_land(std::span<const float> cell_values, std::size_t i, float water_level_threshold) {
    // An index past the end of the values reads as 0, which is land only when the threshold is 0
    // or less.
    const float v = i < cell_values.size() ? cell_values[i] : 0.0f;
    return v >= water_level_threshold;
}

// True when `to` is reached from `from` within `steps` receiver steps.
bool downstream_within(std::span<const std::uint32_t> receiver, std::size_t from, std::size_t to,
                       std::int64_t steps) {
    // The start cell itself is not compared, so with steps = 1 only the direct receiver counts.
    // The step limit also ends the walk if the receivers form a loop.
    std::size_t cur = from;
    for (std::int64_t s = 0; s < steps; ++s) {
        const std::uint32_t r = receiver[cur];
        if (r == kNoReceiver) return false;
        if (r >= receiver.size()) platform::fatal("receiver beyond the grid");
        cur = r;
        if (cur == to) return true;
    }
    return false;
}

}  // namespace

float local_slope(std::span<const float> surface, std::span<const std::uint32_t> receiver, std::uint32_t width,
                  std::size_t i) {
    const std::uint32_t r = receiver[i];
    if (r == kNoReceiver) return 0.0f;
    if (r >= surface.size()) platform::fatal("receiver beyond the surface");
    // Signed, because the receiver may lie to the right or below. With width 10, i = 23 and r =
    // 34, dx and dy are both -1 and the distance is about 1.414.
    const auto dx = static_cast<std::int64_t>(i % width) - static_cast<std::int64_t>(r % width);
    const auto dy = static_cast<std::int64_t>(i / width) - static_cast<std::int64_t>(r / width);
    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    // A receiver higher than the cell gives slope 0, not a negative one. The distance floor of 1
    // avoids a division by zero when a cell is its own receiver.
    return platform::nan_max(surface[i] - surface[r], 0.0f) / platform::nan_max(distance, 1.0f);
}

float reference_slope(std::span<const float> surface, std::span<const std::uint32_t> receiver,
                      std::span<const float> cell_values, float water_level_threshold, std::uint32_t width,
                      std::uint32_t height) {
    const std::size_t cells = std::min(surface.size(), static_cast<std::size_t>(width) * height);
    // Summed in double and in index order on one thread, so the rounding, and with it each score,
    // doesn't vary with the thread count.
    double sum = 0.0;
    std::uint64_t count = 0;
    platform::CancelPoll poll;
    for (std::size_t i = 0; i < cells; ++i) {
        poll();
        // Cells without a receiver have slope 0 by definition; counting them would pull the mean
        // down.
        if (!is_river_land(cell_values, i, water_level_threshold) || receiver[i] == kNoReceiver) continue;
        sum += static_cast<double>(local_slope(surface, receiver, width, i));
        ++count;
    }
    if (count == 0) return kTinyPositive;
    const auto mean = static_cast<float>(sum / static_cast<double>(count));
    return platform::nan_max(mean * 1.5f, kTinyPositive);
}

float river_score(const RiverScoring& s, std::size_t i) {
    const float slope = local_slope(s.surface, s.receiver, s.width, i);
    // Position between flat (0) and steep (1), reaching 1 at the reference slope. With multipliers
    // 2 flat and 1 steep, a slope of half the reference gives t = 0.5 and m = 1.5, so a flow of 30
    // scores 20.
    const float t = platform::nan_min(platform::nan_max(slope / s.reference_slope, 0.0f), 1.0f);
    const float m = s.flat_multiplier + t * (s.steep_multiplier - s.flat_multiplier);
    return s.flow[i] / platform::nan_max(m, kTinyPositive);
}

std::int64_t river_thinning_cells(std::uint32_t river_thinning_radius, float cell_length) {
    const auto cells = platform::round_to<std::int64_t>(static_cast<float>(river_thinning_radius) / cell_length);
    // On coarse grids the ratio can round to 0, as 1 / 4 does; the window would then hold only the
    // cell itself and thin nothing.
    return std::max<std::int64_t>(cells, 1);
}

// Greedy: candidates are visited from strongest to weakest, and each is tested only against cells
// already kept. A dropped cell therefore never suppresses another.
platform::Raster<std::uint8_t> thin_river_cells(std::span<const std::uint8_t> candidate,
                                                std::span<const float> flow,
                                                std::span<const std::uint32_t> receiver, std::uint32_t width,
                                                std::uint32_t height, std::int64_t radius_cells) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    std::vector<std::uint32_t> listed;
    for (std::size_t i = 0; i < candidate.size() && i < cells; ++i) {
        if (candidate[i]) listed.push_back(static_cast<std::uint32_t>(i));
    }
    // The stable sort leaves equal flows in index order, so the lower index wins and the result is
    // repeatable. Comparing keys keeps the ordering valid for NaN flows, where a plain > would
    // not.
    std::stable_sort(listed.begin(), listed.end(), [&](std::uint32_t a, std::uint32_t b) {
        return platform::total_order_key(flow[a]) > platform::total_order_key(flow[b]);
    });

    platform::Raster<std::uint8_t> mask(cells, 0);
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    const std::int64_t r = radius_cells;
    // Only the window is capped. The path tests below still use the full r, since a winding path
    // can take more steps than the grid is wide.
    const std::int64_t rw = std::min(r, std::max(w, h));  // a wider window adds nothing
    // Each cell scans a window: a check every few cells.
    platform::CancelPoll poll(64);
    for (std::uint32_t c : listed) {
        poll();
        const auto cx = static_cast<std::int64_t>(c % width);
        const auto cy = static_cast<std::int64_t>(c / width);
        bool dropped = false;
        // The window clipped to the grid, rows outer, columns inner.
        const std::int64_t y_lo = std::max(cy - rw, std::int64_t{0});
        const std::int64_t y_hi = std::min(cy + rw, h - 1);
        const std::int64_t x_lo = std::max(cx - rw, std::int64_t{0});
        const std::int64_t x_hi = std::min(cx + rw, w - 1);
        for (std::int64_t ny = y_lo; ny <= y_hi && !dropped; ++ny) {
            for (std::int64_t nx = x_lo; nx <= x_hi; ++nx) {
                if (nx == cx && ny == cy) continue;
                const auto n = static_cast<std::size_t>(ny * w + nx);
                if (mask[n] != 1) continue;
                // Either cell may be the downstream one, so both directions are tried. Neighbours
                // along one channel are related; two parallel channels that don't lead into each
                // other within r steps are not.
                const bool related = downstream_within(receiver, c, n, r) || downstream_within(receiver, n, c, r);
                if (!related) {
                    // One unrelated kept cell is enough, even if others in the window are on the
                    // same path.
                    dropped = true;
                    break;
                }
            }
        }
        if (!dropped) mask[c] = 1;
    }
    return mask;
}

platform::Raster<std::uint8_t> classify_rivers(std::span<const float> surface, std::span<const float> flow,
                                               std::span<const std::uint32_t> receiver,
                                               std::span<const std::uint64_t> order,
                                               std::span<const float> cell_values, float water_level_threshold,
                                               std::uint32_t width, std::uint32_t height,
                                               const HydrologySettings& settings, float cell_length) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // The three rasters are indexed directly below. The cell values may be shorter, because the
    // land test handles that.
    if (surface.size() < cells || flow.size() < cells || receiver.size() < cells)
        platform::fatal("river rasters are shorter than the grid");

    RiverScoring scoring;
    scoring.surface = surface;
    scoring.flow = flow;
    scoring.receiver = receiver;
    scoring.width = width;
    scoring.reference_slope = reference_slope(surface, receiver, cell_values, water_level_threshold, width, height);
    scoring.flat_multiplier = settings.flat_river_threshold_multiplier;
    scoring.steep_multiplier = settings.steep_river_threshold_multiplier;

    platform::Raster<float> score_of(cells, 0.0f);
    platform::Raster<std::uint8_t> land(cells, 0);
    // Each chunk writes only its own indices of the two rasters and reads shared inputs that no
    // longer change, so no locking is needed.
    platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            if (!is_river_land(cell_values, i, water_level_threshold)) continue;
            land[i] = 1;
            score_of[i] = river_score(scoring, i);
        }
    });
    std::vector<float> scores;
    // Only land scores enter the ranking; the zeros left on water would shift the rank and lower
    // the threshold.
    for (std::size_t i = 0; i < cells; ++i) {
        if (land[i]) scores.push_back(score_of[i]);
    }

    const std::size_t n = scores.size();
    // The share grows with the cell length: length 2 and fraction 0.02 give 0.04, so 1000 land
    // cells yield k = 40. The clamp keeps k at or below n, which n - k relies on.
    const double share =
        platform::nan_min(platform::nan_max(static_cast<double>(cell_length) * settings.river_land_fraction, 0.0), 1.0);
    const auto k = platform::round_to<std::uint64_t>(share * static_cast<double>(n));
    // Stays infinite when no cells are wanted, so no finite score passes.
    float threshold = std::numeric_limits<float>::infinity();
    if (n != 0 && k != 0) {
        // Only one order statistic is needed; selecting it gives the value a
        // full sort in the IEEE total order would put there.
        const auto at = scores.begin() + static_cast<std::ptrdiff_t>(n - k);
        // Position n - k in ascending order holds the k-th largest score: with n = 1000 and k = 40
        // that is index 960, with 40 scores from there to the end.
        std::nth_element(scores.begin(), at, scores.end(), [](float a, float b) { return platform::total_less(a, b); });
        threshold = *at;
    }

    platform::Raster<std::uint8_t> mask(cells, 0);
    // Scores tied with the threshold pass too, so more than k cells can be marked.
    for (std::size_t i = 0; i < cells; ++i) mask[i] = (land[i] && score_of[i] >= threshold) ? 1 : 0;
    // A radius of 0 turns thinning off. It must be tested here, because the conversion to cells
    // returns at least 1.
    if (settings.river_thinning_radius != 0) {
        mask = thin_river_cells(mask, flow, receiver, width, height,
                                river_thinning_cells(settings.river_thinning_radius, cell_length));
    }

    // Walks the order backwards, so it must list receivers before the cells that drain into them;
    // a mark then travels the whole path in one pass. The loop form counts an unsigned index down
    // to 0 and skips an empty order.
    for (std::size_t e = order.size(); e-- > 0;) {
        const std::uint64_t c = order[e];
        if (c >= cells) platform::fatal("flow order cell beyond the grid");
        if (mask[c] != 1 || receiver[c] == kNoReceiver) continue;
        if (receiver[c] >= cells) platform::fatal("receiver beyond the grid");
        // No land or score test here: the mark also goes onto weak cells, cells dropped by
        // thinning and the water cell where a path ends.
        mask[receiver[c]] = 1;
    }
    return mask;
}

}  // namespace corvale
