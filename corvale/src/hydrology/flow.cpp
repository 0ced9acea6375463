/*
 * Works out where water runs on a height grid and how much passes through each cell. A flood from
 * the grid border and the water cells raises depressions and records the order in which land was
 * reached. Each land cell then picks its steepest downhill neighbour on the raised surface, and
 * flow is summed by walking the recorded order backwards. The stages must run in that sequence,
 * since each reads what the earlier ones produced. The variants ending in _into write to buffers
 * the caller passes in, and the others wrap them with fresh ones.
 */
#include "corvale/src/hydrology/flow.hpp"

#include <cmath>
#include <limits>

#include "corvale/src/hydrology/flood_heap.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Rows per parallel band. The flood fill also divides a band's first row by this to find its slot,
// so the slot counts and the parallel calls must use the same value.
constexpr std::size_t kRowGrain = 16;

std::size_t checked_cells(std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying, because 65536 * 65536 would wrap to 0 in 32 bits and pass the
    // check.
    const std::uint64_t cells = static_cast<std::uint64_t>(width) * height;
    // Receivers are u32 with 0xFFFFFFFF reserved, so every index must fit below it.
    if (cells >= 0xFFFFFFFFull) platform::fatal("hydrology grid too large for u32 cell indices");
    return static_cast<std::size_t>(cells);
}

}  // namespace

// Converts settings into per-grid values using 1000 / world_span as the length factor. A span of
// 2000 gives a cell length of 0.5 and a flow scale of about 0.707, so a talus angle of 2 becomes a
// height drop of 1 between straight neighbours.
HydrologyWorkingValues hydrology_working_values(const HydrologySettings& settings, double world_span,
                                                std::span<const float> moisture,
                                                std::span<const float> cell_values, std::uint32_t width,
                                                std::uint32_t height, float water_level_threshold) {
    HydrologyWorkingValues v;
    const double per_cell = 1000.0 / world_span;
    v.cell_length = static_cast<float>(per_cell);
    v.flow_scale = static_cast<float>(std::pow(per_cell, 0.5));

    // Sized by the moisture raster, not by width * height; accumulate_flow_into stops if a cell it
    // needs lies past the end.
    v.flow_source.resize(moisture.size());
    const float base_flow = settings.base_flow;
    const float flow_scale = v.flow_scale;
    platform::parallel_chunks(0, moisture.size(), 4096, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) v.flow_source[i] = (moisture[i] + base_flow) * flow_scale;
    });

    v.talus_drop = v.cell_length * settings.thermal_talus_angle;
    v.erosion_coefficient =
        std::pow(v.cell_length, settings.hydraulic_erosion_slope_exponent) * settings.hydraulic_erosion_strength;
    const double span_ratio = world_span / 1000.0;
    // Lake size is an area, so it scales with the square of the span. A setting of 10 at span 500
    // gives 10 * 0.25 = 2.5, which std::round takes to 3 cells; the result is then kept at 1 or
    // more.
    const double lake = std::round(static_cast<double>(settings.min_lake_size) * (span_ratio * span_ratio));
    const auto min_lake = platform::saturating_cast<std::uint64_t>(lake);
    v.min_lake_cells = min_lake < 1 ? 1 : min_lake;

    const std::size_t cells = checked_cells(width, height);
    v.land_mask.resize(cells);
    platform::parallel_chunks(0, cells, 4096, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            // Cells without a value count as 0, which makes them water for a positive threshold. A
            // NaN value fails the comparison below and is water too.
            const float value = i < cell_values.size() ? cell_values[i] : 0.0f;
            v.land_mask[i] = value >= water_level_threshold ? 1 : 0;
        }
    });
    return v;
}

