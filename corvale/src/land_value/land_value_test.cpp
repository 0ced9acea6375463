/*
 * Exercises the land value helpers one by one and then whole runs of the stage through
 * run_land_value. A typical run builds plates with make_plates, switches noise, mask and filling
 * off with plain_settings, and takes a seed from mixed_seed when one continental and one oceanic
 * plate are needed. run_land_value is handed its plates by move, so they are built anew for each
 * run. Expected values are mostly compared for exact equality, which ties these tests to the
 * stage's float arithmetic and its order of operations.
 */
#include "corvale/src/land_value/land_value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "corvale/src/land_value/land_value_inputs.hpp"
#include "corvale/src/noise/seeded_rng.hpp"
#include "corvale/src/raster/distance_transform.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// Asks plate_of for each cell, row by row. Of the fields filled here, the centroid list alone
// reflects plate_count, so a count larger than the ids in use describes plates that own no cell.
TectonicPlates make_plates(std::uint32_t w, std::uint32_t h, std::size_t plate_count,
                           const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& plate_of) {
    TectonicPlates plates;
    plates.width = w;
    plates.height = h;
    plates.plate_ids.resize(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) plates.plate_ids[y * w + x] = plate_of(x, y);
    }
    plates.plate_centroids.resize(plate_count);
    for (std::size_t p = 0; p < plate_count; ++p) {
        plates.plate_centroids[p] = {static_cast<float>(p) + 0.5f, 1.5f};
    }
    // The edge is not derived from the plate layout; it only gives the diagram some content that
    // can be compared after a run.
    DiagramEdge edge;
    edge.site_a = {1, 2};
    edge.site_b = {3, 4};
    plates.diagram = {edge};
    return plates;
}

// zoom 1 on a generation grid 1/128 of a 16000-cell world: world_span 125,
// cell density 1.
StageContext small_context(std::uint64_t seed) {
    StageContext ctx;
    ctx.seed = seed;
    ctx.zoom = 1.0;
    ctx.requested_mean_side = 16000.0;
    ctx.generation_scale = 1.0 / 128.0;
    ctx.water_level_threshold = 0.5f;
    return ctx;
}

// Plain plate ramps: no noise, no mask, no filling.
LandValueSettings plain_settings(double probability) {
    LandValueSettings s;
    s.continental_plate_probability = probability;
    s.plate_strength = 1.2;
    s.noise_strength = 0.0;
    // 0.0625 is a power of two, so 125 * 0.0625 = 7.8125 is exact and the ramp can be recomputed
    // to the bit.
    s.boundary_falloff = 0.0625;
    // A span of 0 gives a limit of 0 cells, so no enclosed body is small enough to be filled or
    // listed.
    s.inland_sea_max_span = 0.0;
    s.inland_lake_max_span = 0.0;
    s.land_mask.enabled = false;
    return s;
}

// A seed whose first two plates are continental and oceanic at p = 0.5.
std::uint64_t mixed_seed() {
    // The search has no upper bound, but about one seed in four qualifies. Since plate i depends
    // on the seed and i alone, the first two flags hold for other plate counts too.
    for (std::uint64_t seed = 0;; ++seed) {
        const auto flags = continental_flags(seed, 14, 0.5);
        if (flags[0] == 1 && flags[1] == 0) return seed;
    }
}

TEST(ContinentalFlags, OneGeneratorPerPlate) {
    const std::uint64_t seed = 0xABCDEF;
    struct Case {
        double p;
        std::uint64_t threshold;
    };
    // Each threshold is p * 2^64: 0.5 gives 2^63 and 0.25 gives 2^62. For p = 1 it would be 2^64,
    // which does not fit in 64 bits, so that probability is checked separately below.
    for (const Case c : {Case{0.5, 1ull << 63}, Case{0.25, 1ull << 62}, Case{0.0, 0}}) {
        const auto flags = continental_flags(seed, 500, c.p);
        int count = 0;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            SeededRng rng = seed_rng(seed ^ i);
            ASSERT_EQ(flags[i], rng.next_u64() < c.threshold ? 1 : 0) << "plate " << i;
            count += flags[i];
        }
        if (c.p == 0.0) {
            EXPECT_EQ(count, 0);
        } else {
            // With 500 plates the standard deviation is about 11 at p = 0.5, so 60 leaves more
            // than five deviations of room.
            EXPECT_NEAR(count, 500 * c.p, 60) << c.p;
        }
    }
    const auto all = continental_flags(seed, 300, 1.0);
    EXPECT_EQ(all, std::vector<std::uint8_t>(300, 1));
    for (int threads : {1, 2, 8}) {
        // The flags must not depend on how plates are split between threads; the reference is
        // drawn outside with_threads.
        const auto flags = platform::with_threads(threads, [&] { return continental_flags(seed, 3000, 0.7); });
        EXPECT_EQ(flags, continental_flags(seed, 3000, 0.7)) << threads;
    }
}

