/*
 * Checks the tectonic plates stage both step by step and end to end, with expected values that are
 * worked out by hand, by brute force or by repeating the seed sampling. End-to-end cases start
 * from a World, which run() turns into a generation grid and a StageContext before calling the
 * stage. world_seeds() samples the same world separately, so a test can compare plate counts and
 * diagram sites with the seeds behind them. Step tests call the selection, assignment, centroid
 * and triangulation functions directly on small inputs. The last test flattens whole outputs to
 * bytes and compares them across thread counts.
 */
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/noise/boundary_warp.hpp"
#include "corvale/src/noise/seeded_rng.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// The tests fill this by position, as in {64, 64, 64, 64.0 / 16000.0, 3}, so the field order
// matters: reordering would silently swap sizes, zoom and seed. Trailing fields left out keep
// their defaults.
struct World {
    std::uint32_t width = 16000;
    std::uint32_t height = 16000;
    std::uint32_t max_generation_dimension = 1200;
    double zoom = 1.0;
    std::uint64_t seed = 0;
};

StageContext context_for(const World& w, const GenerationGrid& grid) {
    StageContext ctx;
    ctx.seed = w.seed;
    ctx.zoom = w.zoom;
    // The sides are widened before multiplying, since a product such as 100000 x 100000 does not
    // fit in 32 bits. For a 640 x 400 world the mean side is sqrt(256000), about 506.
    ctx.requested_mean_side =
        std::sqrt(static_cast<double>(static_cast<std::uint64_t>(w.width) * static_cast<std::uint64_t>(w.height)));
    ctx.generation_scale = grid.generation_scale;
    return ctx;
}

platform::Result<TectonicPlates> run(const TectonicPlatesSettings& s, const World& w) {
    const GenerationGrid grid = generation_grid_size(w.width, w.height, w.max_generation_dimension);
    return run_tectonic_plates(s, context_for(w, grid), w.width, w.height, grid.generation_width,
                               grid.generation_height);
}

// The seeds the stage samples for a world, on the world grid.
std::vector<SeedCell> world_seeds(const TectonicPlatesSettings& s, const World& w) {
    // The draw has to match the stage's own: a fresh generator from the world seed, the same
    // radius and the same attempts per seed. Any extra draw before the sampling would give other
    // points and break the tests that compare sites or counts with these seeds.
    SeededRng rng = seed_rng(w.seed);
    const float r = plate_seed_radius(w.zoom * 16000.0, s.minimal_distance_between_plate_seeds);
    const auto pts = poisson_disk_sample(w.width, w.height, r, s.land_gen_poisson_samples_per_seed, rng);
    return seed_cells(pts);
}

