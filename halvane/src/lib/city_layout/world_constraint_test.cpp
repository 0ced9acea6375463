/*
 * Checks the ground tests against two kinds of expectation. The first tests paint sea, rivers and
 * lakes into small worlds and name the tiles that must be allowed or refused, while others write
 * into the memo directly. The rest run polygons, segments and courses over rough or dotted worlds
 * and compare each verdict with a plain reference that asks tile by tile, or with such segments
 * joined together. Reference and tested call use separate constraints, so no verdict passes from
 * one to the other through a memo. The memo outlives a call, so some tests reuse a constraint on
 * purpose, to meet pages that are already partly filled.
 */
#include "halvane/src/lib/city_layout/world_constraint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "halvane/src/lib/city_layout/spatial.hpp"
#include "halvane/src/lib/city_layout/utils.hpp"

#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

using testing::layout_world;
using testing::paint_lake;
using testing::paint_river;
using testing::paint_sea;
using testing::share;

// The comparisons need position_to_world_tile to give x and y back: the course test walks plain
// tiles on one side and these positions on the other.
Position P(std::int32_t x, std::int32_t y) { return world_position(x, y); }

// The ground tests asked tile by tile, each sample on its own: what the
// quicker walks must agree with.
bool plain_polygon_allowed(const WorldConstraint& c, std::span<const Position> polygon) {
    if (polygon.empty()) return false;
    std::vector<WorldTile> tiles;
    for (const Position& p : polygon) tiles.push_back(position_to_world_tile(p));
    for (const WorldTile& t : tiles) {
        if (!tile_allowed_by_world(c, t.x, t.y)) return false;
    }
    const std::size_t n = tiles.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TileF a = to_f64(tiles[i]);
        const TileF b = to_f64(tiles[(i + 1) % n]);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // One step for every two tiles of length, and at least one so that a zero-length edge does
        // not divide by zero. An edge 9 long has ceil(4.5) = 5 steps and so 6 samples, both ends
        // included.
        const auto steps = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(0.5 * len)), 1);
        for (std::int64_t j = 0; j <= steps; ++j) {
            const double t = static_cast<double>(j) / static_cast<double>(steps);
            // Keep this exact blend, the same as in edge_allowed. Rounding can put a sample a hair
            // under a whole number, and floor then picks the tile before it; a + t * (b - a) would
            // round differently and the two walks could part.
            const double sx = std::floor((1.0 - t) * a.x + t * b.x);
            const double sy = std::floor((1.0 - t) * a.y + t * b.y);
            if (!tile_allowed_by_world(c, static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy))) return false;
        }
    }
    const TileBounds box = polygon_bounds(polygon);
    for (std::int64_t y = box.min_y; y < box.max_y; y += 4) {
        const double py = static_cast<double>(y) + 0.5;
        // The lattice starts at the low corner and leaves out the high side: a box from 0 to 13 is
        // sampled at x = 0, 4, 8 and 12. The quicker walk counts the same columns as (13 + 3) / 4
        // = 4.
        for (std::int64_t x = box.min_x; x < box.max_x; x += 4) {
            const double px = static_cast<double>(x) + 0.5;
            bool in = false;
            for (std::size_t i = 0; i < n; ++i) {
                const TileF a = to_f64(tiles[i]);
                const TileF b = to_f64(tiles[(i + 1) % n]);
                // Even-odd rule: each crossing to the right of the sample flips the answer. The
                // first half passes over horizontal edges, so b.y - a.y is not zero in the
                // division. A sample exactly on a crossing does not count it, which matches the
                // half-open spans [c0, c1) of the quicker walk.
                if ((a.y > py) != (b.y > py) && px < (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) in = !in;
            }
            if (in && !tile_allowed_by_world(c, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) return false;
        }
    }
    return true;
}

bool plain_segment_allowed(const WorldConstraint& c, WorldTile a, WorldTile b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    // One step a tile, twice as dense as a polygon's edges. An offset of (30, 40) gives 50 steps
    // and (30, 41), about 50.8 long, gives 51; equal ends still give one step.
    const auto steps = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::hypot(dx, dy))), 1);
    for (std::int64_t k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(steps);
        // Segments take the nearest tile where polygon edges take the floor, so the two references
        // cannot share one walk.
        if (!tile_allowed_by_world(c, tile_round(a.x + dx * t), tile_round(a.y + dy * t))) return false;
    }
    return true;
}