TEST(LandValueScales, BuiltInDefaultsOnTheDefaultWorld) {
    // 16000 x 16000 at zoom 1 on a 1200 grid with 70 plates.
    StageContext ctx;
    ctx.zoom = 1.0;
    ctx.requested_mean_side = 16000.0;
    ctx.generation_scale = 1200.0 / 16000.0;
    const LandValueScales s = land_value_scales(LandValueSettings{}, ctx, 70, 1200, 1200);
    // 16000 * 0.075 = 1200 cells. The limits are squared lengths: 2304 = 48 * 48, where 48 is 0.04
    // of the span, and 20736 = 144 * 144, where 144 is 0.12 of it. The falloff is sqrt(14 / 70) *
    // 24, about 10.733.
    EXPECT_DOUBLE_EQ(s.world_span, 1200.0);
    EXPECT_DOUBLE_EQ(s.sea_limit, 2304.0);
    EXPECT_DOUBLE_EQ(s.lake_limit, 20736.0);
    EXPECT_NEAR(s.falloff, 10.733, 1e-3);
    EXPECT_DOUBLE_EQ(s.noise_length, 240.0);
    EXPECT_EQ(s.diag, 1200.0);

    struct Case {
        const char* name;
        double zoom;
        std::size_t plates;
        double boundary_falloff;
        double sea_span;
        double want_falloff;
        double want_sea;
    };
    // The 24 in the expected falloffs is 1200 * 0.02, scaled by sqrt(14 / plates); zero plates
    // divides by 1, and a product below one cell becomes 1. A negative span has to be clamped
    // before squaring, or -0.5 would turn into a limit of 360000 cells.
    const Case cases[] = {
        {"zoom 0: density 1, span 0", 0.0, 14, 0.02, 0.04, 1.0, 0.0},
        {"no plates counts as one", 1.0, 0, 0.02, 0.04, std::sqrt(14.0) * 24.0, 2304.0},
        {"falloff never below one cell", 1.0, 70, 0.0, -0.5, 1.0, 0.0},
        {"NaN spans count as zero", 1.0, 70, 0.02, std::nan(""), std::sqrt(0.2) * 24.0, 0.0},
    };
    for (const Case& c : cases) {
        LandValueSettings settings;
        settings.boundary_falloff = c.boundary_falloff;
        settings.inland_sea_max_span = c.sea_span;
        StageContext k = ctx;
        k.zoom = c.zoom;
        const LandValueScales got = land_value_scales(settings, k, c.plates, 1200, 1200);
        EXPECT_NEAR(got.falloff, c.want_falloff, 1e-9) << c.name;
        EXPECT_NEAR(got.sea_limit, c.want_sea, 1e-9) << c.name;
    }
}

