/*
 * Checks the geology map on small hand-drawn plate layouts whose expected classes can be counted
 * out cell by cell. Most tests build a land field and some boundary records, run
 * build_geology_map, and compare whole rows of the result. The world span is mostly 1000, so that
 * the margin width reads directly as a number of cells. The last test uses a larger generated
 * layout to compare runs with different thread counts.
 */
#include "corvale/src/resources/geology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corvale/src/resources/test_inputs.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

using testing::boundary;
using testing::make_land;
using C = GeologyClass;
using K = PlateBoundaryClass;

constexpr C CI = C::ContinentalInterior;
constexpr C OC = C::OceanicCrust;
constexpr C CM = C::ConvergentMargin;
constexpr C DR = C::DivergentRift;
constexpr C TF = C::TransformFault;

// With world_span 1000 the margin width is the threshold in cells.
constexpr double kSpan = 1000.0;

// Copies one row out, so that a test can compare it with a literal list and a failure prints the
// whole row. The row must be below the map's height.
std::vector<C> row_of(const GeologyMap& map, std::uint32_t y) {
    const auto* first = map.geology.data() + static_cast<std::size_t>(y) * map.width;
    return {first, first + map.width};
}

// Two plates meeting between columns 7 and 8 of a 16 x 4 grid.
LandValueField two_plates(std::vector<bool> continental = {true, false}) {
    return make_land(16, 4, std::move(continental), [](std::uint32_t x, std::uint32_t) -> std::uint16_t {
        return x < 8 ? 0 : 1;
    });
}

// The checks run in a fixed order: margin width, world span, raster shape, zero size. Inputs with
// two faults pin that order, since only the first failing check may report.
TEST(GeologyMap, ChecksReportTheFirstFailureInOrder) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const std::string margin = "tectonic margin width must be finite and non-negative";
    const std::string scale = "resource world scale must be finite and positive";
    const std::string shape = "plate raster shape does not match geology world size";
    const std::string dims = "geology map dimensions must be non-zero";

    LandValueField good = two_plates();
    LandValueField short_ids = two_plates();
    // Leaves 63 ids for 64 cells.
    short_ids.plate_ids.pop_back();
    LandValueField empty = make_land(0, 0, {}, [](std::uint32_t, std::uint32_t) -> std::uint16_t { return 0; });
    LandValueField no_rows = make_land(5, 0, {}, [](std::uint32_t, std::uint32_t) -> std::uint16_t { return 0; });
    LandValueField no_cols_but_ids = make_land(0, 3, {}, [](std::uint32_t, std::uint32_t) -> std::uint16_t { return 0; });
    // Width 0 times 3 rows is 0 cells, yet there are 3 ids, so the shape check fires before the
    // zero-size check can.
    no_cols_but_ids.plate_ids.resize(3);

    struct Case {
        const char* name;
        const LandValueField* land;
        float width;
        double span;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"negative margin", &good, -1.0f, kSpan, margin},
        {"nan margin", &good, nan, kSpan, margin},
        {"infinite margin", &good, inf, kSpan, margin},
        {"margin before scale", &good, nan, 0.0, margin},
        {"zero span", &good, 1.0f, 0.0, scale},
        {"negative span", &good, 1.0f, -5.0, scale},
        {"nan span", &good, 1.0f, dnan, scale},
        {"infinite span", &good, 1.0f, std::numeric_limits<double>::infinity(), scale},
        {"scale before shape", &short_ids, 1.0f, 0.0, scale},
        {"short raster", &short_ids, 1.0f, kSpan, shape},
        {"ids for an empty grid", &no_cols_but_ids, 1.0f, kSpan, shape},
        {"empty grid", &empty, 1.0f, kSpan, dims},
        {"no rows", &no_rows, 1.0f, kSpan, dims},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = build_geology_map(*c.land, {}, c.width, c.span);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().chain(), std::vector<std::string>{c.message});
    }
    // Negative zero is not below zero, so it passes as a width of 0.
    EXPECT_TRUE(build_geology_map(good, {}, -0.0f, kSpan).has_value());
}

