/*
 * Turns the gap between the filled and the actual surface into lake depths, keeping water only
 * where it forms a real lake. Deep, well surrounded cells become seeds, lakes grow from them
 * through shallower water for a limited number of steps, and everything not reached dries.
 * Connected groups that are too small or too thin are then dropped. Listed inland lake cells get
 * their first depth back at the end if they belong to a large enough group. All steps edit the
 * same depth raster, so their order matters.
 */
#include "corvale/src/hydrology/lakes.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Marks a cell that growth has not reached; any other label is the number of 4-steps from the
// nearest seed.
constexpr std::uint32_t kNoLabel = 0xFFFFFFFFu;
// Cells per task of the per-cell passes.
constexpr std::size_t kCellGrain = std::size_t{1} << 15;

// Share of wet cells in the 5 x 5 window around (x, y) that lies in the
// grid. The flags are 0 or 1, so summing them as integers gives the same
// f32 sum as adding them one by one.
float wet_fraction(const platform::Raster<float>& depth, std::int64_t x, std::int64_t y, std::int64_t w,
                   std::int64_t h) {
    // The centre cell is in the grid, so seen is at least 1. A grid corner has only 9 cells in its
    // window: against the 0.6 limit 6 wet ones suffice there (0.67), while a full window needs 15
    // of 25.
    std::uint32_t wet = 0;
    std::uint32_t seen = 0;
    for (std::int64_t dy = -2; dy <= 2; ++dy) {
        const std::int64_t ny = y + dy;
        if (ny < 0 || ny >= h) continue;
        for (std::int64_t dx = -2; dx <= 2; ++dx) {
            const std::int64_t nx = x + dx;
            if (nx < 0 || nx >= w) continue;
            ++seen;
            wet += depth[static_cast<std::size_t>(ny * w + nx)] > 0.0f ? 1 : 0;
        }
    }
    return static_cast<float>(wet) / static_cast<float>(seen);
}

// One connected body of water, with inclusive bounds. stack is scratch space for the search.
struct LakeGroup {
    std::vector<std::uint32_t> members;
    std::vector<std::uint32_t> stack;
    std::int64_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// The 4-connected cells with depth > 0 around `start`, marked visited, with
// their bounding box. The group's buffers are reused from call to call.
void collect_lake_group(const platform::Raster<float>& depth, std::vector<std::uint8_t>& visited, std::size_t start,
                        std::uint32_t width, std::uint32_t height, LakeGroup& group) {
    // The caller passes a start that is wet and not yet visited; neither is tested here.
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    std::vector<std::uint32_t>& stack = group.stack;
    visited[start] = 1;
    stack.assign(1, static_cast<std::uint32_t>(start));
    group.members.clear();
    // The box starts inside out, so the first cell sets all four sides.
    group.min_x = w;
    group.max_x = -1;
    group.min_y = h;
    group.max_y = -1;
    while (!stack.empty()) {
        const std::uint32_t c = stack.back();
        stack.pop_back();
        group.members.push_back(c);
        const auto x = static_cast<std::int64_t>(c % width);
        const auto y = static_cast<std::int64_t>(c / width);
        group.min_x = std::min(group.min_x, x);
        group.max_x = std::max(group.max_x, x);
        group.min_y = std::min(group.min_y, y);
        group.max_y = std::max(group.max_y, y);
        // Signed coordinates let a step off the left or top edge become -1 and be rejected instead
        // of wrapping around.
        const std::int64_t nx[4] = {x - 1, x + 1, x, x};
        const std::int64_t ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
            const auto n = static_cast<std::size_t>(ny[k] * w + nx[k]);
            if (visited[n] || !(depth[n] > 0.0f)) continue;
            // Marked when pushed, not when popped, so a cell reached from two sides enters the
            // group once.
            visited[n] = 1;
            stack.push_back(static_cast<std::uint32_t>(n));
        }
    }
}

}  // namespace

// Converts a width into grid cells, at least 1. A width of 4 at a cell length of 0.8333 gives 4.8,
// so 5 cells; an infinite cell length gives 0, which is raised to 1.
std::uint32_t lake_rim_cells(std::uint32_t lake_rim_width, float cell_length) {
    const auto cells = platform::round_to<std::uint32_t>(static_cast<float>(lake_rim_width) / cell_length);
    return std::max<std::uint32_t>(cells, 1);
}