TEST(ChamferDistance, OrthogonalAndDiagonalSteps) {
    // A source in the middle of a 7 x 5 grid.
    std::vector<float> grid(7 * 5, kDistanceUnreached);
    grid[2 * 7 + 3] = 0.0f;
    chamfer_distance(grid, 7, 5);
    // Three orthogonal steps to the left of the source at column 3, row 2.
    EXPECT_EQ(grid[2 * 7 + 0], 3.0f);
    EXPECT_EQ(grid[0 * 7 + 3], 2.0f);
    EXPECT_EQ(grid[0 * 7 + 1], 1.4142135f + 1.4142135f);
    // Two diagonal steps and one orthogonal step. Float sums depend on their order, so the
    // expected value is grouped the way the distance accumulates. This corner comes before the
    // source in row order and the opposite one after it, so both passes have to work.
    EXPECT_EQ(grid[0 * 7 + 0], (1.4142135f + 1.4142135f) + 1.0f);
    EXPECT_EQ(grid[4 * 7 + 6], (1.4142135f + 1.4142135f) + 1.0f);
    // No source: everything stays unreached.
    std::vector<float> none(4 * 3, kDistanceUnreached);
    chamfer_distance(none, 4, 3);
    // The comparison is exact, so no step weight may show up in cells that no source reaches.
    EXPECT_EQ(none, std::vector<float>(4 * 3, kDistanceUnreached));
    // One column and one row.
    std::vector<float> column = {kDistanceUnreached, kDistanceUnreached, 0.0f, kDistanceUnreached};
    // With a width of 1 there are no side or diagonal neighbours, and the distances come from
    // vertical steps alone.
    chamfer_distance(column, 1, 4);
    EXPECT_EQ(column, (std::vector<float>{2.0f, 1.0f, 0.0f, 1.0f}));
}

TEST(LandValue, RampRisesAwayFromOceanFacingBoundaries) {
    // Plate 0 on the left half (continental), plate 1 on the right (oceanic);
    // twelve more plates own no cell. Falloff = sqrt(1 * 14 / 14) * 125 *
    // 0.0625 = 7.8125 cells.
    const std::uint32_t w = 64;
    const std::uint32_t h = 8;
    auto plates = make_plates(w, h, 14, [](std::uint32_t x, std::uint32_t) { return x < 32 ? 0 : 1; });
    // mixed_seed makes plate 0 continental and plate 1 oceanic, which the flag checks below
    // confirm before the ramp is examined.
    auto field = run_land_value(std::move(plates), plain_settings(0.5), small_context(mixed_seed()));
    ASSERT_TRUE(field.has_value());
    ASSERT_EQ(field->continental.size(), 14u);
    EXPECT_TRUE(field->continental[0]);
    EXPECT_FALSE(field->continental[1]);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            float expected = 0.0f;
            if (x < 32) {
                // Column 31 touches the oceanic plate and is a source, so column x lies 31 - x
                // cells away. At x = 24, t = 7 / 7.8125 = 0.896 and the value is about 1.164; from
                // x = 23 leftwards t is capped at 1.
                const double t = std::min((31.0 - x) / 7.8125, 1.0);
                // The curve is evaluated in double and narrowed before the float product. The
                // check is exact, so the precision and order here have to match the stage.
                expected = 1.0f * 1.2f * static_cast<float>(t * t * (3.0 - t * 2.0));
            }
            ASSERT_EQ(field->cell_values[y * w + x], expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(field->cell_values[0], 1.2f) << "past the falloff: full plate strength";
}

TEST(LandValue, ContinentalPlatesMeetWithoutADip) {
    auto plates = make_plates(32, 16, 2, [](std::uint32_t x, std::uint32_t y) { return x + y < 20 ? 0 : 1; });
    auto field = run_land_value(std::move(plates), plain_settings(1.0), small_context(3));
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->continental, (std::vector<bool>{true, true}));
    // A boundary between two continental plates yields no source. The distance stays unreached,
    // the ramp is capped at 1, and each cell gets the full plate strength, even next to the
    // boundary.
    for (float v : field->cell_values) ASSERT_EQ(v, 1.2f);
}

TEST(LandValue, WithoutContinentsTheValueIsNoiseTimesMask) {
    auto plate_of = [](std::uint32_t x, std::uint32_t y) -> std::uint16_t { return (x / 16 + y / 16) % 3; };
    LandValueSettings noisy = plain_settings(0.0);
    noisy.noise_strength = 3.0;
    noisy.land_mask.enabled = true;
    LandValueSettings no_plates = noisy;
    no_plates.plate_strength = 0.0;
    LandValueSettings all_continental = noisy;
    all_continental.continental_plate_probability = 1.0;
    // Run a and run b differ only in plate strength, which must have no effect when every plate is
    // oceanic. Run c makes all plates continental and has to differ, which shows that plate
    // strength matters in this setup.
    auto a = run_land_value(make_plates(48, 40, 3, plate_of), noisy, small_context(8));
    auto b = run_land_value(make_plates(48, 40, 3, plate_of), no_plates, small_context(8));
    auto c = run_land_value(make_plates(48, 40, 3, plate_of), all_continental, small_context(8));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->continental, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(a->cell_values, b->cell_values);
    EXPECT_NE(a->cell_values, c->cell_values);
}

