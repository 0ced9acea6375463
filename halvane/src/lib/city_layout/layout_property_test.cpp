// Random add / split / remove sequences on small towns, with blocks, parcels
// and court roads along the way; every step must keep the plan consistent,
// and the outcome must not depend on the pool's thread count.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "halvane/src/lib/city_layout/block_fit.hpp"
#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/road_split.hpp"
#include "halvane/src/lib/testing/layout_fixtures.hpp"
#include "halvane/src/lib/testing/layout_invariants.hpp"
#include "platform/pool.hpp"

namespace halvane::city_layout {
namespace {

// SplitMix64: the same draws on every machine.
struct Draws {
    std::uint64_t state;
    // The unsigned state wraps around on overflow, which C++ defines, so a long run of draws keeps
    // going without undefined behaviour.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, so below(6) yields 0..5. n must be positive: zero would divide by zero,
    // and a negative n would become a huge unsigned divisor.
    std::int32_t below(std::int32_t n) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n)); }
    std::int32_t lattice() { return (below(25) - 12) * 5; }  // -60..60 in steps of 5: roads meet at nodes
};

const DistrictId kDistrict{0};

// Adds a tip for both ends of the road without looking for one already at that node, so a node
// shared by several roads can hold several tips.
void add_tips(CityLayout& l, RoadId road) {
    const Road& r = l.road_network.roads.at(road);
    std::vector<FrontierTip>& tips = l.frontier_tips[kDistrict];
    for (const RoadNodeId n : {r.start, r.end}) {
        const WorldTile t = position_to_world_tile(l.road_network.nodes.at(n).position);
        tips.push_back(FrontierTip{t.x, t.y, 0.0, road, n, 0});
    }
    // New tips go in at the back, so the oldest fall out: with 66 tips the first two are erased.
    if (tips.size() > 64) tips.erase(tips.begin(), tips.begin() + static_cast<std::ptrdiff_t>(tips.size() - 64));
}

// Tries a block along the road's first segment and fills it with one to six parcels. A block that
// does not fit leaves the layout as it was, though its draws are still used up.
void try_block(CityLayout& l, Draws& d, RoadId road, std::uint64_t day) {
    const RoadNetwork& net = l.road_network;
    const std::vector<Position> pts = road_points(net.nodes, net.roads.at(road));
    const WorldTile a = position_to_world_tile(pts[0]);
    const WorldTile b = position_to_world_tile(pts[1]);
    // For a segment along an axis this sum is its length in tiles, and add_step asks for roads of
    // that kind.
    const auto frontage = static_cast<std::uint16_t>(std::abs(b.x - a.x) + std::abs(b.y - a.y));
    const auto depth = static_cast<std::uint16_t>(14 + d.below(20));
    const std::int8_t side = d.below(2) == 0 ? 1 : -1;
    const ParcelRequest request{static_cast<std::uint16_t>(3 + d.below(5)), static_cast<std::uint16_t>(6 + d.below(6)),
                                pellmark::LandUse::Residential};
    // The id is read here but taken further down, once the block fits, so a refused try does not
    // use up an id.
    const BlockId id{l.next_block_id};
    if (!block_fits(l, id, kDistrict, road, a, b, side, frontage, depth, request, day, nullptr)) return;
    take_id(l.next_block_id);
    Block block = new_block(id, kDistrict, road, a, b, side, block_setback(l.style), frontage, depth, day);
    block.straightness = std::clamp(l.style.regularity, 0.0f, 1.0f);
    snap_block_anchor(l, block);
    index_block_cells(l.block_cells, id, block.polygon);
    l.blocks[id] = block;
    const int parcels = 1 + d.below(6);
    for (int i = 0; i < parcels; ++i) {
        // Both the parcel id and the court id are taken before the outcome is known, so the
        // subdivision that ends the loop still uses up one of each.
        const ParcelId pid{take_id(l.next_parcel_id)};
        auto p = subdivide_block(l.blocks.at(id), pid, request, day, l.axis_aligned_footprints,
                                 footprint_fraction(l.style.density), take_id(l.next_court_id));
        if (!p) break;
        l.parcels[pid] = *p;
        // Runs after each parcel, so the next subdivision works on a plan that already holds the
        // court roads built for the earlier ones.
        build_court_roads(l, id, day);
    }
}

