/*
 * Shrinks a world into an RGB image by giving each pixel a block of cells and averaging the biome
 * colours of a few samples from it. The size is worked out first and passed to the renderer, whose
 * parallel tasks each write only their own row and so need no lock.
 */
#include "halvane/src/bin/worker/overview.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "corvale/src/world/cell_sample.hpp"
#include "halvane/src/bin/snapshot/snapshot.hpp"
#include "platform/pool.hpp"

namespace halvane::viewer {

Size2 overview_size(Size2 cells) { return scaled_raster_size(cells, kOverviewMaxSide); }

Bytes render_overview(const corvale::GeneratedWorld& world, Size2 size) {
    const std::uint64_t W = world.width;
    const std::uint64_t H = world.height;
    const std::uint64_t OW = size.width;
    const std::uint64_t OH = size.height;
    Bytes px(OW * OH * 3, 0);
    // An empty world gives a black image of the full requested size.
    if (W == 0 || H == 0 || !world.biome_table) return px;
    const auto& defs = world.biome_table->defs;
    platform::parallel_for(0, OH, [&](std::size_t r) {
        // Row r covers cells y0 up to but not including y1. With H = 5 and OH = 2 the rows cover
        // 0-1 and 2-4, and y0 + 1 keeps one cell when the image is taller than the world.
        const std::uint64_t y0 = r * H / OH;
        const std::uint64_t y1 = std::min(std::max((r + 1) * H / OH, y0 + 1), H);
        // A quarter of the block, rounded up: 8 cells give a stride of 2 and 4 samples, 9 give 3
        // and 3.
        const std::uint64_t sy = std::max<std::uint64_t>((y1 - y0 + 3) / 4, 1);
        for (std::uint64_t c = 0; c < OW; ++c) {
            const std::uint64_t x0 = c * W / OW;
            const std::uint64_t x1 = std::min(std::max((c + 1) * W / OW, x0 + 1), W);
            const std::uint64_t sx = std::max<std::uint64_t>((x1 - x0 + 3) / 4, 1);
            std::array<std::uint64_t, 3> sum{};
            std::uint64_t n = 0;
            for (std::uint64_t y = y0; y < y1; y += sy) {
                for (std::uint64_t x = x0; x < x1; x += sx) {
                    const auto sample = corvale::sample_world_cell(world, static_cast<std::uint32_t>(x),
                                                                   static_cast<std::uint32_t>(y));
                    // An index outside the table adds no colour but still counts in n, which
                    // darkens the pixel.
                    if (sample.biome < defs.size()) {
                        const auto& color = defs[sample.biome].color;
                        for (int k = 0; k < 3; ++k) sum[k] += color[k];
                    }
                    ++n;
                }
            }
            if (n == 0) continue;
            std::uint8_t* out = &px[(r * OW + c) * 3];
            for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(sum[k] / n);
        }
    });
    return px;
}

}  // namespace halvane::viewer