TEST(LandValue, RejectsProbabilitiesThatCannotBeDrawn) {
    struct Case {
        double p;
        bool ok;
    };
    // NaN compares false against both bounds, so a check of the form p < 0 or p > 1 would let it
    // through; the condition has to be that p lies inside the range.
    for (const Case c : {Case{0.0, true}, Case{1.0, true}, Case{0.3, true}, Case{-0.01, false}, Case{1.0000001, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), false},
                         Case{std::numeric_limits<double>::infinity(), false}}) {
        auto field = run_land_value(make_plates(8, 8, 1, [](auto, auto) { return 0; }), plain_settings(c.p),
                                    small_context(1));
        EXPECT_EQ(field.has_value(), c.ok) << c.p;
        if (!c.ok) {
            EXPECT_EQ(field.error().outermost(), "continental plate probability must be in [0, 1]");
        }
    }
}

TEST(LandValue, RefusesMoreNoiseOctavesThanItCanUse) {
    struct Case {
        std::uint64_t octaves;
        bool ok;
    };
    // 16 is the last accepted count. The octave table reserves one entry per octave, so counts
    // such as the largest 32-bit and 64-bit values must be refused before any table is built.
    for (const Case c : {Case{16, true}, Case{17, false}, Case{4294967295u, false}, Case{18446744073709551615u, false}}) {
        LandValueSettings settings = plain_settings(0.5);
        settings.noise.octaves = c.octaves;
        auto field = run_land_value(make_plates(8, 8, 1, [](auto, auto) { return 0; }), settings, small_context(1));
        EXPECT_EQ(field.has_value(), c.ok) << c.octaves;
        if (!c.ok) {
            // The chain holds the message alone, so no outer context may be wrapped around it.
            EXPECT_EQ(field.error().chain(), std::vector<std::string>{"land value noise octaves must be at most 16"});
        }
    }
}

TEST(LandValue, CarriesThePlateDataAndClonesDeeply) {
    auto plates = make_plates(16, 8, 2, [](std::uint32_t x, std::uint32_t) { return x < 5 ? 0 : 1; });
    // Copied before the move, since plates can no longer be relied on for comparison once the
    // stage has taken it.
    const TectonicPlates copy = plates;
    auto field = run_land_value(std::move(plates), LandValueSettings{}, small_context(4));
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->plate_ids, copy.plate_ids);
    EXPECT_EQ(field->plate_centroids, copy.plate_centroids);
    EXPECT_EQ(field->diagram, copy.diagram);
    EXPECT_EQ(field->width, 16u);
    EXPECT_EQ(field->height, 8u);
    EXPECT_EQ(field->cell_values.size(), 128u);
    LandValueField clone = clone_land_value_field(*field);
    EXPECT_EQ(clone, *field);
    // Equality alone would also hold for a clone sharing storage with its source. Changing the
    // clone and finding the source different rules that out.
    clone.cell_values[0] += 1.0f;
    clone.continental[0] = !clone.continental[0];
    EXPECT_NE(clone.cell_values[0], field->cell_values[0]);
    EXPECT_NE(clone.continental[0], field->continental[0]);
}