// 4 x 4 cells of 16 tiles: layout tile (x, y) is world tile (x + 32, y + 32).
struct Tile {
    std::int32_t x, y;
    bool allowed;
};

void expect_tiles(const WorldConstraint& c, std::initializer_list<Tile> tiles) {
    // The message names the tile, as every failure in a list reports this same line.
    for (const Tile& t : tiles) EXPECT_EQ(tile_allowed_by_world(c, t.x, t.y), t.allowed) << t.x << "," << t.y;
}

TEST(WorldConstraint, LandInsideTheWorldOnly) {
    const WorldConstraint c = make_world_constraint(share(layout_world(4, 4, 16)));
    // The world is 64 tiles wide and shifted by 32, so layout tiles run from -32 to 31 on each
    // axis. Tile -33 would be world tile -1 and tile 32 would be world tile 64, both just outside.
    expect_tiles(c, {{0, 0, true}, {-32, -32, true}, {31, 31, true}, {-33, 0, false}, {32, 0, false},
                     {0, -33, false}, {0, 32, false}});
}

TEST(WorldConstraint, RefusesSeaRiversAndLakeShores) {
    corvale::GeneratedWorld w = layout_world(4, 4, 16);
    paint_sea(w, 0, 3);
    paint_river(w, 3, 0);
    paint_lake(w, 1, 1);  // centre at world tile (24, 24): layout (-8, -8)
    const WorldConstraint c = make_world_constraint(share(w));
    // A tile is measured from its centre: (-5, -8) is at world x 27.5, 3.5 from the lake centre at
    // 24, and (-4, -8) is at 28.5, beyond the reach of 4. Sea is tried only at its cell's centre,
    // because land values blend between cell centres and the coast need not follow the cell's
    // edge.
    expect_tiles(c, {
        {-24, 24, false},  // the sea cell's centre
        {24, 24, true},
        {16, -32, false},  // every tile of the river cell
        {31, -17, false},
        {23, -20, false},
        {15, -20, true},   // the cell beside it
        {-5, -8, false},   // centre 3.5 tiles from the lake centre
        {-4, -8, true},    // 4.5 tiles away, inside the lake cell
        {-8, -12, false},
        {-8, -14, true},
    });
}

TEST(WorldConstraint, LinksBetweenDiagonalLakeCells) {
    // The two passes cover the links {1, 1} and {1, -1}. In the first the asked tile lies in a
    // lake cell; in the second its own cell (1, 1) is dry and the link joins two of its
    // neighbours, so looking at the tile's own cell alone would miss it.
    for (const bool anti : {false, true}) {
        corvale::GeneratedWorld w = layout_world(4, 4, 16);
        paint_lake(w, 1, anti ? 2 : 1);
        paint_lake(w, 2, anti ? 1 : 2);
        const WorldConstraint c = make_world_constraint(share(w));
        // World tile (31, 31) lies midway between the two centres, far from both.
        EXPECT_FALSE(tile_allowed_by_world(c, -1, -1)) << anti;
        // Off the link: world tile (40, 24), or (24, 24) for the other diagonal.
        EXPECT_TRUE(tile_allowed_by_world(c, anti ? -8 : 8, -8)) << anti;
    }
}

