#include "corvale/src/land_value/inland_sea.hpp"

#include <cstddef>

#include "platform/cancel.hpp"
#include "platform/huge_alloc.hpp"

namespace corvale {

std::vector<std::uint32_t> fill_inland_seas(std::span<float> values, std::uint32_t width, std::uint32_t height,
                                            float threshold, double sea_limit, double lake_limit) {
    std::vector<std::uint32_t> lake_cells;
    if (width == 0 || height == 0) return lake_cells;
    if (!(sea_limit > 0.0) && !(lake_limit > 0.0)) return lake_cells;
    const std::size_t w = width;
    const std::size_t h = height;
    const std::size_t cells = w * h;
    auto water = [&](std::size_t i) { return threshold > values[i]; };

    // One byte per cell and an explicit stack, so huge bodies cannot
    // exhaust the call stack. Stack entries carry the cell's column and row
    // (row in the high half) so that popping needs no division.
    platform::Raster<std::uint8_t> visited(cells, 0);
    // A fill holds fewer entries than cells; reserving once keeps growth
    // copies and page faults out of the flood.
    platform::Raster<std::uint64_t> stack;
    stack.reserve(cells);
    std::vector<std::uint32_t> body;
    platform::CancelPoll poll;
    auto visit = [&](std::size_t x, std::size_t y) {
        const std::size_t i = y * w + x;
        if (!visited[i] && water(i)) {
            visited[i] = 1;
            stack.push_back((static_cast<std::uint64_t>(y) << 32) | x);
        }
    };
    auto flood = [&](bool record) {
        while (!stack.empty()) {
            poll();
            const std::uint64_t entry = stack.back();
            stack.pop_back();
            const std::size_t x = entry & 0xFFFFFFFFu;
            const std::size_t y = entry >> 32;
            if (record) body.push_back(static_cast<std::uint32_t>(y * w + x));
            if (x > 0) visit(x - 1, y);
            if (x + 1 < w) visit(x + 1, y);
            if (y > 0) visit(x, y - 1);
            if (y + 1 < h) visit(x, y + 1);
        }
    };

    // Water connected to the border is open sea and stays as it is.
    for (std::size_t x = 0; x < w; ++x) visit(x, 0);
    for (std::size_t y = 1; y + 1 < h; ++y) {
        visit(0, y);
        if (w > 1) visit(w - 1, y);
    }
    if (h > 1) {
        for (std::size_t x = 0; x < w; ++x) visit(x, h - 1);
    }
    flood(false);

    const float twice = threshold + threshold;
    for (std::size_t start = 0; start < cells; ++start) {
        poll();
        if (visited[start] || !water(start)) continue;
        body.clear();
        visit(start % w, start / w);
        flood(true);
        const double size = static_cast<double>(body.size());
        const bool sea_fill = size <= sea_limit;
        const bool lake_fill = !sea_fill && lake_limit > 0.0 && size <= lake_limit;
        if (sea_fill || lake_fill) {
            for (std::uint32_t i : body) values[i] = twice - values[i];
        }
        if (lake_fill) lake_cells.insert(lake_cells.end(), body.begin(), body.end());
    }
    return lake_cells;
}

}  // namespace corvale
