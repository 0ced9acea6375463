#include "corvale/src/tectonic_plates/poisson_slots.hpp"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/noise/seeded_rng.hpp"

namespace corvale {
namespace {

// The sparse tiles answer as a whole grid would, for slots written once or
// over again, side by side or billions apart, through many regrowths of
// their table.
TEST(PoissonSlots, SparseAnswersAsTheWholeGrid) {
    constexpr std::size_t kCols = 3000000001;  // tiles 375000001 per row
    constexpr std::size_t kBlock = 100;        // a 100 x 100 corner held densely too
    SparseSlots sparse(kCols);
    std::vector<std::uint32_t> corner(kBlock * kBlock, kPoissonEmptySlot);
    DenseSlots dense{corner, kBlock};
    std::map<std::pair<std::size_t, std::size_t>, std::uint32_t> held;
    SeededRng rng = seed_rng(3);
    for (std::uint32_t index = 0; index < 20000; ++index) {
        const bool near = index % 2 == 0;
        const std::size_t row = near ? rng.index_below(kBlock) : rng.index_below(std::uint64_t{1} << 31);
        const std::size_t col = near ? rng.index_below(kBlock) : rng.index_below(kCols);
        sparse.set(row, col, index);
        held[{row, col}] = index;
        if (row < kBlock && col < kBlock) dense.set(row, col, index);
    }
    for (const auto& [at, index] : held) EXPECT_EQ(sparse.get(at.first, at.second), index);
    for (std::size_t row = 0; row < kBlock + 10; ++row) {
        for (std::size_t col = 0; col < kBlock + 10; ++col) {
            const std::uint32_t want = row < kBlock && col < kBlock ? dense.get(row, col) : kPoissonEmptySlot;
            if (row >= kBlock || col >= kBlock) {
                if (held.contains({row, col})) continue;
            }
            EXPECT_EQ(sparse.get(row, col), want) << row << "," << col;
        }
    }
    EXPECT_EQ(sparse.get(std::size_t{1} << 40, kCols - 1), kPoissonEmptySlot);
}

}  // namespace
}  // namespace corvale