// Every bit of an output, for byte-for-byte comparisons.
std::vector<unsigned char> bytes_of(const TectonicPlates& t) {
    // Fields are appended one at a time rather than copying whole structs, so padding bytes never
    // enter the comparison. Unlike operator==, comparing bytes also tells 0.0 from -0.0.
    std::vector<unsigned char> out;
    auto put = [&out](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(t.plate_ids.data(), t.plate_ids.size() * sizeof(std::uint16_t));
    for (const auto& c : t.plate_centroids) {
        put(&c.x, sizeof c.x);
        put(&c.y, sizeof c.y);
    }
    for (const auto& e : t.diagram) {
        put(&e.kind, sizeof e.kind);
        for (double v : {e.a.x, e.a.y, e.b.x, e.b.y}) put(&v, sizeof v);
        for (std::int64_t v : {e.site_a.x, e.site_a.y, e.site_b.x, e.site_b.y}) put(&v, sizeof v);
    }
    put(&t.width, sizeof t.width);
    put(&t.height, sizeof t.height);
    return out;
}

// Collects the distinct sites found at either end of a diagram edge. Plates that share a cell
// count once, and a plate without edges does not appear, so the size can be below the plate count.
std::set<std::pair<std::int64_t, std::int64_t>> diagram_sites(const TectonicPlates& t) {
    std::set<std::pair<std::int64_t, std::int64_t>> s;
    for (const auto& e : t.diagram) {
        s.insert({e.site_a.x, e.site_a.y});
        s.insert({e.site_b.x, e.site_b.y});
    }
    return s;
}

TEST(TectonicPlates, DefaultsGiveSeventyPlatesFromAFewHundredSeeds) {
    const TectonicPlatesSettings s;  // the built-in values
    // World scale 16000 with the built-in distance of 46 gives 16000 * 46 / 1000 = 736 world
    // cells.
    EXPECT_EQ(plate_seed_radius(16000.0, s.minimal_distance_between_plate_seeds), 736.0f);

    const World w{16000, 16000, 120, 1.0, 0};
    const auto seeds = world_seeds(s, w);
    EXPECT_GE(seeds.size(), 200u);
    EXPECT_LE(seeds.size(), 900u);

    const auto out = run(s, w);
    ASSERT_TRUE(out) << out.error().full();
    EXPECT_EQ(out->width, 120u);
    EXPECT_EQ(out->height, 120u);
    EXPECT_EQ(out->plate_ids.size(), 120u * 120u);
    EXPECT_EQ(out->plate_centroids.size(), 70u);
    ASSERT_FALSE(out->diagram.empty());

    // Every site is a world seed mapped by x 120 / 16000.
    std::set<std::pair<std::int64_t, std::int64_t>> mapped;
    // Integer division truncates as the stage's mapping does: x = 15999 gives 1919880 / 16000 =
    // 119, the last column.
    for (const auto& c : seeds) mapped.insert({c.x * 120 / 16000, c.y * 120 / 16000});
    const auto sites = diagram_sites(*out);
    for (const auto& site : sites) EXPECT_TRUE(mapped.count(site)) << site.first << "," << site.second;
    EXPECT_GE(sites.size(), 60u);

    std::vector<std::size_t> cells(70, 0);
    for (const std::uint16_t id : out->plate_ids) {
        // This must be an ASSERT, because the id indexes the 70 counters on the next line.
        ASSERT_LT(id, 70u);
        ++cells[id];
    }
    for (std::size_t p = 0; p < 70; ++p) {
        // A plate without cells has its centroid at (0, 0), which would fail the strict lower
        // bound below.
        if (cells[p] == 0) continue;
        EXPECT_GT(out->plate_centroids[p].x, 0.0f);
        EXPECT_LT(out->plate_centroids[p].x, 120.0f);
    }
}

// The mapping is cell * generation side / world side, truncated: 13 * 1200 / 16000 = 0.975 gives
// 0, while 14 gives 1.05 and so 1. In the last case the product is about 1.6e19, which still fits
// in 64 unsigned bits but far exceeds 32.
TEST(TectonicPlates, GenerationCellOfASeed) {
    struct Case {
        SeedCell cell;
        std::uint32_t ww, wh, gw, gh;
        SeedCell expected;
    };
    const std::vector<Case> cases = {
        {{8000, 15999}, 16000, 16000, 1200, 1200, {600, 1199}},
        {{13, 14}, 16000, 16000, 1200, 1200, {0, 1}},
        {{13, 14}, 200, 100, 200, 100, {13, 14}},  // same size: unchanged
        {{13, 14}, 0, 0, 50, 50, {13, 14}},        // world side 0: unchanged
        {{99, 99}, 100, 100, 0, 0, {0, 0}},        // generation side 0 clamps to 0
        {{4000000000u, 5}, 4000000001u, 10, 4000000000u, 10, {3999999999u, 5}},  // 64-bit product
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_generation_cell(c.cell, c.ww, c.wh, c.gw, c.gh), c.expected) << c.cell.x << "," << c.cell.y;
    }
}

TEST(TectonicPlates, PlateCountRule) {
    TectonicPlatesSettings base;
    struct Case {
        std::string name;
        bool use_seed_count;
        std::uint64_t num_plates;
        double density;
        std::uint64_t seeds;
        std::uint64_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"defaults", false, 70, 1.0, 300, 70},
        {"every seed", true, 70, 1.0, 300, 300},
        {"every seed ignores num_plates 0", true, 0, 1.0, 5, 5},
        {"zero still gives one", false, 0, 1.0, 300, 1},
        {"four times the area", false, 70, 2.0, 1000, 280},
        {"capped by the seeds", false, 70, 2.0, 250, 250},
        {"half the side rounds half away", false, 2, 0.5, 300, 1},  // 0.5 -> 1
        {"rounding", false, 70, 0.3, 300, 6},                       // 6.3 -> 6
        {"density zero keeps num_plates", false, 70, 0.0, 300, 70},
        {"density NaN keeps num_plates", false, 70, nan, 300, 70},
        {"density infinite keeps num_plates", false, 70, INFINITY, 300, 70},
        {"huge product saturates", false, std::numeric_limits<std::uint64_t>::max(), 1e10, 7, 7},
    };
    for (const auto& c : cases) {
        TectonicPlatesSettings s = base;
        s.use_seed_count_for_plates = c.use_seed_count;
        s.num_plates = c.num_plates;
        EXPECT_EQ(plate_count(s, c.density, c.seeds), c.expected) << c.name;
    }
}