// Grows inward from the seeds, taking the lowest queued cell first, and raises each newly reached
// neighbour to at least that cell's height plus kFillStep. Each land cell is queued once, so
// out.order ends up holding the land cells in the order they were popped, without any water.
void priority_flood_fill_into(FilledSurface& out, std::span<const float> surface, std::span<const float> cell_values,
                              std::uint32_t width, std::uint32_t height, float water_level_threshold) {
    const std::size_t cells = checked_cells(width, height);
    if (surface.size() < cells) platform::fatal("flood fill surface is shorter than the grid");

    out.filled.assign(surface.begin(), surface.end());
    out.order.clear();
    out.order.reserve(cells);
    // Water cells start closed; land cells are closed as they are queued.
    std::vector<std::uint8_t> closed(cells);
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    // Rounds up to count a partial last band: 40 rows make 3 bands of 16, 16 and 8 rows.
    const std::size_t row_chunks = (static_cast<std::size_t>(height) + kRowGrain - 1) / kRowGrain;
    std::vector<std::size_t> chunk_land(row_chunks);
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        std::size_t land = 0;
        for (std::size_t i = y0 * width; i < y1 * width; ++i) {
            const bool water = is_routing_water(cell_values, i, water_level_threshold);
            closed[i] = water ? 1 : 0;
            land += water ? 0 : 1;
        }
        chunk_land[y0 / kRowGrain] = land;
    });
    std::size_t land = 0;
    for (std::size_t n : chunk_land) land += n;

    FloodHeap heap;
    // A land cell enters the heap only once, so this capacity is enough and pushes do not
    // reallocate.
    heap.reserve(land);
    // Water is exactly the set of cells closed so far; seeds are land on the
    // border or next to water. Marking seeds closed would blur that, so they
    // are collected first, per band of rows and then in row order.
    std::vector<std::vector<std::uint32_t>> chunk_seeds(row_chunks);
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        std::vector<std::uint32_t>& seeds = chunk_seeds[y0 / kRowGrain];
        for (auto y = static_cast<std::int64_t>(y0); y < static_cast<std::int64_t>(y1); ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(y * w + x);
                if (closed[i]) continue;
                // Border cells are seeds because water can leave the grid there. Deciding this
                // first also keeps them out of the neighbour loop, which has no bounds checks.
                bool seed = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                for (std::size_t k = 0; !seed && k < kNeighbourOffsets.size(); ++k) {
                    const auto n = static_cast<std::size_t>((y + kNeighbourOffsets[k].dy) * w + x + kNeighbourOffsets[k].dx);
                    seed = closed[n] != 0;  // interior cell: every neighbour exists
                }
                if (seed) seeds.push_back(static_cast<std::uint32_t>(i));
            }
        }
    });
    // Bands are joined in row order, so the push order, and with it the order among equal heights,
    // does not depend on how the threads were scheduled.
    for (const std::vector<std::uint32_t>& seeds : chunk_seeds) {
        for (std::uint32_t i : seeds) {
            closed[i] = 1;
            heap.push(i, out.filled[i]);
        }
    }
    // Swapping with an empty vector releases the seed lists before the long loop, while clear()
    // would keep the outer vector's capacity.
    std::vector<std::vector<std::uint32_t>>().swap(chunk_seeds);

    std::int64_t offset[8];
    // Neighbour steps as differences of flat indices: at width 100, dx 1 and dy -1 give -99.
    for (std::size_t k = 0; k < 8; ++k) offset[k] = kNeighbourOffsets[k].dy * w + kNeighbourOffsets[k].dx;
    float* filled = out.filled.data();
    std::uint8_t* closed_flags = closed.data();
    platform::CancelPoll poll;
    while (!heap.empty()) {
        poll();
        const FloodHeapEntry top = heap.pop();
        out.order.push_back(top.cell);
        const auto c32 = static_cast<std::uint32_t>(top.cell);
        const auto x = static_cast<std::int64_t>(c32 % width);
        const auto y = static_cast<std::int64_t>(c32 / width);
        // With a popped height of 5, a neighbour at 3 is raised to 5 plus the step and drains back
        // this way, while one at 7 keeps its height.
        const float raised = top.key + kFillStep;
        const auto c = static_cast<std::int64_t>(top.cell);
        // Interior cells can add the flat offsets without checks. On the left or right edge the
        // same addition would land in an adjacent row, so border cells take the slower loop below.
        if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
            for (std::size_t k = 0; k < 8; ++k) {
                const auto n = static_cast<std::size_t>(c + offset[k]);
                if (closed_flags[n]) continue;
                // Closed when queued, not when popped, so a second neighbour cannot queue the cell
                // again or change its height while it waits.
                closed_flags[n] = 1;
                filled[n] = platform::nan_max(filled[n], raised);
                heap.push(n, filled[n]);
            }
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int64_t nx = x + kNeighbourOffsets[k].dx;
            const std::int64_t ny = y + kNeighbourOffsets[k].dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const auto n = static_cast<std::size_t>(c + offset[k]);
            if (closed_flags[n]) continue;
            closed_flags[n] = 1;
            filled[n] = platform::nan_max(filled[n], raised);
            heap.push(n, filled[n]);
        }
    }
}

FilledSurface priority_flood_fill(std::span<const float> surface, std::span<const float> cell_values,
                                  std::uint32_t width, std::uint32_t height, float water_level_threshold) {
    FilledSurface out;
    priority_flood_fill_into(out, surface, cell_values, width, height, water_level_threshold);
    return out;
}

