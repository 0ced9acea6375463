/*
 * Pins the layout helpers at their edges: the last id, rounding at halves and beyond i32, rings
 * that touch or are empty, and what copies and moves do to a cache. It also fixes the numbers that
 * a culture and a second weight give a city style, and the road and block lengths that follow from
 * a style. Floats are compared exactly, so a change in the order of a sum can fail a test.
 */
#include "halvane/src/lib/city_layout/utils.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "halvane/src/lib/city_layout/style.hpp"

namespace halvane::city_layout {
namespace {

// Corners go round in order, so each consecutive pair is one side; side is the distance between
// corner coordinates, so square(0, 0, 3) has its far corner at (3, 3).
std::vector<Position> square(int x, int y, int side) {
    return {world_position(x, y), world_position(x + side, y), world_position(x + side, y + side),
            world_position(x, y + side)};
}

TEST(LayoutIds, DebugFormAndCounters) {
    EXPECT_EQ(fmt::format("{}", RoadNodeId{7}), "RoadNodeId(7)");
    EXPECT_EQ(fmt::format("{}", ParcelId{4294967294u}), "ParcelId(4294967294)");
    // The last value that can still be handed out; taking it leaves the counter at the largest
    // u32, where the next call stops.
    std::uint32_t counter = 4294967294u;
    EXPECT_EQ(take_id(counter), 4294967294u);
    EXPECT_EQ(counter, 4294967295u);
}

TEST(LayoutIdsDeathTest, ExhaustedCounterStops) {
    std::uint32_t counter = 4294967295u;
    EXPECT_DEATH(take_id(counter), "city layout exhausted its u32 identifier space");
}

TEST(TileRound, HalvesAwayFromZeroSaturatedNanZero) {
    // The smallest i32 is written as -2147483647 - 1 because 2147483648 does not fit an int.
    const std::pair<double, std::int32_t> cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {0.49999999999999994, 0},
        {2.5, 3},
        {-2.4999, -2},
        {1e12, 2147483647},
        {-1e12, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 2147483647},
    };
    for (auto [v, want] : cases) EXPECT_EQ(tile_round(v), want) << v;
}

TEST(PolygonCentroid, MeanOfTilesAndEmpty) {
    EXPECT_EQ(polygon_centroid(std::vector<Position>{}), (std::pair{0.0, 0.0}));
    EXPECT_EQ(polygon_centroid(square(0, 0, 3)), (std::pair{1.5, 1.5}));
    // Chunk (1, 0) of size 10 with local (2, 3) is world tile (12, 3), so the mean with (0, 0) is
    // (6, 1.5).
    const std::vector<Position> mixed{world_position(0, 0), Position{LocalInChunk{{1, 0}, 10, 2, 3}}};
    EXPECT_EQ(polygon_centroid(mixed), (std::pair{6.0, 1.5}));
}

TEST(PolygonsOverlap, TouchingIsSeparate) {
    struct Case {
        std::vector<Position> a, b;
        bool overlap;
    };
    // The triangle's y range -1..3 crosses the square's 0..4, but x 5..7 lies beyond 0..4, so one
    // axis is enough to part them. For the rotated square the diagonal axis (3, 3) gives 0..24
    // against 15..33, and the other axes overlap too.
    const Case cases[] = {
        {square(0, 0, 1), square(1, 0, 1), false},    // shared edge
        {square(0, 0, 1), square(1, 1, 1), false},    // shared corner
        {square(0, 0, 2), square(1, 1, 2), true},     // one tile of overlap
        {square(0, 0, 10), square(3, 3, 2), true},    // inside
        {square(0, 0, 2), square(5, 0, 2), false},
        {square(0, 0, 4), {world_position(5, -1), world_position(7, 1), world_position(5, 3)}, false},
        // Rotated square whose corner pokes into the other.
        {square(0, 0, 4), {world_position(3, 2), world_position(6, -1), world_position(9, 2), world_position(6, 5)},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polygons_overlap(c.a, c.b), c.overlap);
        // Swapping the rings changes whose edges are tried first, which must not change the
        // answer.
        EXPECT_EQ(polygons_overlap(c.b, c.a), c.overlap);
    }
}

TEST(PolygonsOverlapDeathTest, EmptyRingStops) {
    // The square's first edge already projects the empty ring, so the stop comes before any axis
    // can separate the two.
    EXPECT_DEATH(polygons_overlap(square(0, 0, 1), std::vector<Position>{}), "block polygon cannot be empty");
}

TEST(CityStyle, FromCulture) {
    pellmark::CulturalValues c;
    c.hierarchy = 1.0f;
    c.militarism = 0.5f;
    c.tradition = 0.2f;
    c.collectivism = 0.4f;
    c.openness = 0.6f;
    c.expansionism = 0.3f;
    c.nature_affinity = 0.2f;
    c.private_property = 1.0f;
    c.monumentalism = 0.7f;
    const CityStyle s = city_style_from_culture(c, 0.5f);
    // The expected sum is 0.3 + 0.075 + 0.02 + 0.225 = 0.62, below the cap of 1.
    EXPECT_EQ(s.regularity, std::min(1.0f, 0.3f * 1.0f + 0.15f * 0.5f + 0.1f * 0.2f + 0.45f * 0.5f));
    EXPECT_EQ(s.zoning, 0.25f * 1.0f + 0.15f * 0.4f + 0.15f * 0.5f + 0.45f * 0.5f);
    EXPECT_EQ(s.density, 0.25f * 0.6f + 0.2f * 0.3f + 0.25f * (1.0f - 0.2f) + 0.15f * 1.0f + 0.15f * 0.5f);
    EXPECT_EQ(s.monumentality, 0.7f);
    EXPECT_EQ(s.road_hierarchy, std::min(1.0f, 0.4f * 1.0f + 0.35f * 0.5f + 0.25f * 0.7f));

    pellmark::CulturalValues big;
    // A hierarchy of 5 alone would add 0.3 * 5 = 1.5 to regularity, so the cap at 1 shows; the
    // negative monumentalism shows the floor at 0.
    big.hierarchy = 5.0f;
    big.monumentalism = -3.0f;
    const CityStyle clamped = city_style_from_culture(big, 0.0f);
    EXPECT_EQ(clamped.regularity, 1.0f);
    EXPECT_EQ(clamped.monumentality, 0.0f);
    big.hierarchy = std::numeric_limits<float>::quiet_NaN();
    // NaN has to come through the clamp; std::min(1.0f, x) with x NaN would return 1.
    EXPECT_TRUE(std::isnan(city_style_from_culture(big, 0.0f).regularity));
}

TEST(CityStyle, DerivedLengths) {
    struct Case {
        float w;
        std::uint16_t width, clearance, setback, court;
    };
    // The setback is the one length that does not grow with the weight: 8 at 0, then 6 at both 0.5
    // and 1.
    const Case cases[] = {
        {0.0f, 2, 3, 8, 1},
        {0.5f, 4, 6, 6, 3},
        {1.0f, 5, 11, 6, 4},
    };
    for (const Case& c : cases) {
        const CityStyle s{c.w, 0.0f, 0.0f, c.w, c.w};
        EXPECT_EQ(road_width(s), c.width) << c.w;
        EXPECT_EQ(road_clearance(s), c.clearance) << c.w;
        EXPECT_EQ(block_setback(s), c.setback) << c.w;
        EXPECT_EQ(court_width(s), c.court) << c.w;
    }
}

// A copy, by construction or assignment, starts empty; a move keeps the
// contents; two caches compare equal whatever they hold.
TEST(Cached, CopiesStartEmptyMovesKeep) {
    struct Fields {
        int count = 0;
        std::vector<int> items;
    };
    Cached<Fields> full;
    full.count = 3;
    full.items = {1, 2, 3};
    const Cached<Fields> copied = full;
    EXPECT_EQ(copied.count, 0);
    EXPECT_TRUE(copied.items.empty());
    Cached<Fields> assigned;
    // A nonzero count makes sure the assignment clears the target's old fields and does not merely
    // skip the copy.
    assigned.count = 9;
    assigned = full;
    EXPECT_EQ(assigned.count, 0);
    // One holds three items and the other none, so equality cannot be looking at the contents.
    EXPECT_TRUE(full == assigned);
    EXPECT_EQ(full.items.size(), 3u);  // the source keeps its contents
    // Comes after the checks on full, since the move takes its items away.
    Cached<Fields> moved = std::move(full);
    EXPECT_EQ(moved.count, 3);
    EXPECT_EQ(moved.items, (std::vector<int>{1, 2, 3}));
    Cached<Fields> target;
    target = std::move(moved);
    EXPECT_EQ(target.items.size(), 3u);
    target = Cached<Fields>{};  // the way a reader starts afresh
    EXPECT_TRUE(target.items.empty());
}

}  // namespace
}  // namespace halvane::city_layout