TEST(TectonicPlates, FarthestSeedSelectionAndItsTieRule) {
    // The corners of a square: after the random first corner the opposite
    // one is farthest; the remaining two are equally far from both, and the
    // higher index wins.
    const std::vector<SeedCell> square = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    for (const std::uint64_t seed : {0ull, 1ull, 2ull, 3ull, 4ull, 5ull, 6ull, 7ull}) {
        SeededRng rng = seed_rng(seed);
        // A twin generator with the same seed reveals which corner the selection will draw first,
        // so the expected order can be built for each seed.
        SeededRng probe = seed_rng(seed);
        const auto first = static_cast<std::size_t>(probe.index_below(4));
        // Opposite corners have indices that add up to 3, so the diagonals are {0, 3} and {1, 2}.
        // If the first pick is 0, then 3 follows at squared distance 200; corners 1 and 2 tie at
        // 100, and the higher index puts 2 before 1, giving {0, 3, 2, 1}.
        const std::size_t low = (first == 0 || first == 3) ? 1 : 0;  // the other diagonal
        const auto plates = select_plate_seeds(square, 4, rng);
        EXPECT_EQ(plates, (std::vector<std::size_t>{first, 3 - first, 3 - low, low})) << "seed " << seed;
        // one bounded draw only: both streams continue at the same word
        EXPECT_EQ(rng.next_u32(), probe.next_u32());
    }
}

// Builds a warp from the built-in settings with only strength and octaves replaced. The first
// argument stays 11 for all callers, so tests differ only in the values they pass.
BoundaryWarp warp_for(double strength, std::uint64_t octaves, double span) {
    TectonicPlatesSettings s;
    s.boundary_warp_strength = strength;
    s.boundary_warp_octaves = octaves;
    auto w = new_boundary_warp(11, s, span);
    EXPECT_TRUE(w);
    return *w;
}

TEST(TectonicPlates, UnwarpedAssignmentIsNearestSeedWithLowerIndexOnTies) {
    // Seeds at x = 0 and x = 4 on a 5 x 3 grid: column 2 is equidistant and
    // goes to plate 0; with the plates swapped it goes to the new plate 0.
    const BoundaryWarp flat = warp_for(0.0, 3, 100.0);
    // The tied cells are those of column 2, two columns from either seed in each row. Running the
    // same seeds in swapped order shows that the plate index decides the tie, not the position.
    const std::vector<SeedCell> two = {{0, 1}, {4, 1}};
    const auto ids = assign_plates(two, flat, 5, 3);
    const std::vector<std::uint16_t> expected = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
    EXPECT_EQ(std::vector<std::uint16_t>(ids.begin(), ids.end()), expected);
    const std::vector<SeedCell> swapped = {{4, 1}, {0, 1}};
    const auto ids2 = assign_plates(swapped, flat, 5, 3);
    const std::vector<std::uint16_t> expected2 = {1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint16_t>(ids2.begin(), ids2.end()), expected2);
}

TEST(TectonicPlates, WarpBendsBoundariesUnlessItHasNoOctaves) {
    const std::vector<SeedCell> plates = {{10, 10}, {50, 12}, {30, 50}, {52, 55}};
    const auto straight = assign_plates(plates, warp_for(0.0, 3, 64.0), 64, 64);
    // Strength 0 with three octaves and strength 0.04 with none are two separate ways to switch
    // the warp off, and both must give the same raster.
    const auto no_octaves = assign_plates(plates, warp_for(0.04, 0, 64.0), 64, 64);
    const auto warped = assign_plates(plates, warp_for(0.1, 3, 64.0), 64, 64);
    EXPECT_EQ(no_octaves, straight);
    EXPECT_NE(warped, straight);
    // Straight boundaries are Voronoi bisectors.
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            double best = INFINITY;
            std::uint16_t id = 0;
            for (std::uint16_t p = 0; p < plates.size(); ++p) {
                const double dx = double(plates[p].x) - x, dy = double(plates[p].y) - y;
                // The strict comparison keeps the first plate found at the smallest distance, so
                // ties go to the lower index as in assign_plates(). Distances are taken from the
                // integer cell position, not the cell centre, and these small integers are exact
                // in double.
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    id = p;
                }
            }
            ASSERT_EQ(straight[y * 64 + x], id) << x << "," << y;
        }
    }
}