// Steepest descent over the filled heights. Water cells get kNoReceiver and so end a flow path, as
// do land cells with no lower neighbour, such as an outlet on the border.
void find_receivers_into(platform::Raster<std::uint32_t>& receiver, std::span<const float> filled,
                         std::span<const float> cell_values, std::uint32_t width, std::uint32_t height,
                         float water_level_threshold) {
    const std::size_t cells = checked_cells(width, height);
    if (filled.size() < cells) platform::fatal("receiver surface is shorter than the grid");
    // Every cell is written below, so a buffer of the right size is reused as it is.
    if (receiver.size() != cells) receiver = platform::make_raster<std::uint32_t>(cells);
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    platform::parallel_chunks(0, height, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        for (auto y = static_cast<std::int64_t>(y0); y < static_cast<std::int64_t>(y1); ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(y * w + x);
                std::uint32_t best_cell = kNoReceiver;
                if (!is_routing_water(cell_values, i, water_level_threshold)) {
                    float best = 0.0f;
                    const float here = filled[i];
                    for (const NeighbourOffset& o : kNeighbourOffsets) {
                        const std::int64_t nx = x + o.dx;
                        const std::int64_t ny = y + o.dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const auto n = static_cast<std::size_t>(ny * w + nx);
                        // Dividing by distance makes diagonal and straight neighbours comparable:
                        // a diagonal drop of 3 over about 1.414 is a slope of 2.12 and beats a
                        // straight drop of 2.
                        const float slope = (here - filled[n]) / o.distance;
                        if (slope > best) {
                            best = slope;
                            best_cell = static_cast<std::uint32_t>(n);
                        }
                    }
                }
                receiver[i] = best_cell;
            }
        }
    });
}

platform::Raster<std::uint32_t> find_receivers(std::span<const float> filled, std::span<const float> cell_values,
                                               std::uint32_t width, std::uint32_t height,
                                               float water_level_threshold) {
    platform::Raster<std::uint32_t> receiver;
    find_receivers_into(receiver, filled, cell_values, width, height, water_level_threshold);
    return receiver;
}

// Every cell starts with its own source and passes its total on to its receiver. The order must
// list a receiver before the cells that drain into it, so that the backward walk completes a
// cell's total before handing it on. For a chain 2 to 1 to 0 with sources of 1 and order 0, 1, 2,
// the flows end as 3 for cell 0, 2 for cell 1 and 1 for cell 2.
void accumulate_flow_into(platform::Raster<float>& flow, std::span<const std::uint64_t> order,
                          std::span<const std::uint32_t> receiver, std::span<const float> flow_source) {
    flow.assign(flow_source.begin(), flow_source.end());
    platform::CancelPoll poll;
    // The test reads k before the decrement, so an empty order skips the loop and the unsigned
    // index never wraps inside it.
    for (std::size_t k = order.size(); k-- > 0;) {
        poll();
        const std::uint64_t c = order[k];
        if (c >= receiver.size()) platform::fatal("flow order cell beyond the receiver raster");
        const std::uint32_t r = receiver[c];
        // Flow stops here and stays in this cell's total. Water cells keep what they receive as
        // well, since the flood fill does not put them in the order.
        if (r == kNoReceiver) continue;
        if (c >= flow.size() || r >= flow.size()) platform::fatal("flow cell beyond the flow source raster");
        flow[r] += flow[c];
    }
}

platform::Raster<float> accumulate_flow(std::span<const std::uint64_t> order,
                                        std::span<const std::uint32_t> receiver,
                                        std::span<const float> flow_source) {
    platform::Raster<float> flow;
    accumulate_flow_into(flow, order, receiver, flow_source);
    return flow;
}

void route_flow_into(FlowRouting& out, std::span<const float> surface, std::span<const float> cell_values,
                     std::uint32_t width, std::uint32_t height, float water_level_threshold,
                     std::span<const float> flow_source) {
    // Lends the caller's buffers to the fill so that repeated calls can reuse their storage. They
    // are moved back at the end, and until then out.filled and out.order must not be read.
    FilledSurface fill{std::move(out.filled), std::move(out.order)};
    priority_flood_fill_into(fill, surface, cell_values, width, height, water_level_threshold);
    find_receivers_into(out.receiver, fill.filled, cell_values, width, height, water_level_threshold);
    accumulate_flow_into(out.flow, fill.order, out.receiver, flow_source);
    out.filled = std::move(fill.filled);
    out.order = std::move(fill.order);
}

FlowRouting route_flow(std::span<const float> surface, std::span<const float> cell_values, std::uint32_t width,
                       std::uint32_t height, float water_level_threshold, std::span<const float> flow_source) {
    FlowRouting out;
    route_flow_into(out, surface, cell_values, width, height, water_level_threshold, flow_source);
    return out;
}

}  // namespace corvale