TEST(WorldConstraint, OddSizedWorldMapsChunksLikeSettlements) {
    // 5 x 3 cells: settlement chunk (0, 0) is world cell (2, 1), holding
    // layout tiles 0..15 on both axes.
    corvale::GeneratedWorld w = layout_world(5, 3, 16);
    // A river refuses its whole cell with no blending, so the edge between refused and allowed
    // tiles shows exactly where the cell landed. Halves round down: 5 / 2 = 2 and 3 / 2 = 1 cells
    // of offset, giving layout tiles -32..47 by -16..31.
    paint_river(w, 2, 1);
    const WorldConstraint c = make_world_constraint(share(w));
    expect_tiles(c, {{0, 0, false}, {12, 4, false}, {15, 15, false}, {-1, 4, true}, {16, 4, true},
                     {-32, -16, true}, {-33, 0, false}, {47, 0, true}, {48, 0, false}, {0, 31, true}, {0, 32, false}});
}

TEST(WorldConstraint, EqualSizesReadTheRasterDirectly) {
    // With one tile to a cell the source and target sizes are equal, and land_value returns the
    // cell's value without blending. A single sea cell therefore leaves its neighbours allowed.
    corvale::GeneratedWorld w = layout_world(6, 6, 1);
    paint_sea(w, 4, 3);  // layout tile (1, 0)
    const WorldConstraint c = make_world_constraint(share(w));
    expect_tiles(c, {{1, 0, false}, {0, 0, true}, {2, 0, true}, {1, 1, true}});
}

TEST(WorldConstraint, NoDetailOctavesStillTestsTheGround) {
    corvale::GeneratedWorld w = layout_world(4, 4, 16);
    w.reconstruction.noise_strength = 0.5;
    paint_sea(w, 0, 3);
    paint_river(w, 3, 0);
    paint_lake(w, 1, 1);
    WorldConstraint c = make_world_constraint(share(w));
    // Cleared before the first ask, since verdicts already in the memo would not be worked out
    // again. The strength stays above zero, so the detail sum still runs, over nothing, and adds
    // 0.
    c.octaves.clear();
    expect_tiles(c, {{-24, 24, false}, {20, -20, false}, {-8, -8, false}, {24, 24, true}});
}

TEST(WorldConstraint, DetailNoiseMovesTheCoastOnly) {
    corvale::GeneratedWorld w = layout_world(8, 8, 16);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) paint_sea(w, x, y);
    }
    // Set before either constraint is made: the octaves are worked out from the scale in
    // make_world_constraint and are not refreshed later. The same holds for the strength, which
    // each constraint keeps as its own number.
    w.reconstruction.world_scale = 100.0;  // coarse enough that octaves remain
    w.reconstruction.noise_strength = 0.0;
    const WorldConstraint plain = make_world_constraint(share(w));
    w.reconstruction.noise_strength = 2.0;
    const WorldConstraint detailed = make_world_constraint(share(w));
    ASSERT_FALSE(detailed.octaves.empty());
    int differ = 0;
    // The coast lies at layout x = 0, between cell centres at -8 and 8. Outside those centres the
    // blended value no longer changes with x, so the limit of 20 below leaves a margin on both
    // sides.
    for (std::int32_t y = -64; y < 64; y += 3) {
        for (std::int32_t x = -64; x < 64; ++x) {
            differ += tile_allowed_by_world(plain, x, y) != tile_allowed_by_world(detailed, x, y);
            // Far from the coast the land value is beyond the blend band.
            if (x < -20 || x > 20) {
                EXPECT_EQ(tile_allowed_by_world(detailed, x, y), x > 0) << x << "," << y;
            }
        }
    }
    // Without this the test would also pass if the noise had no effect at all.
    EXPECT_GT(differ, 0);
}