platform::Raster<float> classify_lakes(std::span<const float> surface, std::span<const float> filled,
                                       std::span<const std::uint32_t> lake_cells, std::uint32_t width,
                                       std::uint32_t height, float lake_epsilon, std::uint32_t rim_cells,
                                       std::uint64_t min_lake_cells) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);

    platform::Raster<float> depth(cells, 0.0f);
    // Cells beyond the shorter of the two rasters keep depth 0 and count as dry.
    const std::size_t present = std::min({cells, surface.size(), filled.size()});
    platform::parallel_chunks(0, present, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) depth[i] = platform::nan_max(filled[i] - surface[i], 0.0f);
    });

    // The depths of the inland lakes are saved before any filter clears them; the last step
    // restores from here.
    std::vector<std::pair<std::uint32_t, float>> remembered;
    remembered.reserve(lake_cells.size());
    for (std::uint32_t c : lake_cells) {
        if (c >= cells) platform::fatal("inland lake cell beyond the grid");
        remembered.emplace_back(c, depth[c]);
    }

    // Seeds, then growth through wet cells up to rim_cells 4-steps away.
    std::vector<std::uint32_t> label(cells, kNoLabel);
    std::vector<std::uint32_t> queue;
    // Seeds found per chunk of cells in parallel, queued in cell order.
    std::vector<std::vector<std::uint32_t>> chunk_seeds((cells + kCellGrain - 1) / kCellGrain);
    // Each chunk writes only its own seed list and just reads depth, so windows may reach across
    // chunk borders. Joining the lists in chunk order gives the same queue for any number of
    // threads.
    platform::parallel_chunks(0, cells, kCellGrain, [&](std::size_t lo, std::size_t hi) {
        std::vector<std::uint32_t>& seeds = chunk_seeds[lo / kCellGrain];
        for (std::size_t i = lo; i < hi; ++i) {
            // Written as a negation so that a NaN depth is skipped too.
            if (!(depth[i] >= lake_epsilon)) continue;
            const auto x = static_cast<std::int64_t>(i % width);
            const auto y = static_cast<std::int64_t>(i / width);
            if (wet_fraction(depth, x, y, w, h) >= 0.6f) seeds.push_back(static_cast<std::uint32_t>(i));
        }
    });
    for (const std::vector<std::uint32_t>& seeds : chunk_seeds) {
        for (std::uint32_t i : seeds) {
            label[i] = 0;
            queue.push_back(i);
        }
    }
    std::vector<std::vector<std::uint32_t>>().swap(chunk_seeds);
    platform::CancelPoll poll;
    // Breadth-first from all seeds at once, so the first label a cell gets is its shortest
    // distance. The queue grows while it is read, hence an index rather than an iterator, which a
    // reallocation would invalidate.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        poll();
        const std::uint32_t c = queue[head];
        const std::uint32_t next = label[c] + 1;
        // The sum is taken in 64 bits so that it cannot wrap. With rim_cells 5, a cell labelled 4
        // still passes on label 5, and a cell labelled 5 spreads no further.
        if (!(label[c] + std::uint64_t{1} <= rim_cells)) continue;
        const auto x = static_cast<std::int64_t>(c % width);
        const auto y = static_cast<std::int64_t>(c / width);
        const std::int64_t nx[4] = {x - 1, x + 1, x, x};
        const std::int64_t ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
            const auto n = static_cast<std::size_t>(ny[k] * w + nx[k]);
            if (!(depth[n] > 0.0f) || label[n] != kNoLabel) continue;
            label[n] = next;
            queue.push_back(static_cast<std::uint32_t>(n));
        }
    }
    // Has to come before the grouping, or the shallow water left over would join separate lakes
    // and inflate their size.
    for (std::size_t i = 0; i < cells; ++i) {
        if (label[i] == kNoLabel) depth[i] = 0.0f;
    }
    std::vector<std::uint32_t>().swap(queue);

    // Components that are too small or too thin are not lakes.
    std::vector<std::uint8_t> visited(cells, 0);
    LakeGroup group;
    for (std::size_t start = 0; start < cells; ++start) {
        poll();
        if (visited[start] || !(depth[start] > 0.0f)) continue;
        collect_lake_group(depth, visited, start, width, height, group);
        const std::uint64_t count = group.members.size();
        // The longer side of the bounding box; count / extent is then the average thickness. A 3 x
        // 3 pond gives 9 / 3 = 3 and stays, a 2 x 10 strip gives 20 / 10 = 2 and goes.
        const std::int64_t extent = std::max(group.max_x - group.min_x + 1, group.max_y - group.min_y + 1);
        const bool too_small = count < min_lake_cells;
        const bool too_thin = static_cast<float>(count) / static_cast<float>(extent) < 3.0f;
        if (too_small || too_thin) {
            for (std::uint32_t c : group.members) depth[c] = 0.0f;
        }
    }

    // The inland lakes get back the depth the filters took, but scattered
    // pits among them would come back as one-cell lakes: a restored cell
    // stays only in a group big enough to be a lake.
    std::vector<std::uint8_t> restored(cells, 0);
    bool any_restored = false;
    for (const auto& [c, d] : remembered) {
        // Only cells that are dry now are touched. A cell listed twice is already wet the second
        // time, and one whose saved depth is 0 stays dry without being flagged.
        if (depth[c] <= 0.0f) {
            depth[c] = d;
            if (d > 0.0f) {
                restored[c] = 1;
                any_restored = true;
            }
        }
    }
    if (!any_restored) return depth;
    // Restored cells may have joined lakes that survived, so groups have to be collected and
    // counted anew.
    std::fill(visited.begin(), visited.end(), std::uint8_t{0});
    for (const auto& [start, d] : remembered) {
        if (!restored[start] || visited[start] || !(depth[start] > 0.0f)) continue;
        collect_lake_group(depth, visited, start, width, height, group);
        // Only the size is tested here, so a listed strip 1 cell wide and 12 long, dropped above
        // as too thin, comes back if min_lake_cells is 9. Four restored cells on their own are
        // dropped, but next to a surviving lake of 9 they count as 13 and stay.
        if (group.members.size() >= min_lake_cells) continue;
        for (std::uint32_t c : group.members)
            if (restored[c]) depth[c] = 0.0f;
    }
    return depth;
}

}  // namespace corvale
