// An abandoned stage stops soon: the serial loops of the stages (floods,
// heaps, sweeps over the rows, seed placement) check the cancel flag, not
// only the parallel loops between them. Each loop runs here under a flag
// that is already set and must unwind instead of finishing its work.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "corvale/src/elevation/plate_boundaries.hpp"
#include "corvale/src/hydrology/flow.hpp"
#include "corvale/src/hydrology/rivers.hpp"
#include "corvale/src/land_value/inland_sea.hpp"
#include "corvale/src/land_value/land_value_inputs.hpp"
#include "corvale/src/regions/density_seeds.hpp"
#include "corvale/src/regions/expansion.hpp"
#include "corvale/src/regions/regions.hpp"
#include "platform/cancel.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 128;
constexpr std::size_t kCells = std::size_t{kSide} * kSide;

TEST(StageCancel, SerialLoopsStopOnceTheFlagIsSet) {
    // Water everywhere but a ring of land: one inland body to flood.
    std::vector<float> values(kCells, 0.0f);
    for (std::uint32_t i = 0; i < kSide; ++i) {
        values[i] = values[kCells - 1 - i] = values[std::size_t{i} * kSide] = values[std::size_t{i} * kSide + kSide - 1] = 1.0f;
    }
    std::vector<float> grid(kCells, 1e9f);
    grid[0] = 0.0f;
    // A chain of cells, each draining into the next.
    std::vector<std::uint64_t> order(kCells);
    std::vector<std::uint32_t> receiver(kCells);
    for (std::size_t i = 0; i < kCells; ++i) {
        order[i] = i;
        receiver[i] = i + 1 < kCells ? static_cast<std::uint32_t>(i + 1) : kNoReceiver;
    }
    const std::vector<float> ones(kCells, 1.0f);
    const std::vector<std::uint8_t> all(kCells, 1);
    // Plates in vertical stripes: a boundary in every row.
    std::vector<std::uint16_t> plates(kCells);
    for (std::size_t i = 0; i < kCells; ++i) plates[i] = static_cast<std::uint16_t>((i % kSide) / 64);
    const std::vector<RegionSeed> seeds{{1, 1}};
    DensitySeedInput density{all, ones, kSide, kSide, SeedSpacing{2.0f, 2.0f, 1.0f, 4.0f}, 8, 7, kCells};

    const struct {
        const char* loop;
        std::function<void()> run;
    } loops[] = {
        {"inland sea flood", [&] { (void)fill_inland_seas(values, kSide, kSide, 0.5f, 1e12, 0.0); }},
        {"chamfer sweeps", [&] { chamfer_distance(grid, kSide, kSide); }},
        {"flow accumulation", [&] { (void)accumulate_flow(order, receiver, ones); }},
        {"river thinning", [&] { (void)thin_river_cells(all, ones, receiver, kSide, kSide, 2); }},
        {"region growth", [&] { (void)grow_regions(seeds, ones, kSide, kSide); }},
        {"density seeds", [&] { (void)place_density_seeds(density); }},
        {"plate boundary cells", [&] { (void)boundary_cells_by_pair(plates, kSide, kSide, 4); }},
    };
    for (const auto& l : loops) {
        std::atomic<bool> cancel{true};
        const platform::CancelScope scope(&cancel);
        EXPECT_THROW(l.run(), platform::Cancelled) << l.loop;
    }
    // Without a flag the same loops run to the end.
    for (const auto& l : loops) EXPECT_NO_THROW(l.run()) << l.loop;
}

}  // namespace
}  // namespace corvale