TEST(WorldConstraint, MemoAnswersRepeatedTiles) {
    const WorldConstraint c = make_world_constraint(share(layout_world(4, 4, 16)));
    EXPECT_TRUE(tile_allowed_by_world(c, 3, 3));
    // One ask enters one tile; the neighbours are not worked out ahead of need.
    ASSERT_EQ(c.memo.size(), 1u);
    // The memo is mutable, so it can be overwritten through a const constraint. The false verdict
    // contradicts the ground on purpose: only an answer taken from the memo can return it.
    c.memo.set(3, 3, false);  // a second ask does not look at the world again
    EXPECT_FALSE(tile_allowed_by_world(c, 3, 3));
}

TEST(PolygonAllowedByWorld, VerticesEdgesAndInterior) {
    corvale::GeneratedWorld w = layout_world(8, 8, 16);
    paint_river(w, 4, 4);  // layout tiles 0..15 x 0..15
    const WorldConstraint c = make_world_constraint(share(w));
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{}));
    EXPECT_TRUE(polygon_allowed_by_world(c, std::vector<Position>{P(-5, -5)}));
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(5, 5)}));
    // Corners on land around the river cell: the interior lattice finds it.
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(-4, -4), P(20, -4), P(20, 20), P(-4, 20)}));
    // An edge that crosses a corner of the cell.
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(-6, 8), P(8, -6), P(-6, -6)}));
    // The box widened by one tile, -31..-2 on both axes, is all land, so box_allowed settles this
    // one before any edge is walked.
    EXPECT_TRUE(polygon_allowed_by_world(c, std::vector<Position>{P(-30, -30), P(-2, -30), P(-2, -2), P(-30, -2)}));
    // A U whose notch holds the river cell stands; its rows cross the
    // outline four times, and only the lattice between the arms is out.
    EXPECT_TRUE(polygon_allowed_by_world(c, std::vector<Position>{P(-40, -40), P(56, -40), P(56, 56), P(30, 56),
                                                                  P(30, -20), P(-14, -20), P(-14, 56), P(-40, 56)}));
    // The same U with its arms joined round the cell does not.
    EXPECT_FALSE(polygon_allowed_by_world(c, std::vector<Position>{P(-40, -40), P(56, -40), P(56, 80), P(30, 80),
                                                                   P(30, 70), P(-14, 70), P(-14, 80), P(-40, 80)}));
}

TEST(WorldConstraint, MemoKeepsTheLastVerdictPerTile) {
    const WorldConstraint c = make_world_constraint(share(layout_world(4, 4, 16)));
    // Tiles in four pages, on both sides of zero and on page edges.
    const std::vector<std::pair<std::int32_t, std::int32_t>> tiles = {{0, 0}, {63, 63}, {64, 0}, {-1, -1},
                                                                      {-64, 5}, {-65, -64}, {5, -129}};
    // A get on a page not yet made answers kUnknown without making the page.
    for (const auto& [x, y] : tiles) EXPECT_EQ(c.memo.get(x, y), TileMemo::kUnknown) << x << "," << y;
    // The parity test also holds below zero: -2 % 2 is 0, and an odd negative sum leaves -1, which
    // is not 0 either way.
    for (const auto& [x, y] : tiles) c.memo.set(x, y, (x + y) % 2 == 0);
    EXPECT_EQ(c.memo.size(), tiles.size());
    for (const auto& [x, y] : tiles) {
        EXPECT_EQ(c.memo.get(x, y), (x + y) % 2 == 0 ? TileMemo::kAllowed : TileMemo::kRefused) << x << "," << y;
        // The neighbour on the right must stay unknown, even where it falls in another page: (63,
        // 63) is bit 63 of its row, while (64, 63) is bit 0 of a row in the next page.
        EXPECT_EQ(c.memo.get(x + 1, y), TileMemo::kUnknown) << x << "," << y;
    }
    // Both tiles were allowed before. Setting them again must clear the allowed bit but not count
    // them twice, so the size stays at 7.
    c.memo.set(-1, -1, false);
    c.memo.set(0, 0, false);
    EXPECT_EQ(c.memo.get(-1, -1), TileMemo::kRefused);
    EXPECT_EQ(c.memo.get(0, 0), TileMemo::kRefused);
    EXPECT_EQ(c.memo.size(), tiles.size());
}