TEST(LandValue, EnclosedWaterIsFilledOrListedBySize) {
    // An oceanic ring of plates inside a continent leaves enclosed water.
    auto plate_of = [](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
        // Plate 1 is the disc of cells less than 6 from (24, 20), surrounded on all sides by plate
        // 0.
        const int dx = static_cast<int>(x) - 24;
        const int dy = static_cast<int>(y) - 20;
        return dx * dx + dy * dy < 36 ? 1 : 0;
    };
    const std::uint64_t seed = mixed_seed();
    LandValueSettings unfilled = plain_settings(0.5);
    auto reference = run_land_value(make_plates(48, 40, 14, plate_of), unfilled, small_context(seed));
    ASSERT_TRUE(reference.has_value());
    std::vector<std::uint32_t> water;
    for (std::uint32_t i = 0; i < reference->cell_values.size(); ++i) {
        // Water is strictly below the level of 0.5. This takes in the low part of the ramp around
        // the disc as well as the oceanic cells, and the indices are collected in ascending order.
        if (0.5f > reference->cell_values[i]) water.push_back(i);
    }
    // The cases below rest on these bounds: more than 100 cells exceeds the lake limit of the
    // inland sea case, and fewer than 400 fits within the 625 cells that a span of 0.2 allows.
    ASSERT_GT(water.size(), 100u);
    ASSERT_LT(water.size(), 400u);
    EXPECT_TRUE(reference->lake_cells.empty());

    struct Case {
        const char* name;
        double sea_span;
        double lake_span;
        bool filled;
        bool listed;
    };
    // world_span 125: a span of 0.2 allows 625 cells, 0.04 only 25.
    const Case cases[] = {
        {"small enough to become land", 0.2, 0.0, true, false},
        {"a lake", 0.04, 0.2, true, true},
        {"an inland sea", 0.04, 0.08, false, false},
    };
    // The lake case is over its sea limit of 25 cells but within its lake limit of 625, so it is
    // both raised and listed. In the last case the lake limit is (0.08 * 125)^2 = 100 cells, and
    // the water stays as it was.
    for (const Case& c : cases) {
        LandValueSettings s = unfilled;
        s.inland_sea_max_span = c.sea_span;
        s.inland_lake_max_span = c.lake_span;
        auto field = run_land_value(make_plates(48, 40, 14, plate_of), s, small_context(seed));
        ASSERT_TRUE(field.has_value());
        for (std::uint32_t i : water) {
            const float before = reference->cell_values[i];
            // Filling mirrors a value about the water level: 0.2 becomes 0.8, and an oceanic cell
            // at 0 becomes 1.
            ASSERT_EQ(field->cell_values[i], c.filled ? (0.5f + 0.5f) - before : before) << c.name;
        }
        std::vector<std::uint32_t> listed = field->lake_cells;
        // The test does not depend on the order of lake_cells; sorting lines it up with the
        // ascending water list.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed ? water : std::vector<std::uint32_t>{}) << c.name;
    }
}

TEST(LandValue, SameBitsWithAnyThreadCount) {
    // Voronoi plates, built-in settings with mask and filling.
    const std::uint32_t w = 160;
    const std::uint32_t h = 120;
    const std::vector<std::pair<int, int>> centres = {{20, 30}, {90, 15}, {140, 80}, {60, 100}, {80, 60}, {10, 110}};
    auto plate_of = [&](std::uint32_t x, std::uint32_t y) {
        std::uint16_t best = 0;
        int best_d = std::numeric_limits<int>::max();
        for (std::size_t p = 0; p < centres.size(); ++p) {
            const int dx = static_cast<int>(x) - centres[p].first;
            const int dy = static_cast<int>(y) - centres[p].second;
            // The strict comparison gives a tie to the lower plate index, so the layout is fully
            // determined.
            if (dx * dx + dy * dy < best_d) {
                best_d = dx * dx + dy * dy;
                best = static_cast<std::uint16_t>(p);
            }
        }
        return best;
    };
    StageContext ctx;
    ctx.seed = 0x5EED;
    ctx.zoom = 0.01;  // world_span 160
    ctx.requested_mean_side = std::sqrt(160.0 * 120.0);
    ctx.generation_scale = 1.0;
    ctx.water_level_threshold = 0.5f;
    LandValueSettings settings;
    settings.continental_plate_probability = 0.6;
    std::vector<LandValueField> results;
    for (int threads : {1, 2, 8}) {
        // Plates are rebuilt for each thread count from the same function, so the runs start from
        // equal input.
        auto field = platform::with_threads(threads, [&] { return run_land_value(make_plates(w, h, 6, plate_of), settings, ctx); });
        ASSERT_TRUE(field.has_value());
        results.push_back(std::move(*field));
    }
    // Whole fields are compared, so flags and lake cells must agree along with the cell values.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // Both land and water appear.
    int land = 0;
    // Each comparison adds 1 for a cell at or above the water level. A map of only land or only
    // water would make the equality checks above say much less.
    for (float v : results[0].cell_values) land += v >= 0.5f;
    EXPECT_GT(land, 0);
    EXPECT_LT(land, static_cast<int>(w * h));
}

}  // namespace
}  // namespace corvale
