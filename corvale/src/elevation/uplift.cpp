/*
 * Computes how far active plate boundaries raise each grid cell. compute_uplift makes a job per
 * boundary of positive strength: pair_box bounds the area, capped_chamfer measures distances
 * inside it, and a smooth falloff turns them into a rise. Jobs fill their own buffers in parallel,
 * and the merge starts once a batch is complete. The margin must cover the reach, or the rise is
 * cut off at the edge of the box.
 */
#include "corvale/src/elevation/uplift.hpp"

#include <algorithm>
#include <vector>

#include "corvale/src/raster/distance_transform.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

constexpr float kDiagonal = 1.4142135f;

struct Box {
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};

// Needs at least one cell: an empty list would leave xmin at width and xmax at 0. The caller
// filters such lists out.
Box pair_box(const std::vector<std::uint64_t>& cells, std::size_t width, std::size_t height, std::int64_t margin) {
    std::size_t xmin = width, xmax = 0, ymin = height, ymax = 0;
    for (std::uint64_t c : cells) {
        const std::size_t x = c % width;
        const std::size_t y = c / width;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    auto lower = [margin](std::size_t v) {
        const std::int64_t s = static_cast<std::int64_t>(v) - margin;
        return s < 0 ? std::size_t{0} : static_cast<std::size_t>(s);
    };
    auto upper = [margin](std::size_t v, std::size_t limit) {
        // v + margin + 1, clipped to limit, without overflowing
        const auto room = static_cast<std::int64_t>(limit - v);
        // For a last column of 16, width 32 and margin 8, the room is 16 and the result 25, one
        // past the last column covered.
        return margin + 1 >= room ? limit : v + static_cast<std::size_t>(margin) + 1;
    };
    return Box{lower(xmin), lower(ymin), upper(xmax, width), upper(ymax, height)};
}

// Chamfer distance from the listed cells, capped at the reach: a step is
// taken only when it shortens the distance and stays within reach. Works
// on a box-sized buffer; nothing outside the box is looked at.
void capped_chamfer(std::vector<float>& d, std::size_t bw, std::size_t bh, float reach) {
    auto relax = [&](float& v, float from, float weight) {
        const float candidate = from + weight;
        if (candidate < v && candidate <= reach) v = candidate;
    };
    // The first pass carries distances right and down, the second left and up; either alone would
    // miss half the directions. Each pass reads neighbours it has already updated, so the loop
    // order matters. A cell 3 across and 1 down ends at 2 + 1.414.
    for (std::size_t y = 0; y < bh; ++y) {
        float* row = d.data() + y * bw;
        if (y == 0) {
            for (std::size_t x = 1; x < bw; ++x) relax(row[x], row[x - 1], 1.0f);
            continue;
        }
        const float* up = row - bw;
        for (std::size_t x = 0; x < bw; ++x) {
            relax(row[x], up[x], 1.0f);
            if (x > 0) {
                relax(row[x], row[x - 1], 1.0f);
                relax(row[x], up[x - 1], kDiagonal);
            }
            if (x + 1 < bw) relax(row[x], up[x + 1], kDiagonal);
        }
    }
    for (std::size_t yy = bh; yy-- > 0;) {
        float* row = d.data() + yy * bw;
        if (yy + 1 == bh) {
            // Starts at the last but one column, as the last has no right neighbour. A box holds
            // at least one cell, so bw - 1 does not wrap.
            for (std::size_t x = bw - 1; x-- > 0;) relax(row[x], row[x + 1], 1.0f);
            continue;
        }
        const float* down = row + bw;
        for (std::size_t x = bw; x-- > 0;) {
            relax(row[x], down[x], 1.0f);
            if (x + 1 < bw) {
                relax(row[x], row[x + 1], 1.0f);
                relax(row[x], down[x + 1], kDiagonal);
            }
            if (x > 0) relax(row[x], down[x - 1], kDiagonal);
        }
    }
}

}  // namespace

platform::Raster<float> compute_uplift(std::span<const ActiveBoundary> active, const BoundaryCellsByPair& cells,
                                       std::uint32_t width, std::uint32_t height, const UpliftParams& params) {
    const std::size_t w = width;
    const std::size_t h = height;
    platform::Raster<float> uplift(w * h, 0.0f);

    struct Job {
        float e = 0.0f;
        const std::vector<std::uint64_t>* cells = nullptr;
        Box box;
        std::vector<float> rise;  // box-sized
    };
    std::vector<Job> jobs;
    for (const ActiveBoundary& b : active) {
        const float e = b.weight * b.normal_speed * params.elapsed_time_factor;
        if (e <= 0.0f) continue;
        const auto it = cells.find(plate_pair_key(b.plate_a, b.plate_b));
        if (it == cells.end() || it->second.empty()) continue;
        // The job points into the caller's map instead of copying the list. Two boundaries of one
        // pair get a job each, and the merge keeps the larger rise.
        jobs.push_back(Job{e, &it->second, pair_box(it->second, w, h, params.margin), {}});
    }

    // Every cell keeps the largest rise, a maximum over non-negative values
    // that no order of the boundaries changes; so the boxes are worked out
    // in parallel, a batch at a time to bound the memory, and merged by rows.
    constexpr std::size_t kBatch = 16;
    const float reach = params.reach;
    for (std::size_t first = 0; first < jobs.size(); first += kBatch) {
        const std::size_t last = std::min(jobs.size(), first + kBatch);
        platform::parallel_for(first, last, [&](std::size_t j) {
            Job& job = jobs[j];
            const std::size_t bw = job.box.x1 - job.box.x0;
            const std::size_t bh = job.box.y1 - job.box.y0;
            std::vector<float>& d = job.rise;
            d.assign(bw * bh, kDistanceUnreached);
            // Converts a grid index to a box index: with w = 32, a box at (7, 0) and bw = 18, cell
            // 47 is (15, 1) and maps to 26.
            for (std::uint64_t c : *job.cells) d[(c / w - job.box.y0) * bw + (c % w - job.box.x0)] = 0.0f;
            capped_chamfer(d, bw, bh, reach);
            for (float& v : d) {
                if (!(v <= reach)) {
                    v = 0.0f;
                    continue;
                }
                float t = v / reach;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                // One minus a smoothstep: the full strength at distance 0, half at half the reach,
                // and zero at the reach.
                v = job.e * (1.0f - t * t * (3.0f - 2.0f * t));
            }
        });
        // Each task writes a single output row and just reads the rise buffers, so no two threads
        // touch the same cell.
        platform::parallel_for(0, h, [&](std::size_t y) {
            float* out = uplift.data() + y * w;
            for (std::size_t j = first; j < last; ++j) {
                const Job& job = jobs[j];
                if (y < job.box.y0 || y >= job.box.y1) continue;
                const std::size_t bw = job.box.x1 - job.box.x0;
                const float* rise = job.rise.data() + (y - job.box.y0) * bw;
                for (std::size_t x = 0; x < bw; ++x) {
                    if (rise[x] > out[job.box.x0 + x]) out[job.box.x0 + x] = rise[x];
                }
            }
        });
        // Swapping with an empty vector releases the buffer, whereas clear() would keep its
        // capacity and defeat the batching.
        for (std::size_t j = first; j < last; ++j) std::vector<float>().swap(jobs[j].rise);
    }
    return uplift;
}

}  // namespace corvale