// 16 x 16 cells of 16 tiles (layout tiles -128..127, four memo pages a
// side) with a coast ragged by detail noise, a lake and river cells, so that
// refused ground comes in odd shapes.
corvale::GeneratedWorld rough_world() {
    corvale::GeneratedWorld w = layout_world(16, 16, 16);
    for (std::uint32_t y = 0; y < 16; ++y) {
        // Whole division makes the coast a staircase: 4 sea cells in rows 0 to 4, then 5, then 6,
        // and 7 in row 15.
        for (std::uint32_t x = 0; x < 4 + y / 5; ++x) paint_sea(w, x, y);
    }
    // The two lake cells touch only at a corner, so the shore between them follows a diagonal
    // link. The first two river cells below also meet at a corner, but rivers have no links.
    paint_lake(w, 10, 5);
    paint_lake(w, 11, 6);
    paint_river(w, 8, 11);
    paint_river(w, 9, 12);
    paint_river(w, 13, 2);
    w.reconstruction.world_scale = 100.0;
    w.reconstruction.noise_strength = 2.0;
    return w;
}

// A small deterministic generator, so the shapes below are the same everywhere.
struct Lcg {
    std::uint64_t state;
    // Both ends are included. It needs lo <= hi and a span that fits in 32 bits. The shift drops
    // the low bits, which repeat after short cycles in a generator that wraps at a power of two,
    // and leaves 31 bits to take the remainder of.
    std::int32_t in(std::int32_t lo, std::int32_t hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(hi - lo + 1));
    }
};

std::vector<Position> moved(const std::vector<std::pair<std::int32_t, std::int32_t>>& ring, std::int32_t dx,
                            std::int32_t dy) {
    std::vector<Position> out;
    for (const auto& [x, y] : ring) out.push_back(P(x + dx, y + dy));
    return out;
}

TEST(PolygonAllowedByWorld, AgreesWithTheTileByTileTest) {
    const auto world = share(rough_world());
    struct Shape {
        const char* name;
        std::vector<std::pair<std::int32_t, std::int32_t>> ring;
    };
    const std::vector<Shape> shapes = {
        {"rectangle", {{0, 0}, {13, 0}, {13, 8}, {0, 8}}},
        {"rotated rectangle", {{0, 0}, {17, 7}, {12, 19}, {-5, 12}}},
        {"sliver", {{0, 0}, {40, 3}, {40, 4}, {0, 1}}},
        {"column", {{0, 0}, {1, 0}, {1, 37}, {0, 37}}},
        {"diamond, crossings on sample centres", {{0, -12}, {12, 0}, {0, 12}, {-12, 0}}},
        {"concave U", {{0, 0}, {30, 0}, {30, 30}, {22, 30}, {22, 8}, {8, 8}, {8, 30}, {0, 30}}},
        {"twelve-pointed star", {{0, -20}, {4, -6}, {17, -10}, {7, 0}, {17, 10}, {4, 6}, {0, 20}, {-4, 6},
                                 {-17, 10}, {-7, 0}, {-17, -10}, {-4, -6}}},
        {"spans several pages", {{-70, -60}, {90, -75}, {100, 80}, {-60, 70}}},
        {"line", {{0, 0}, {25, 9}}},
        {"one tile", {{0, 0}}},
        {"collinear", {{0, 0}, {10, 10}, {20, 20}}},
    };
    const WorldConstraint shared = make_world_constraint(world);  // its memo fills as it goes
    int allowed = 0;
    int refused = 0;
    for (const Shape& shape : shapes) {
        // The shifts reach past the world's -128..127 on each side, so shapes also hang over its
        // edge or miss it altogether.
        for (std::int32_t dy = -150; dy <= 150; dy += 23) {
            for (std::int32_t dx = -150; dx <= 150; dx += 19) {
                const std::vector<Position> polygon = moved(shape.ring, dx, dy);
                // The reference asks through a memo too, so it gets a constraint of its own for
                // each shape.
                const bool want = plain_polygon_allowed(make_world_constraint(world), polygon);
                EXPECT_EQ(polygon_allowed_by_world(make_world_constraint(world), polygon), want)
                    << shape.name << " at " << dx << "," << dy;
                // The same question on a memo filled by all earlier shapes: here the shortcuts for
                // known tiles do the work, where the fresh constraint has to evaluate them.
                EXPECT_EQ(polygon_allowed_by_world(shared, polygon), want) << shape.name << " at " << dx << "," << dy;
                (want ? allowed : refused) += 1;
            }
        }
    }
    // Agreement proves little if nearly all shapes get one verdict, so both must occur often.
    EXPECT_GT(allowed, 100);
    EXPECT_GT(refused, 100);
}