// Covers the fallback to crust, reached here with no records, with a record that joins a plate to
// itself, and with sites past the end of the raster.
TEST(GeologyMap, WithoutMarkedCellsEveryCellTakesItsPlatesCrust) {
    // Plate 2 has no continental flag and counts as oceanic.
    const LandValueField land = make_land(6, 2, {true, false}, [](std::uint32_t x, std::uint32_t) -> std::uint16_t {
        // Columns 0-1 are plate 0, 2-3 plate 1 and 4-5 plate 2.
        return static_cast<std::uint16_t>(x / 2);
    });
    const std::vector<C> expected = {CI, CI, OC, OC, OC, OC};
    struct Case {
        const char* name;
        std::vector<PlateBoundary> boundaries;
    };
    const std::vector<Case> cases = {
        {"no records", {}},
        // Both sites on plate 0: a pair that never touches another plate.
        {"record within one plate", {boundary(0, 0, 1, 1, K::convergent)}},
        {"sites outside the grid", {boundary(0, 0, 100, 0, K::convergent), boundary(0, 9, 2, 0, K::divergent)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The margin is 1000 cells wide on a grid of 6 columns, so a single marked cell would turn
        // the whole map into margin. In the last case the sites (100, 0) and (0, 9) give the
        // indexes 100 and 54, both past the 12 cells.
        const auto map = build_geology_map(land, c.boundaries, 1000.0f, kSpan);
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(map->width, 6u);
        EXPECT_EQ(map->height, 2u);
        EXPECT_EQ(row_of(*map, 0), expected);
        EXPECT_EQ(row_of(*map, 1), expected);
    }
}

TEST(GeologyMap, MarginWidthIsInclusiveAndScaledByTheWorldSpan) {
    const LandValueField land = two_plates();
    // The sites only say which two plates the record is about. The marks lie along the border in
    // columns 7 and 8, not near the sites.
    const std::vector<PlateBoundary> b = {boundary(2, 1, 12, 2, K::convergent)};
    struct Case {
        float width;
        double span;
        std::vector<C> row;
    };
    // The border cells are columns 7 and 8, so a width of 2 reaches columns 5 to 10. At 1.99 the
    // cells at distance 2 drop out and columns 6 to 9 remain.
    const std::vector<Case> cases = {
        // Only the two marked cells lie at distance 0.
        {0.0f, kSpan, {CI, CI, CI, CI, CI, CI, CI, CM, CM, OC, OC, OC, OC, OC, OC, OC}},
        // Exactly two cells from the boundary cells is still inside.
        {2.0f, kSpan, {CI, CI, CI, CI, CI, CM, CM, CM, CM, CM, CM, OC, OC, OC, OC, OC}},
        // 1.5 thousandths of a span of 2000 is 3 cells.
        {1.5f, 2000.0, {CI, CI, CI, CI, CM, CM, CM, CM, CM, CM, CM, CM, OC, OC, OC, OC}},
        {1.99f, kSpan, {CI, CI, CI, CI, CI, CI, CM, CM, CM, CM, OC, OC, OC, OC, OC, OC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto map = build_geology_map(land, b, c.width, c.span);
        ASSERT_TRUE(map.has_value());
        // The border is a straight vertical line, so every row must look the same.
        for (std::uint32_t y = 0; y < land.height; ++y) EXPECT_EQ(row_of(*map, y), c.row);
    }
}

// Two borders compete for the plate between them; only the middle column is equally far from both,
// so it alone shows which kind wins a tie.
TEST(GeologyMap, NearestKindWinsAndTiesFavourConvergentThenDivergent) {
    // Plates 0 | 1 | 2 in columns 0-2, 3-5, 6-8 of one row. Column 4 is one
    // cell from the 0|1 border cells (column 3) and from the 1|2 ones
    // (column 5). Column 1 is nearer the left border, column 7 the right.
    const LandValueField land = make_land(9, 1, {true, true, true}, [](std::uint32_t x, std::uint32_t) -> std::uint16_t {
        return static_cast<std::uint16_t>(x / 3);
    });
    struct Case {
        const char* name;
        K left;
        K right;
        std::vector<C> row;
    };
    // The marks are in columns 2 and 3 for the left border, 5 and 6 for the right. Swapping the
    // kinds between the sides shows that the tie in column 4 goes by kind and not by position or
    // record order.
    const std::vector<Case> cases = {
        {"convergent beats divergent", K::convergent, K::divergent, {CM, CM, CM, CM, CM, DR, DR, DR, DR}},
        {"convergent beats divergent on the other side", K::divergent, K::convergent, {DR, DR, DR, DR, CM, CM, CM, CM, CM}},
        {"divergent beats transform", K::transform, K::divergent, {TF, TF, TF, TF, DR, DR, DR, DR, DR}},
        {"convergent beats transform", K::transform, K::convergent, {TF, TF, TF, TF, CM, CM, CM, CM, CM}},
        {"same kind", K::transform, K::transform, {TF, TF, TF, TF, TF, TF, TF, TF, TF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlateBoundary> b = {boundary(1, 0, 4, 0, c.left), boundary(4, 0, 7, 0, c.right)};
        // The margin is wider than the grid, so no cell falls back to crust and each row shows
        // only which border won.
        const auto map = build_geology_map(land, b, 1000.0f, kSpan);
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(row_of(*map, 0), c.row);
    }
}

// A record contributes the plate ids under its two sites and its class. The cases share one
// expected row, so each must end with the pair 0 and 1 classed as transform.
TEST(GeologyMap, PairKindComesFromTheRasterUnderTheSitesAndTheLastRecord) {
    const LandValueField land = two_plates();
    // With a margin width of 0 only the border cells themselves, at distance 0, take the margin
    // class.
    const std::vector<C> transform_row = {CI, CI, CI, CI, CI, CI, CI, TF, TF, OC, OC, OC, OC, OC, OC, OC};
    struct Case {
        const char* name;
        std::vector<PlateBoundary> boundaries;
    };
    // In the first case the second record lists the plates in the opposite order and still
    // replaces the first, because the key ignores order. In the second, 8.9 becomes column 8, on
    // plate 1. In the third, row 40 gives index 40 * 16 + 15 = 655, past the 64 cells, so the
    // earlier transform stays.
    const std::vector<Case> cases = {
        {"later record overrides", {boundary(0, 0, 15, 0, K::convergent), boundary(15, 3, 0, 3, K::transform)}},
        // Truncation toward zero; negative and NaN coordinates read as 0.
        {"fractional and negative sites", {boundary(-3.5f, NAN, 8.9f, 0.2f, K::transform)}},
        {"skipped record does not override", {boundary(0, 0, 15, 0, K::transform), boundary(0, 0, 15, 40, K::divergent)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = build_geology_map(land, c.boundaries, 0.0f, kSpan);
        ASSERT_TRUE(map.has_value());
        for (std::uint32_t y = 0; y < land.height; ++y) EXPECT_EQ(row_of(*map, y), transform_row);
    }
}

TEST(GeologyMap, UnrecordedPairsMarkNothing) {
    // Plates 0 and 1 touch and have a record; plate 2 touches plate 1 but
    // has none, so column 8 stays plain and the 1|2 border is not a margin.
    const LandValueField land = make_land(12, 2, {true, false, true}, [](std::uint32_t x, std::uint32_t) -> std::uint16_t {
        // Columns 0-3 are plate 0, 4-7 plate 1 and 8-11 plate 2.
        return static_cast<std::uint16_t>(x / 4);
    });
    // Columns 3 and 4 are marked, and a margin of 1 adds columns 2 and 5. If the border between
    // plates 1 and 2 were marked as well, columns 6 to 9 would change.
    const auto map = build_geology_map(land, {boundary(0, 0, 4, 1, K::divergent)}, 1.0f, kSpan);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(row_of(*map, 0), (std::vector<C>{CI, CI, DR, DR, DR, DR, OC, OC, CI, CI, CI, CI}));
}

// Uses a border with a corner shape, so that a distance counted in steps or along one axis would
// give different classes from a straight-line one.
TEST(GeologyMap, DistancesAreEuclideanAcrossRows) {
    // Plate 1 is the single cell (10, 10) inside plate 0.
    const LandValueField land = make_land(21, 21, {true, false}, [](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
        return x == 10 && y == 10 ? 1 : 0;
    });
    const auto map = build_geology_map(land, {boundary(0, 0, 10, 10, K::convergent)}, 5.0f, kSpan);
    ASSERT_TRUE(map.has_value());
    auto at = [&](std::uint32_t x, std::uint32_t y) { return map->geology[static_cast<std::size_t>(y) * 21 + x]; };
    // The marked cells are the plate-1 cell and its four neighbours.
    EXPECT_EQ(at(10, 10), CM);
    EXPECT_EQ(at(16, 10), CM);   // 5 from (11, 10)
    EXPECT_EQ(at(17, 10), CI);   // 6 from (11, 10)
    EXPECT_EQ(at(14, 14), CM);   // (3, 4) from (11, 10)
    EXPECT_EQ(at(15, 14), CI);   // (4, 4) from (11, 10), sqrt(32) > 5
    // The closest marked cells are (10, 9) and (9, 10), at sqrt(181), about 13.5.
    EXPECT_EQ(at(0, 0), CI);
}

TEST(GeologyMap, SameBitsWithAnyThreadCount) {
    // A Voronoi-like layout of 40 plates on a 256 x 300 grid with records for
    // most neighbouring pairs, so all three fields span several tiles.
    constexpr std::uint32_t w = 256, h = 300;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sites;
    // Fixed arithmetic instead of a random generator keeps the layout the same in every run. The
    // first sites are (13, 7) and (110, 68), and no two share a column.
    for (std::uint32_t i = 0; i < 40; ++i) sites.emplace_back((i * 97 + 13) % w, (i * 61 + 7) % h);
    std::vector<bool> continental;
    for (std::uint32_t i = 0; i < 40; ++i) continental.push_back(i % 3 != 0);
    const LandValueField land = make_land(w, h, continental, [&](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
        std::uint64_t best = ~0ull;
        std::uint16_t id = 0;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            // Signed on purpose: unsigned subtraction would wrap for cells left of or above the
            // site.
            const std::int64_t dx = static_cast<std::int64_t>(x) - sites[i].first;
            const std::int64_t dy = static_cast<std::int64_t>(y) - sites[i].second;
            const std::uint64_t d = static_cast<std::uint64_t>(dx * dx + dy * dy);
            // The strict comparison gives a cell equally far from two sites to the lower plate id.
            if (d < best) best = d, id = static_cast<std::uint16_t>(i);
        }
        return id;
    });
    std::vector<PlateBoundary> b;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        for (std::size_t j = i + 1; j < sites.size(); ++j) {
            // Leaves out pairs such as 1 and 2, whose sum is 3, so some borders have no record and
            // the lookup for an unknown pair is exercised too.
            if ((i + j) % 4 == 3) continue;
            // Each site lies on its own plate, at distance 0 from itself, so the raster lookup
            // gives back exactly the pair i and j. The last argument spreads the records over
            // three class values.
            b.push_back(boundary(static_cast<float>(sites[i].first), static_cast<float>(sites[i].second),
                                 static_cast<float>(sites[j].first), static_cast<float>(sites[j].second),
                                 static_cast<K>((i * 7 + j) % 3)));
        }
    }
    std::vector<std::vector<C>> results;
    for (int threads : {1, 2, 8}) {
        // A failed ASSERT inside the lambda leaves only the lambda, not the test. The size check
        // after the loop is what stops the comparison when a run added no result.
        platform::with_threads(threads, [&] {
            const auto map = build_geology_map(land, b, 4.0f, kSpan);
            ASSERT_TRUE(map.has_value());
            results.emplace_back(map->geology.begin(), map->geology.end());
        });
    }
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // Every class shows up, so the comparison covers all branches.
    for (C c : {CI, OC, CM, DR, TF}) {
        EXPECT_NE(std::find(results[0].begin(), results[0].end(), c), results[0].end()) << static_cast<int>(c);
    }
}

}  // namespace
}  // namespace corvale
