#include "corvale/src/regions/expansion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "corvale/src/regions/regions.hpp"

namespace corvale {
namespace {

std::vector<std::uint16_t> pop_regions(TravelHeap& heap) {
    std::vector<std::uint16_t> order;
    while (!heap.empty()) order.push_back(heap.pop().region);
    return order;
}

TEST(TravelHeap, EqualCostsPopInTheOrderTheArrayLayoutGives) {
    // Five equal entries: each pop moves the last entry to the root and
    // walks it toward the right child on ties, so the order is not FIFO.
    TravelHeap heap;
    for (std::uint16_t r = 0; r < 5; ++r) heap.push({r, 1.0f, r});
    EXPECT_EQ(pop_regions(heap), (std::vector<std::uint16_t>{0, 2, 4, 1, 3}));
}

TEST(TravelHeap, LayoutAfterPushAndPopFollowsTheSiftRules) {
    struct Case {
        const char* name;
        std::vector<float> pushes;
        int pops;
        std::vector<std::uint16_t> layout;  // regions in array order afterwards
    };
    const Case cases[] = {
        // A push moves up only past strictly greater parents.
        {"equal parent stops the sift up", {2, 1, 1}, 0, {1, 0, 2}},
        {"smaller entry rises to the root", {3, 2, 1}, 0, {2, 0, 1}},
        // Pop: last entry (cost 5) goes to the root, walks down to the
        // bottom past the smaller child, then rises while its parent is
        // strictly greater.
        {"moved entry walks to the bottom, then back up", {1, 2, 3, 4, 5, 2.5f}, 1, {1, 2, 5, 3, 4}},
        {"right child taken when both are equal", {0, 1, 1, 1}, 1, {2, 1, 3}},
    };
    for (const Case& c : cases) {
        TravelHeap heap;
        for (std::size_t i = 0; i < c.pushes.size(); ++i)
            heap.push({static_cast<std::uint32_t>(i), c.pushes[i], static_cast<std::uint16_t>(i)});
        for (int p = 0; p < c.pops; ++p) heap.pop();
        std::vector<std::uint16_t> layout;
        for (const TravelEntry& e : heap.entries()) layout.push_back(e.region);
        EXPECT_EQ(layout, c.layout) << c.name;
    }
}

TEST(TravelHeap, PopsInIeeeTotalOrderAndKeepsTheBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> costs = {1.0f, nan, -0.0f, inf, 0.0f, -1.0f, -nan, 3.4028235e38f};
    TravelHeap heap;
    for (std::size_t i = 0; i < costs.size(); ++i)
        heap.push({static_cast<std::uint32_t>(i), costs[i], static_cast<std::uint16_t>(i)});
    std::vector<std::uint32_t> cells;
    while (!heap.empty()) {
        const TravelEntry e = heap.pop();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(e.cost), std::bit_cast<std::uint32_t>(costs[e.cell]));
        cells.push_back(e.cell);
    }
    // -NaN, -1, -0, +0, 1, max, inf, NaN
    EXPECT_EQ(cells, (std::vector<std::uint32_t>{6, 5, 2, 4, 0, 7, 3, 1}));
}

// The sift rules written out one level at a time, as a reference.
struct PlainHeap {
    std::vector<TravelEntry> a;
    static bool greater(const TravelEntry& x, const TravelEntry& y) {
        return platform::total_less(y.cost, x.cost);
    }
    void sift_up(std::size_t pos) {
        while (pos > 0 && greater(a[(pos - 1) / 2], a[pos])) {
            std::swap(a[(pos - 1) / 2], a[pos]);
            pos = (pos - 1) / 2;
        }
    }
    void push(TravelEntry e) {
        a.push_back(e);
        sift_up(a.size() - 1);
    }
    TravelEntry pop() {
        TravelEntry top = a.front();
        a.front() = a.back();
        a.pop_back();
        std::size_t pos = 0;
        while (2 * pos + 2 < a.size()) {
            const std::size_t l = 2 * pos + 1, r = l + 1;
            const std::size_t c = platform::total_less(a[l].cost, a[r].cost) ? l : r;  // right on ties
            std::swap(a[pos], a[c]);
            pos = c;
        }
        if (!a.empty() && 2 * pos + 1 == a.size() - 1) {
            std::swap(a[pos], a[2 * pos + 1]);
            pos = 2 * pos + 1;
        }
        if (!a.empty()) sift_up(pos);
        return top;
    }
};

TEST(TravelHeap, LargeHeapsWithManyTiesFollowTheRulesExactly) {
    // Costs from a handful of values, so ties are everywhere, with pushes
    // and pops interleaved as the region growth does.
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    TravelHeap heap;
    PlainHeap plain;
    std::uint32_t serial = 0;
    for (int round = 0; round < 20000; ++round) {
        const int pushes = static_cast<int>(next() % 4);
        for (int p = 0; p < pushes; ++p) {
            const TravelEntry e{serial, static_cast<float>(next() % 6) * 0.5f, static_cast<std::uint16_t>(serial)};
            ++serial;
            heap.push(e);
            plain.push(e);
        }
        if (!plain.a.empty() && next() % 3 != 0) {
            ASSERT_EQ(heap.pop(), plain.pop()) << round;
        }
    }
    ASSERT_EQ(heap.entries(), plain.a);
    while (!plain.a.empty()) ASSERT_EQ(heap.pop(), plain.pop());
    EXPECT_TRUE(heap.empty());
}

struct GrowCase {
    const char* name;
    std::uint32_t width, height;
    std::vector<RegionSeed> seeds;
    std::vector<float> cost;
    std::vector<std::uint16_t> regions;
    std::vector<float> distance;
};

TEST(GrowRegions, CheapestTravelAndTieRules) {
    const float d = 0.5f * 1.4142135f * 2.0f;  // one diagonal step over cost 1
    const GrowCase cases[] = {
        {"equidistant cell stays with the region that reached it first",
         5, 1, {{0, 0}, {4, 0}}, {1, 1, 1, 1, 1}, {0, 0, 0, 1, 1}, {0, 1, 2, 1, 0}},
        // Seeds 0, 3, 4 are boxed in by other seeds; of the equal-cost seeds
        // the heap pops seed 2 before seed 1, so seed 2 takes the free cell.
        {"heap layout, not push order, breaks equal costs",
         6, 1, {{0, 0}, {3, 0}, {5, 0}, {1, 0}, {2, 0}}, {1, 1, 1, 1, 1, 1}, {0, 3, 4, 1, 2, 2}, {0, 0, 0, 0, 1, 0}},
        {"diagonal steps cost the square root of two",
         3, 3, {{1, 1}}, std::vector<float>(9, 1.0f), std::vector<std::uint16_t>(9, 0), {d, 1, d, 1, 0, 1, d, 1, d}},
        {"half the sum of both cells' costs per step",
         4, 1, {{0, 0}}, {1, 3, 25, 1}, {0, 0, 0, 0}, {0, 2, 16, 29}},
        {"expensive water is crossed, so every cell gets a region",
         5, 1, {{0, 0}, {4, 0}}, {1, 25, 25, 25, 1}, {0, 0, 0, 1, 1}, {0, 13, 38, 13, 0}},
        {"a later seed on a taken cell owns nothing",
         3, 1, {{1, 0}, {1, 0}}, {1, 1, 1}, {0, 0, 0}, {1, 0, 1}},
    };
    for (const GrowCase& c : cases) {
        const RegionGrowth g = grow_regions(c.seeds, c.cost, c.width, c.height);
        EXPECT_EQ(std::vector<std::uint16_t>(g.region_ids.begin(), g.region_ids.end()), c.regions) << c.name;
        EXPECT_EQ(std::vector<float>(g.travel_distance.begin(), g.travel_distance.end()), c.distance) << c.name;
    }
}

TEST(GrowRegions, WithoutSeedsNothingIsReached) {
    const RegionGrowth g = grow_regions({}, std::vector<float>(6, 1.0f), 3, 2);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.region_ids[i], kNoRegion);
        EXPECT_EQ(g.travel_distance[i], kUnreachedTravelDistance);
    }
}

}  // namespace
}  // namespace corvale
