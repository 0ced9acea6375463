/*
 * Wears down a row-major height grid in place. The hydraulic step visits cells one after another
 * and cuts each toward the receiver it drains to, so its result depends on the visiting order and
 * it is not split into chunks. The thermal step runs in parallel: it records a target and an
 * amount for each cell, gathers those records into one change per cell, and writes the surface
 * last. The floor step is a separate pass driven by a land mask.
 */
#include "corvale/src/hydrology/erosion.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "corvale/src/hydrology/flow.hpp"
#include "corvale/src/hydrology/neighbours.hpp"
#include "platform/error.hpp"
#include "platform/huge_alloc.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

constexpr std::size_t kRowGrain = 16;
constexpr std::size_t kCellGrain = 8192;

// Maximum over fixed chunks, combined in chunk order: independent of the
// thread count (a maximum does not depend on the order anyway).
template <class Body>
float chunked_max(std::size_t count, std::size_t grain, Body&& body) {
    if (count == 0) return 0.0f;
    // Rounds up so that a short last chunk gets its own slot. With 20000 cells and a grain of 8192
    // there are 3 chunks, starting at 0, 8192 and 16384, and lo / grain maps them to slots 0, 1
    // and 2.
    const std::size_t chunks = (count + grain - 1) / grain;
    std::vector<float> partial(chunks, 0.0f);
    platform::parallel_chunks(0, count, grain, [&](std::size_t lo, std::size_t hi) {
        partial[lo / grain] = body(lo, hi);
    });
    float best = 0.0f;
    for (float p : partial) best = platform::nan_max(best, p);
    return best;
}

}  // namespace

float apply_hydraulic_erosion(std::span<float> surface, std::span<const std::uint32_t> receiver,
                              std::span<const float> flow, float area_exponent, float slope_exponent,
                              float erosion_coefficient, float elapsed_time_factor) {
    if (receiver.size() < surface.size() || flow.size() < surface.size())
        platform::fatal("hydraulic erosion rasters are shorter than the surface");
    const bool sqrt_area = area_exponent == 0.5f;
    const bool linear_slope = slope_exponent == 1.0f;
    float change = 0.0f;
    for (std::size_t i = 0; i < surface.size(); ++i) {
        const std::uint32_t r = receiver[i];
        if (r == kNoReceiver) continue;
        if (r >= surface.size()) platform::fatal("receiver beyond the surface");
        const float h = surface[i];
        const float hr = surface[r];
        const float a = sqrt_area ? std::sqrt(flow[i]) : std::pow(flow[i], area_exponent);
        // A cell below its receiver counts as having no drop, because std::pow returns NaN for a
        // negative base with a fractional exponent.
        const float drop = platform::nan_max(h - hr, 0.0f);
        const float d = linear_slope ? drop : std::pow(drop, slope_exponent);
        const float cut = elapsed_time_factor * ((a * erosion_coefficient) * d);
        // Stopping at the receiver's height keeps a large cut from digging a pit. It also lifts a
        // cell that was lower than its receiver; h - surface[i] is then negative and does not
        // affect the reported change.
        surface[i] = platform::nan_max(h - cut, hr);
        change = platform::nan_max(change, h - surface[i]);
    }
    return change;
}

float apply_thermal_erosion(std::span<float> surface, std::span<const float> cell_values,
                            float water_level_threshold, std::uint32_t width, std::uint32_t height,
                            float talus_drop, float thermal_erosion_strength) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    if (surface.size() < cells) platform::fatal("thermal erosion surface is shorter than the grid");
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);

    platform::Raster<std::uint32_t> target(cells);
    platform::Raster<float> amount(cells);
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        for (auto y = static_cast<std::int64_t>(y0); y < static_cast<std::int64_t>(y1); ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(y * w + x);
                target[i] = kNoReceiver;
                amount[i] = 0.0f;
                if (is_routing_water(cell_values, i, water_level_threshold)) continue;
                float best = 0.0f;
                std::uint32_t kept = kNoReceiver;
                float kept_distance = 0.0f;
                const float here = surface[i];
                for (const NeighbourOffset& o : kNeighbourOffsets) {
                    const std::int64_t nx = x + o.dx;
                    const std::int64_t ny = y + o.dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const auto n = static_cast<std::size_t>(ny * w + nx);
                    const float s = (here - surface[n]) / o.distance;
                    // The strict comparison starting from zero skips level and uphill neighbours,
                    // and a tie goes to the earlier offset.
                    if (s > best) {
                        best = s;
                        kept = static_cast<std::uint32_t>(n);
                        kept_distance = o.distance;
                    }
                }
                if (kept != kNoReceiver && best > talus_drop) {
                    target[i] = kept;
                    // Half of the height beyond the talus limit moves, scaled by the strength. For
                    // heights 3 and 1 at distance 1, limit 0.5 and strength 1, 0.75 moves and
                    // leaves 2.25 and 1.75, exactly the limit apart if no other transfer touches
                    // them.
                    amount[i] = ((kept_distance * (best - talus_drop)) * thermal_erosion_strength) * 0.5f;
                }
            }
        }
    });

    platform::Raster<float> change(cells);
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        for (auto y = static_cast<std::int64_t>(y0); y < static_cast<std::int64_t>(y1); ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(y * w + x);
                float incoming = 0.0f;
                for (const NeighbourOffset& o : kNeighbourOffsets) {
                    const std::int64_t nx = x + o.dx;
                    const std::int64_t ny = y + o.dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const auto n = static_cast<std::size_t>(ny * w + nx);
                    // Donors are looked up from the receiving side, so a chunk writes only its own
                    // cells and the additions keep a fixed order. This needs the offsets to
                    // include the opposite of each one, or material would leave a cell without
                    // arriving.
                    if (target[n] == i) incoming += amount[n];
                }
                const float outgoing = target[i] != kNoReceiver ? amount[i] : 0.0f;
                change[i] = incoming - outgoing;
            }
        }
    });

    return chunked_max(cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        float best = 0.0f;
        for (std::size_t i = lo; i < hi; ++i) {
            surface[i] = surface[i] + change[i];
            best = platform::nan_max(best, std::fabs(change[i]));
        }
        return best;
    });
}

void apply_land_floor(std::span<float> surface, std::span<const std::uint8_t> land_mask, float floor) {
    // Cells past the end of the shorter span are left alone.
    const std::size_t cells = std::min(surface.size(), land_mask.size());
    platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            if (land_mask[i] == 1) surface[i] = platform::nan_max(surface[i], floor);
        }
    });
}

}  // namespace corvale