TEST(PolygonAllowedByWorld, RandomShapesAgreeOnPartlyKnownPages) {
    const auto world = share(rough_world());
    // Two memos over one world: a wrong verdict recorded by the quicker walk cannot reach the
    // reference and hide itself.
    const WorldConstraint plain = make_world_constraint(world);
    const WorldConstraint fast = make_world_constraint(world);
    Lcg rng{7};
    // Scattered tiles known beforehand, so that runs of samples meet known
    // and unknown tiles of either verdict.
    for (int i = 0; i < 3000; ++i) tile_allowed_by_world(fast, rng.in(-140, 140), rng.in(-140, 140));
    int allowed = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::int32_t cx = rng.in(-140, 140);
        const std::int32_t cy = rng.in(-140, 140);
        const std::int32_t reach = rng.in(1, 45);
        std::vector<Position> polygon;
        // With 9 or 10 corners the tiles and crossings no longer fit the arrays of 8 and move to
        // vectors. One or two corners give a point or a line, and random corners often make
        // outlines that cross themselves, where the even-odd rule decides what is inside.
        const int corners = rng.in(1, 10);
        for (int k = 0; k < corners; ++k) polygon.push_back(P(cx + rng.in(-reach, reach), cy + rng.in(-reach, reach)));
        const bool want = plain_polygon_allowed(plain, polygon);
        ASSERT_EQ(polygon_allowed_by_world(fast, polygon), want) << i;
        allowed += want;
    }
    // Between a tenth and nine tenths of the 1500 shapes must be allowed.
    EXPECT_GT(allowed, 150);
    EXPECT_LT(allowed, 1350);
}

// 160 x 160 cells of one tile with single refused tiles strewn about, so
// that which lattice points and edge samples a polygon tests decides.
corvale::GeneratedWorld dotted_world() {
    // Layout tiles run from -80 to 79. At one tile to a cell nothing is blended, so each painted
    // cell refuses just its own tile. Draws may repeat, so 300 and 40 are upper limits out of
    // 25600 tiles.
    corvale::GeneratedWorld w = layout_world(160, 160, 1);
    Lcg rng{3};
    for (int i = 0; i < 300; ++i) {
        paint_sea(w, static_cast<std::uint32_t>(rng.in(0, 159)), static_cast<std::uint32_t>(rng.in(0, 159)));
    }
    for (int i = 0; i < 40; ++i) {
        paint_river(w, static_cast<std::uint32_t>(rng.in(0, 159)), static_cast<std::uint32_t>(rng.in(0, 159)));
    }
    return w;
}