void add_step(CityLayout& l, Draws& d, std::uint64_t day) {
    // Braces fix the order of the two draws from left to right. Function arguments in parentheses
    // have no such order, and the sequence could then differ between compilers.
    const WorldTile a{d.lattice(), d.lattice()};
    WorldTile b = a;
    std::vector<Position> interior;
    // Ten to 55 tiles in steps of five, which keeps the far end on the same lattice as the start.
    const std::int32_t len = 5 * (2 + d.below(10));
    const bool along_x = d.below(2) == 0;
    (along_x ? b.x : b.y) += d.below(2) == 0 ? len : -len;
    if (d.below(3) == 0) {  // an L-shaped road through one bend
        // The end reached so far becomes the corner, so it is copied before b moves on along the
        // other axis by 5 to 30 tiles.
        const WorldTile bend = b;
        (along_x ? b.y : b.x) += 5 * (1 + d.below(6));
        interior.push_back(world_position(bend.x, bend.y));
    }
    const RoadId road = testing::lay_road(l, a, b, std::move(interior), 3, day);
    l.road_owner_district[road] = kDistrict;
    add_tips(l, road);
    try_block(l, d, road, day);
}

// Returns ids rather than references, so callers can edit the network afterwards. The steps pick
// from this list by a drawn index, which makes the map's order part of the outcome.
template <class Pred>
std::vector<RoadId> roads_where(const CityLayout& l, Pred pred) {
    std::vector<RoadId> out;
    for (const auto& [id, r] : l.road_network.roads) {
        if (pred(id, r)) out.push_back(id);
    }
    return out;
}

void split_step(CityLayout& l, Draws& d, std::uint64_t day) {
    const auto plain = roads_where(l, [](RoadId, const Road& r) { return !r.second_series; });
    // below(0) would divide by zero, so an empty list has to leave before the draw.
    if (plain.empty()) return;
    const RoadId road = plain[static_cast<std::size_t>(d.below(static_cast<std::int32_t>(plain.size())))];
    const std::vector<Position> pts = road_points(l.road_network.nodes, l.road_network.roads.at(road));
    // Picks a segment by its first point: a course of four points has segments 0, 1 and 2.
    const auto k = static_cast<std::size_t>(d.below(static_cast<std::int32_t>(pts.size() - 1)));
    const WorldTile a = position_to_world_tile(pts[k]);
    const WorldTile b = position_to_world_tile(pts[k + 1]);
    const std::int32_t len = std::abs(b.x - a.x) + std::abs(b.y - a.y);
    // A segment under two tiles has no tile strictly inside it, and a slanted one cannot be
    // followed by a step along a single axis.
    if (len < 2 || (a.x != b.x && a.y != b.y)) return;
    // Half the time a lattice tile, where other roads' nodes may already stand.
    std::int32_t off = 1 + d.below(len - 1);
    // Length 20 gives (20 - 1) / 5 = 3 and so offsets of 5, 10 or 15, short of the far end. The
    // test for more than five keeps the bound of the draw above zero.
    if (d.below(2) == 0 && len > 5) off = 5 * (1 + d.below((len - 1) / 5));
    const WorldTile t{a.x + (b.x > a.x ? off : b.x < a.x ? -off : 0), a.y + (b.y > a.y ? off : b.y < a.y ? -off : 0)};
    const Position here = world_position(t.x, t.y);
    if (here == pts.front() || here == pts.back()) return;
    split_road(l, SegmentAttachment{road, k}, t.x, t.y, day);
}

