#include "corvale/src/hydrology/flow.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/hydrology/flood_heap.hpp"

namespace {

using corvale::FloodHeap;
using corvale::kNoReceiver;

std::vector<std::uint64_t> drain(FloodHeap& heap) {
    std::vector<std::uint64_t> out;
    while (!heap.empty()) out.push_back(heap.pop().cell);
    return out;
}

TEST(FloodHeap, EqualKeysLeaveInTheOrderOfTheSiftRules) {
    // Pop walks the moved entry to the bottom, taking the right child on a
    // tie; that gives 0, 2, 4, 1, 3 for five equal keys (a sift-down that
    // stops early would give another order).
    FloodHeap heap;
    for (std::uint64_t c = 0; c < 5; ++c) heap.push(c, 1.0f);
    EXPECT_EQ(drain(heap), (std::vector<std::uint64_t>{0, 2, 4, 1, 3}));
}

TEST(FloodHeap, KeysLeaveInTotalOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FloodHeap heap;
    const float keys[] = {3.0f, nan, -0.0f, -inf, 0.0f, -nan, 1.0f, inf, -2.0f};
    for (std::uint64_t c = 0; c < std::size(keys); ++c) heap.push(c, keys[c]);
    std::vector<float> popped;
    std::vector<std::uint64_t> cells;
    while (!heap.empty()) {
        const auto e = heap.pop();
        cells.push_back(e.cell);
        popped.push_back(e.key);
    }
    // -NaN < -inf < -2 < -0 < +0 < 1 < 3 < inf < +NaN
    EXPECT_EQ(cells, (std::vector<std::uint64_t>{5, 3, 8, 2, 4, 6, 0, 7, 1}));
    EXPECT_TRUE(std::signbit(popped[3]));
    EXPECT_FALSE(std::signbit(popped[4]));
    EXPECT_TRUE(std::isnan(popped.back()));
}

struct Grid {
    std::uint32_t w, h;
    std::vector<float> surface;
    std::vector<float> values;  // land value; 1 = land, 0 = water
};

Grid flat_land(std::uint32_t w, std::uint32_t h, float height) {
    return Grid{w, h, std::vector<float>(w * h, height), std::vector<float>(w * h, 1.0f)};
}

corvale::FlowRouting route(const Grid& g, float source = 1.0f) {
    const std::vector<float> flow_source(g.w * g.h, source);
    return corvale::route_flow(g.surface, g.values, g.w, g.h, 0.5f, flow_source);
}

TEST(RouteFlow, SingleLandCell) {
    const Grid g = flat_land(1, 1, 0.3f);
    const auto r = route(g, 0.25f);
    EXPECT_EQ(r.order, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(r.receiver[0], kNoReceiver);
    EXPECT_EQ(r.flow[0], 0.25f);
    EXPECT_EQ(r.filled[0], 0.3f);
}

TEST(RouteFlow, AllWater) {
    Grid g = flat_land(4, 3, 0.0f);
    for (float& v : g.values) v = 0.1f;
    for (std::size_t i = 0; i < g.surface.size(); ++i) g.surface[i] = -static_cast<float>(i);
    const auto r = route(g, 0.5f);
    EXPECT_TRUE(r.order.empty());
    for (std::size_t i = 0; i < g.surface.size(); ++i) {
        EXPECT_EQ(r.receiver[i], kNoReceiver);
        EXPECT_EQ(r.flow[i], 0.5f);
        EXPECT_EQ(r.filled[i], g.surface[i]);  // water is never raised
    }
}

TEST(RouteFlow, ClosedPitFillsAndDrainsToFirstOrthogonalNeighbour) {
    // 5 x 5 all land: border ring at 0.5, inner ring at 1, centre pit at 0.
    Grid g = flat_land(5, 5, 1.0f);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            if (x == 0 || y == 0 || x == 4 || y == 4) g.surface[y * 5 + x] = 0.5f;
    g.surface[12] = 0.0f;
    const auto r = route(g);
    EXPECT_EQ(r.filled[12], 1.0f + 0.00001f);
    // Up (order 1) is the first orthogonal neighbour; the diagonal (order 0)
    // has only slope 0.00001 / 1.4142135.
    EXPECT_EQ(r.receiver[12], 7u);
    EXPECT_EQ(r.order.size(), 25u);
    // The pit leaves the queue last: it is the highest filled cell.
    EXPECT_EQ(r.order.back(), 12u);
}

TEST(RouteFlow, FlatRegionSlopesOneStepPerCellTowardTheSeeds) {
    // 7 x 7: a water ring at 0 around a flat 5 x 5 land block at 0.2. The
    // block's outer ring seeds the fill; each further ring is one step higher
    // and drains one step back toward the seeds.
    Grid g = flat_land(7, 7, 0.2f);
    for (std::uint32_t y = 0; y < 7; ++y)
        for (std::uint32_t x = 0; x < 7; ++x)
            if (x == 0 || y == 0 || x == 6 || y == 6) {
                g.values[y * 7 + x] = 0.0f;
                g.surface[y * 7 + x] = 0.0f;
            }
    const auto r = route(g);
    const float ring1 = 0.2f;
    const float ring2 = ring1 + 0.00001f;
    const float centre = ring2 + 0.00001f;
    EXPECT_EQ(r.filled[1 * 7 + 1], ring1);
    EXPECT_EQ(r.filled[2 * 7 + 2], ring2);
    EXPECT_EQ(r.filled[2 * 7 + 3], ring2);
    EXPECT_EQ(r.filled[3 * 7 + 3], centre);
    EXPECT_EQ(r.filled[0], 0.0f);
    // Orthogonal steps win over diagonal ones on equal drops.
    EXPECT_EQ(r.receiver[3 * 7 + 3], 2u * 7 + 3);  // centre -> up
    EXPECT_EQ(r.receiver[2 * 7 + 2], 1u * 7 + 2);  // inner corner -> up
    EXPECT_EQ(r.receiver[3 * 7 + 4], 3u * 7 + 5);  // right of centre -> right
    EXPECT_EQ(r.receiver[1 * 7 + 1], 1u);          // seed -> the water straight above (steeper than the diagonal)
    EXPECT_EQ(r.order.size(), 25u);
    EXPECT_EQ(r.order.back(), 3u * 7 + 3);
}

TEST(RouteFlow, ChainDeliversItsFlowIntoTheSea) {
    // A 6 x 1 ramp down to a water cell at x = 0: k = 5 land cells of source s.
    Grid g = flat_land(6, 1, 0.0f);
    g.values[0] = 0.0f;
    for (std::uint32_t x = 0; x < 6; ++x) g.surface[x] = 0.1f * static_cast<float>(x);
    const auto r = route(g, 0.5f);
    for (std::uint32_t x = 1; x < 6; ++x) EXPECT_EQ(r.receiver[x], x - 1);
    EXPECT_EQ(r.receiver[0], kNoReceiver);
    EXPECT_EQ(r.flow[0], 0.5f + 5 * 0.5f);
    EXPECT_EQ(r.flow[5], 0.5f);
    EXPECT_EQ(r.flow[1], 2.5f);
}

TEST(RouteFlow, TwoTributariesAddAndALowBorderCellIsASink) {
    // 3 x 2: bottom-middle is the lowest border cell; everything drains to it.
    Grid g{3, 2, {0.5f, 0.9f, 0.5f, 0.3f, 0.1f, 0.3f}, std::vector<float>(6, 1.0f)};
    const auto r = route(g, 1.0f);
    EXPECT_EQ(r.receiver[4], kNoReceiver);
    EXPECT_EQ(r.receiver[3], 4u);
    EXPECT_EQ(r.receiver[5], 4u);
    EXPECT_EQ(r.flow[4], 6.0f);
}

TEST(RouteFlow, ShortLandValuesReadAsWaterAndNaNAsLand) {
    // Values missing beyond the raster read as 0 (water); NaN counts as land.
    Grid g = flat_land(3, 1, 0.5f);
    g.values = {std::numeric_limits<float>::quiet_NaN()};
    const auto r = route(g);
    EXPECT_EQ(r.order, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(r.receiver[1], kNoReceiver);
}

TEST(WorkingValues, DefaultsAtSpan1200) {
    corvale::HydrologySettings s;
    const std::vector<float> moisture{0.0f, 0.5f};
    const std::vector<float> values{1.0f};
    const auto v = corvale::hydrology_working_values(s, 1200.0, moisture, values, 2, 1, 0.5f);
    EXPECT_EQ(v.cell_length, static_cast<float>(1000.0 / 1200.0));
    EXPECT_EQ(v.flow_scale, static_cast<float>(std::sqrt(1000.0 / 1200.0)));
    EXPECT_EQ(v.erosion_coefficient, 0.0625f);
    EXPECT_EQ(v.talus_drop, v.cell_length * 0.5f);
    EXPECT_EQ(v.min_lake_cells, 9u);  // round(6 * 1.44)
    EXPECT_EQ(v.flow_source[1], (0.5f + 0.05f) * v.flow_scale);
    EXPECT_EQ(v.land_mask[0], 1);
    EXPECT_EQ(v.land_mask[1], 0);  // beyond the land values: water
}

}  // namespace