TEST(PolygonAllowedByWorld, SingleRefusedTilesAgreeWithTheTileByTileTest) {
    const auto world = share(dotted_world());
    const WorldConstraint plain = make_world_constraint(world);
    const WorldConstraint fast = make_world_constraint(world);
    Lcg rng{5};
    int allowed = 0;
    for (int i = 0; i < 9000; ++i) {
        // Centres go up to 85, a little past the world's edge, so some shapes are refused for
        // leaving it.
        const std::int32_t cx = rng.in(-85, 85);
        const std::int32_t cy = rng.in(-85, 85);
        const std::int32_t reach = rng.in(2, 20);
        std::vector<Position> polygon;
        if (i % 3 == 0) {
            // Diamonds: their edges cross sample rows exactly on sample centres.
            polygon = {P(cx, cy - reach), P(cx + reach, cy), P(cx, cy + reach), P(cx - reach, cy)};
        } else if (i % 3 == 1) {
            // The rectangles grow from (cx, cy) as their low corner, and a width of 1 leaves a
            // single column of lattice samples.
            const std::int32_t w = rng.in(1, 2 * reach);
            polygon = {P(cx, cy), P(cx + w, cy), P(cx + w, cy + reach), P(cx, cy + reach)};
        } else {
            const int corners = rng.in(3, 9);
            for (int k = 0; k < corners; ++k) polygon.push_back(P(cx + rng.in(-reach, reach), cy + rng.in(-reach, reach)));
        }
        const bool want = plain_polygon_allowed(plain, polygon);
        ASSERT_EQ(polygon_allowed_by_world(fast, polygon), want) << i;
        allowed += want;
    }
    EXPECT_GT(allowed, 900);
    EXPECT_LT(allowed, 8100);
}

TEST(PolygonAllowedByWorld, EdgeSamplesRoundedOffTheirRowCount) {
    // Walking from x = -28 to -19 along row -28, the second sample's y
    // rounds to -28 - ulp and lands in row -29, below the polygon; likewise
    // walking up column -28 the second sample lands in column -29.
    struct Case {
        std::vector<Position> polygon;
        // The world is shifted by 32 cells of one tile, so tile (-27, -29) is cell (5, 3).
        std::uint32_t cell_x, cell_y;  // the refused tile, as a cell of the 64 x 64 world
    };
    // The edge from -28 to -19 is 9 long and has 5 steps, so its second sample is at t = 0.2: x is
    // -26.2, which floors to -27, and y floors to -29 instead of -28. The direction and the length
    // both matter, as other steps may round differently.
    const std::vector<Case> cases = {
        {{P(-28, -28), P(-19, -28), P(-19, -20), P(-28, -20)}, 5, 3},   // tile (-27, -29)
        {{P(-28, -28), P(-28, -19), P(-20, -19), P(-20, -28)}, 3, 5},   // tile (-29, -27)
    };
    for (const Case& c : cases) {
        corvale::GeneratedWorld w = layout_world(64, 64, 1);
        // Before the sea is painted the polygon stands, so the one painted tile alone turns the
        // verdict.
        EXPECT_TRUE(polygon_allowed_by_world(make_world_constraint(share(w)), c.polygon));
        paint_sea(w, c.cell_x, c.cell_y);
        const auto world = share(w);
        // This confirms that the rounding does happen here; if it did not, the checks after it
        // would have nothing to show.
        ASSERT_FALSE(plain_polygon_allowed(make_world_constraint(world), c.polygon));
        EXPECT_FALSE(polygon_allowed_by_world(make_world_constraint(world), c.polygon));
        // The same with the tiles around already known allowed.
        const WorldConstraint warm = make_world_constraint(world);
        for (std::int32_t y = -32; y < 0; ++y) {
            for (std::int32_t x = -32; x < 0; ++x) {
                // The refused tile is left out so that it stays unknown in the memo. The box test
                // then finds no known refusal, and must notice the unknown tile and work it out
                // rather than allow the polygon.
                if (x != static_cast<std::int32_t>(c.cell_x) - 32 || y != static_cast<std::int32_t>(c.cell_y) - 32) {
                    tile_allowed_by_world(warm, x, y);
                }
            }
        }
        EXPECT_FALSE(polygon_allowed_by_world(warm, c.polygon));
    }
}