void remove_step(CityLayout& l, Draws& d) {
    // Roads with a block along them stay, as do the founding road and the second series; the block
    // would otherwise name a road that is gone.
    std::set<RoadId> fronted;
    for (const auto& [id, b] : l.blocks) fronted.insert(b.road);
    const auto free = roads_where(l, [&](RoadId id, const Road& r) {
        return !r.second_series && id != l.founding_road && !fronted.contains(id);
    });
    if (free.empty()) return;
    const RoadId road = free[static_cast<std::size_t>(d.below(static_cast<std::int32_t>(free.size())))];
    unregister_road(l, road);
    remove_road(l.road_network, road);
    l.road_owner_district.erase(road);
    // A tip stores the id of its road, so the tips of a removed road must go from every district's
    // list.
    for (auto& [district, tips] : l.frontier_tips) {
        std::erase_if(tips, [&](const FrontierTip& t) { return t.road == road; });
    }
}

// An empty faults string means that each step passed; otherwise the layout is the one the failing
// step left behind.
struct Outcome {
    CityLayout layout;
    std::string faults;
};

// Style, kinds of step and places are all drawn from the seed, so a failing town can be replayed
// alone from the seed and step in its message.
Outcome run_sequence(std::uint64_t seed, int steps) {
    Outcome out;
    CityLayout& l = out.layout;
    Draws d{seed};
    l.style = CityStyle{static_cast<float>(d.below(5)) / 4.0f, 0.5f, static_cast<float>(d.below(5)) / 4.0f,
                        static_cast<float>(d.below(3)) / 2.0f, 0.5f};
    l.founding_road = testing::lay_road(l, {-20, 0}, {20, 0});
    for (int step = 0; step < steps; ++step) {
        const std::uint64_t day = static_cast<std::uint64_t>(step);
        // Three cases in six add a road, two split one and one removes one, so towns tend to grow.
        switch (d.below(6)) {
            case 0:
            case 1:
            case 2: add_step(l, d, day); break;
            case 3:
            case 4: split_step(l, d, day); break;
            default: remove_step(l, d); break;
        }
        const std::string faults = testing::layout_invariant_faults(l);
        if (!faults.empty()) {
            out.faults = fmt::format("seed {} step {}:\n{}", seed, step, faults);
            return out;
        }
    }
    return out;
}

// The vector has its full size before the tasks start and each task writes its own slot, so no
// lock is needed and the results stand in seed order whichever thread finishes first.
std::vector<Outcome> run_all(int threads, std::size_t seeds, int steps) {
    std::vector<Outcome> outcomes(seeds);
    platform::with_threads(threads, [&] {
        platform::parallel_for(0, seeds, [&](std::size_t i) { outcomes[i] = run_sequence(0x5EED0000u + i, steps); });
    });
    return outcomes;
}

TEST(LayoutProperty, RandomEditsKeepThePlanConsistentOnAnyThreadCount) {
    constexpr std::size_t kSeeds = 2500;
    constexpr int kSteps = 30;
    const std::vector<Outcome> one = run_all(1, kSeeds, kSteps);
    std::size_t splits = 0, blocks = 0, courts = 0, doubled = 0;
    for (const Outcome& o : one) {
        ASSERT_EQ(o.faults, "");
        // Adds one for a node pair with more than one road, however many roads join it.
        for (const auto& [pair, count] : o.layout.road_network.edges) doubled += count > 1;
        splits += o.layout.road_network.next_split_road_id;
        blocks += o.layout.blocks.size();
        courts += o.layout.court_roads.size();
    }
    // The sequences really exercise splits, blocks and courts.
    EXPECT_GT(splits, kSeeds);
    EXPECT_GT(blocks, kSeeds);
    EXPECT_GT(courts, kSeeds / 10);
    EXPECT_GT(doubled, 0u);  // node pairs joined by two roads
    // The single-thread run has passed the invariants, so it serves as the reference and the other
    // runs need only equal it.
    for (const int threads : {2, 8}) {
        const std::vector<Outcome> many = run_all(threads, kSeeds, kSteps);
        for (std::size_t i = 0; i < kSeeds; ++i) {
            ASSERT_EQ(many[i].layout, one[i].layout) << "seed " << i << " at " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace halvane::city_layout
