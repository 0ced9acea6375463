// The city layout's hot geometry on a town of 3280 roads (a 40 x 40 street
// grid, 40 tiles apart) with a block of parcels along every east-west road:
// cutting a parcel, splitting a road and testing a block fit, per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "halvane/src/lib/city_layout/block_fit.hpp"
#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"

namespace {

using namespace halvane;
using namespace halvane::city_layout;

constexpr std::int32_t kStreets = 40;
constexpr std::int32_t kSpacing = 40;
const ParcelRequest kRequest{6, 10, pellmark::LandUse::Residential};

struct Town {
    CityLayout layout;
    std::vector<RoadId> roads;
};

const Town& town() {
    static const Town t = [] {
        Town town;
        CityLayout& l = town.layout;
        town.roads = halvane::testing::lay_street_grid(l, kStreets, kSpacing);
        for (const RoadId r : town.roads) {
            const std::vector<Position> pts = road_points(l.road_network.nodes, l.road_network.roads.at(r));
            const WorldTile a = position_to_world_tile(pts.front());
            const WorldTile b = position_to_world_tile(pts.back());
            if (a.y != b.y) continue;
            const BlockId id{take_id(l.next_block_id)};
            Block block = new_block(id, DistrictId{0}, r, a, b, 1, block_setback(l.style), kSpacing, 12, 0);
            snap_block_anchor(l, block);
            index_block_cells(l.block_cells, id, block.polygon);
            l.blocks[id] = block;
            for (int i = 0; i < 3; ++i) {
                const ParcelId pid{take_id(l.next_parcel_id)};
                auto p = subdivide_block(l.blocks.at(id), pid, kRequest, 0, true, 0.55, take_id(l.next_court_id));
                l.parcels[pid] = *p;
                build_court_roads(l, id, 0);
            }
        }
        return town;
    }();
    return t;
}

void BM_SubdivideBlockStreet(benchmark::State& state) {
    const Block fresh = new_block(BlockId{1}, DistrictId{0}, RoadId{0}, {0, 0}, {40, 0}, 1, 8, 40, 30, 0);
    for (auto _ : state) {
        Block b = fresh;
        benchmark::DoNotOptimize(subdivide_block(b, ParcelId{0}, kRequest, 0, true, 0.55, 0));
    }
}
BENCHMARK(BM_SubdivideBlockStreet);

// A court parcel: the court's spine and lanes are rebuilt on every call.
void BM_SubdivideBlockCourt(benchmark::State& state) {
    Block full = new_block(BlockId{1}, DistrictId{0}, RoadId{0}, {0, 0}, {40, 0}, 1, 8, 40, 60, 0);
    full.straightness = 0.3f;
    for (std::uint32_t i = 0; i < 6; ++i) subdivide_block(full, ParcelId{i}, kRequest, 0, true, 0.55, 0);
    for (auto _ : state) {
        Block b = full;
        benchmark::DoNotOptimize(subdivide_block(b, ParcelId{9}, kRequest, 0, true, 0.55, 0));
    }
}
BENCHMARK(BM_SubdivideBlockCourt);

// Each road once at its middle; the town is rebuilt (untimed) when all are split.
void BM_SplitRoad(benchmark::State& state) {
    const Town& t = town();
    CityLayout layout = t.layout;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == t.roads.size()) {
            state.PauseTiming();
            layout = t.layout;
            next = 0;
            state.ResumeTiming();
        }
        const RoadId r = t.roads[next++];
        const Road& road = layout.road_network.roads.at(r);
        const WorldTile a = position_to_world_tile(layout.road_network.nodes.at(road.start).position);
        const WorldTile b = position_to_world_tile(layout.road_network.nodes.at(road.end).position);
        // The middle of the road: no node stands there.
        benchmark::DoNotOptimize(split_road(layout, SegmentAttachment{r, 0}, (a.x + b.x) / 2, (a.y + b.y) / 2, 1));
    }
    state.counters["roads"] = static_cast<double>(t.layout.road_network.roads.size());
    state.counters["blocks"] = static_cast<double>(t.layout.blocks.size());
}
BENCHMARK(BM_SplitRoad);

// Trial blocks on the free south side of every east-west road: the room test,
// the block and road cells and the loop list are all consulted.
void BM_BlockFits(benchmark::State& state) {
    const Town& t = town();
    std::vector<std::pair<WorldTile, WorldTile>> fronts;
    for (const RoadId r : t.roads) {
        const Road& road = t.layout.road_network.roads.at(r);
        const WorldTile a = position_to_world_tile(t.layout.road_network.nodes.at(road.start).position);
        const WorldTile b = position_to_world_tile(t.layout.road_network.nodes.at(road.end).position);
        if (a.y == b.y) fronts.emplace_back(a, b);
    }
    std::size_t i = 0;
    std::size_t fits = 0;
    for (auto _ : state) {
        const auto& [a, b] = fronts[i++ % fronts.size()];
        fits += block_fits(t.layout, BlockId{999999}, DistrictId{0}, RoadId{0}, a, b, -1, kSpacing, 12, kRequest, 0,
                           nullptr);
    }
    state.counters["fit_share"] = static_cast<double>(fits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlockFits);

}  // namespace