TEST(TectonicPlates, CentroidsAreMeanCellCentres) {
    // 4 x 2 raster; plate 2 owns nothing.
    const std::vector<std::uint16_t> ids = {0, 0, 1, 1,  //
                                            0, 3, 3, 1};
    const auto c = accumulate_plate_centroids(ids, 4, 2, 4);
    ASSERT_EQ(c.size(), 4u);
    // Plate 0 owns (0, 0), (1, 0) and (0, 1), so both means are 2.5 / 3. Sums of halves this small
    // are exact in float, which leaves the division as the only rounding in the expected value.
    EXPECT_EQ(c[0], (PlateCentroid{(0.5f + 1.5f + 0.5f) / 3.0f, (0.5f + 0.5f + 1.5f) / 3.0f}));
    EXPECT_EQ(c[1], (PlateCentroid{(2.5f + 3.5f + 3.5f) / 3.0f, (0.5f + 0.5f + 1.5f) / 3.0f}));
    EXPECT_EQ(c[2], (PlateCentroid{0.0f, 0.0f}));
    EXPECT_EQ(c[3], (PlateCentroid{2.0f, 1.5f}));
}

TEST(TectonicPlates, SharedGenerationCellLeavesTheLaterPlateEmpty) {
    // Two seeds that land in one generation cell: the later plate gets no
    // cells, a (0, 0) centroid and no diagram edges.
    const std::vector<SeedCell> plates = {{5, 5}, {20, 6}, {5, 5}, {12, 25}};
    const auto ids = assign_plates(plates, warp_for(0.04, 3, 32.0), 32, 32);
    const auto c = accumulate_plate_centroids(ids, 32, 32, 4);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::uint16_t{2}), 0);
    EXPECT_EQ(c[2], (PlateCentroid{0.0f, 0.0f}));
    const std::vector<GridPoint> sites = {{5, 5}, {20, 6}, {5, 5}, {12, 25}};
    const std::vector<GridPoint> distinct = {{5, 5}, {20, 6}, {12, 25}};
    // The repeated site must add nothing: the edges have to equal those of the three distinct
    // sites.
    const auto with_duplicate = triangulate(sites);
    EXPECT_EQ(with_duplicate, triangulate(distinct));
}

TEST(TectonicPlates, FewPlates) {
    struct Case {
        std::string name;
        std::uint32_t attempts;
        std::uint64_t num_plates;
        std::size_t plates;
    };
    const std::vector<Case> cases = {
        {"no attempts: only the start point", 0, 70, 1},
        {"one plate", 30, 1, 1},
        {"two plates", 30, 2, 2},
        {"three plates", 30, 3, 3},
    };
    // A square world whose side is zoom x 16000: cell_density 1.
    const World w{64, 64, 64, 64.0 / 16000.0, 3};
    for (const auto& c : cases) {
        TectonicPlatesSettings s;
        s.land_gen_poisson_samples_per_seed = c.attempts;
        s.num_plates = c.num_plates;
        const auto out = run(s, w);
        ASSERT_TRUE(out) << c.name << ": " << out.error().full();
        ASSERT_EQ(out->plate_centroids.size(), c.plates) << c.name;
        if (c.plates == 1) {
            EXPECT_TRUE(std::all_of(out->plate_ids.begin(), out->plate_ids.end(), [](auto v) { return v == 0; }));
            // A single plate owns the whole 64 x 64 grid, and the mean of the centres 0.5 to 63.5
            // is 32.
            EXPECT_EQ(out->plate_centroids[0], (PlateCentroid{32.0f, 32.0f})) << c.name;
        }
        // a diagram needs three sites
        EXPECT_EQ(out->diagram.empty(), c.plates < 3) << c.name;
    }
}

TEST(TectonicPlates, EverySeedIsAPlateWhenAsked) {
    TectonicPlatesSettings s;
    s.use_seed_count_for_plates = true;
    // Zero shows that num_plates plays no part when the seed count decides.
    s.num_plates = 0;
    const World w{128, 128, 128, 128.0 / 16000.0, 21};
    const auto seeds = world_seeds(s, w);
    const auto out = run(s, w);
    ASSERT_TRUE(out) << out.error().full();
    EXPECT_EQ(out->plate_centroids.size(), seeds.size());
    // no scaling: the sites are the seed cells themselves
    std::set<std::pair<std::int64_t, std::int64_t>> cells;
    for (const auto& c : seeds) cells.insert({c.x, c.y});
    // The sets can match exactly because the spacing is 128 * 46 / 1000 = 5.888 cells, too far
    // apart for two seeds to truncate to one cell. Every seed must also touch at least one edge of
    // the diagram.
    EXPECT_EQ(diagram_sites(*out), cells);
}