TEST(SegmentAllowedByWorld, AgreesWithTheTileByTileWalk) {
    const auto world = share(rough_world());
    const WorldConstraint plain = make_world_constraint(world);
    const WorldConstraint fast = make_world_constraint(world);
    // Whole lengths (3-4-5, along the axes) and lengths just off them.
    const std::vector<std::pair<WorldTile, WorldTile>> table = {
        {{0, 0}, {0, 0}},       {{0, 0}, {30, 40}},    {{0, 0}, {30, 41}}, {{-60, 0}, {60, 0}},
        {{0, -90}, {0, 90}},    {{5, 5}, {-115, 55}},  {{-20, 7}, {-21, 8}}, {{-140, -140}, {140, 140}},
        {{100, -30}, {-36, 47}}, {{12, 99}, {13, 99}}, {{0, 0}, {-99, 20}},
    };
    for (std::int32_t dy = -40; dy <= 40; dy += 20) {
        for (std::int32_t dx = -40; dx <= 40; dx += 20) {
            for (const auto& [a, b] : table) {
                const WorldTile p{a.x + dx, a.y + dy};
                const WorldTile q{b.x + dx, b.y + dy};
                // The quicker walk tries the far end first, which changes the order of asks but
                // not the verdict, as that end is a sample in both walks.
                EXPECT_EQ(segment_allowed_by_world(fast, p, q), plain_segment_allowed(plain, p, q))
                    << p.x << "," << p.y << " - " << q.x << "," << q.y;
            }
        }
    }
    Lcg rng{11};
    int allowed = 0;
    for (int i = 0; i < 2000; ++i) {
        const WorldTile p{rng.in(-140, 140), rng.in(-140, 140)};
        // Random offsets are seldom of whole length, so they mostly exercise the integer square
        // root in ceil_length; whole lengths, which fall back to hypot, are covered by the table
        // above.
        const WorldTile q{p.x + rng.in(-60, 60), p.y + rng.in(-60, 60)};
        const bool want = plain_segment_allowed(plain, p, q);
        ASSERT_EQ(segment_allowed_by_world(fast, p, q), want) << p.x << "," << p.y << " - " << q.x << "," << q.y;
        allowed += want;
    }
    EXPECT_GT(allowed, 200);
    EXPECT_LT(allowed, 1800);
}

TEST(CourseAllowedByWorld, AgreesWithItsSegmentsWalkedInTurn) {
    const auto world = share(rough_world());
    const WorldConstraint plain = make_world_constraint(world);
    const WorldConstraint fast = make_world_constraint(world);
    Lcg rng{13};
    int allowed = 0;
    for (int i = 0; i < 600; ++i) {
        WorldTile from{rng.in(-140, 140), rng.in(-140, 140)};
        // Kept apart because from moves along the course as points are added.
        const WorldTile a = from;
        std::vector<Position> interior;
        bool want = true;
        // The count is drawn once, before the loop. Zero is possible and leaves a course that is a
        // single segment from a to b.
        for (int k = rng.in(0, 4); k > 0; --k) {
            const WorldTile to{from.x + rng.in(-30, 30), from.y + rng.in(-30, 30)};
            // Once a segment is refused the later ones are not walked, but their points are still
            // drawn and added, so the tested call gets the full course.
            want = want && plain_segment_allowed(plain, from, to);
            interior.push_back(P(to.x, to.y));
            from = to;
        }
        const WorldTile b{from.x + rng.in(-30, 30), from.y + rng.in(-30, 30)};
        want = want && plain_segment_allowed(plain, from, b);
        // The course tries its later points before walking. Each is an end of some segment, so an
        // early refusal there is one the walks would have reached as well.
        ASSERT_EQ(course_allowed_by_world(fast, a, interior, b), want) << i;
        allowed += want;
    }
    EXPECT_GT(allowed, 60);
    EXPECT_LT(allowed, 540);
}

}  // namespace
}  // namespace halvane::city_layout