TEST(TectonicPlates, FourTimesTheAreaAsksForFourTimesThePlates) {
    const TectonicPlatesSettings s;
    // The side is twice the world scale of 16000, so the density is 2 and 70 * 2 * 2 = 280 plates
    // are wanted, unless there are fewer seeds.
    const World w{32000, 32000, 64, 1.0, 5};
    const auto seeds = world_seeds(s, w);
    const auto out = run(s, w);
    ASSERT_TRUE(out) << out.error().full();
    EXPECT_EQ(out->plate_centroids.size(), std::min<std::size_t>(seeds.size(), 280));
}

// Sampled with a cap past the limit, which a few hundred seeds never reach:
// every seed is a plate, as without the cap.
TEST(TectonicPlates, MorePlatesWantedThanSeedsMakesEverySeedAPlate) {
    TectonicPlatesSettings s;
    // This is far above kMaxPlateCount, yet the run must succeed, because the plates actually made
    // are limited by the seeds.
    s.num_plates = 1000000;
    const World w{1600, 1600, 160, 0.1, 3};
    const auto seeds = world_seeds(s, w);
    const auto out = run(s, w);
    ASSERT_TRUE(out) << out.error().full();
    EXPECT_EQ(out->plate_centroids.size(), seeds.size());
}

TEST(TectonicPlates, StageErrors) {
    struct Case {
        std::string name;
        TectonicPlatesSettings settings;
        World world;
        std::uint32_t gw, gh;
        std::string message;
    };
    TectonicPlatesSettings every_seed;
    every_seed.use_seed_count_for_plates = true;
    TectonicPlatesSettings many;
    many.num_plates = 200;
    TectonicPlatesSettings octaves;
    octaves.boundary_warp_octaves = 17;
    // r = max(16 * 46 / 1000, 1) = 1 on a 400 x 400 world: about 100000
    // seeds, more plates than 16-bit indices can hold.
    const World dense{400, 400, 16, 0.001, 1};
    const std::vector<Case> cases = {
        {"zero world width", {}, {0, 50}, 1, 50,
         "tectonic plate generation requires a world of at least one cell per side, got world 0x50 and generation "
         "grid 1x50"},
        {"zero world height", {}, {50, 0}, 50, 0,
         "tectonic plate generation requires a world of at least one cell per side, got world 50x0 and generation "
         "grid 50x0"},
        {"zero generation side", {}, {50, 50}, 0, 50,
         "tectonic plate generation requires a world of at least one cell per side, got world 50x50 and generation "
         "grid 0x50"},
        {"too many plates from the seed count", every_seed, dense, 16, 16,
         "tectonic plate generation supports at most 65535 plates, and a 400x400 world at zoom 0.001 has more than "
         "65535 plate seeds, each of them a plate"},
        // 200 x (400 / 16)^2 = 125000 plates.
        {"too many plates from num_plates", many, dense, 16, 16,
         "tectonic plate generation supports at most 65535 plates, and a 400x400 world at zoom 0.001 asks for 125000 "
         "plates and has more than 65535 plate seeds; a zoom of at least 0.001382 asks for few enough"},
        {"warp octaves", octaves, {64, 64}, 64, 64, "boundary warp octaves must be at most 16"},
    };
    for (const auto& c : cases) {
        StageContext ctx = context_for(c.world, generation_grid_size(c.world.width, c.world.height, 16));
        // The stage is called directly rather than through run(), so that each case can set its
        // own generation sides, including 0.
        const auto out = run_tectonic_plates(c.settings, ctx, c.world.width, c.world.height, c.gw, c.gh);
        ASSERT_FALSE(out) << c.name;
        EXPECT_EQ(out.error().full(), c.message) << c.name;
    }
}

TEST(TectonicPlates, SameBytesWithOneTwoAndEightThreads) {
    const TectonicPlatesSettings s;
    const std::vector<World> worlds = {
        {256, 256, 256, 256.0 / 16000.0, 17},  // generation grid = world
        {640, 400, 160, 640.0 / 16000.0, 99},  // scaled down to 160 x 100
    };
    for (const World& w : worlds) {
        // Each world has its own reference, filled by the single-thread run that comes first. The
        // bytes always include width and height, so an empty reference can only mean that no run
        // has been stored yet.
        std::vector<unsigned char> reference;
        for (const int threads : {1, 2, 8}) {
            const auto out = platform::with_threads(threads, [&] { return run(s, w); });
            ASSERT_TRUE(out) << out.error().full();
            // Guards against a trivial output: with more than three plates there are real
            // boundaries and edges to compare.
            EXPECT_GT(out->plate_centroids.size(), 3u);
            const auto bytes = bytes_of(*out);
            if (reference.empty()) {
                reference = bytes;
            } else {
                EXPECT_TRUE(bytes == reference) << threads << " threads, world " << w.width;
            }
        }
    }
}

}  // namespace
}  // namespace corvale
