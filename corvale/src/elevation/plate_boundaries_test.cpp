/*
 * Checks the steps from random plate motion to boundary cells on grids small enough to work out by
 * hand. Motion vectors are compared with ones rebuilt from raw generator words, and edges with
 * fixed sites and motions are classified. Active boundaries are checked for weight and for being
 * dropped, and boundary cells for the pair they are filed under. The same plate id layout rule
 * holds in each grid: the index is y * width + x.
 */
#include "corvale/src/elevation/plate_boundaries.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "corvale/src/noise/seeded_rng.hpp"

namespace corvale {
namespace {

// Puts the top 23 bits into the mantissa of a float in [1, 2) and subtracts 1, giving [0, 1). The
// word 0x80000000 becomes 1.5 and then 0.5.
float unit_from_word(std::uint32_t w) { return std::bit_cast<float>((w >> 9) | 0x3F800000u) - 1.0f; }

TEST(PlateVectors, ThreeWordsPerPlateInIdOrder) {
    const std::uint64_t seed = 77;
    const float max_speed = 1.5f;
    const auto vectors = draw_plate_vectors(seed, 5, max_speed);
    ASSERT_EQ(vectors.size(), 5u);
    // A second generator with the same seed replays the stream, so the test pins both the number
    // of words per plate and their order. Repeating the same float operations is what allows exact
    // comparison.
    SeededRng words = seed_rng(seed);
    for (const PlateVector& v : vectors) {
        const float u1 = unit_from_word(words.next_u32());
        const float u2 = unit_from_word(words.next_u32());
        const float u3 = unit_from_word(words.next_u32());
        const float speed = max_speed * u1;
        EXPECT_EQ(v.x, speed * (2.0f * u2 - 1.0f));
        EXPECT_EQ(v.y, speed * (2.0f * u3 - 1.0f));
        EXPECT_LE(std::fabs(v.x), max_speed);
        EXPECT_LE(std::fabs(v.y), max_speed);
    }
}

TEST(PlateVectors, ZeroSpeedGivesStillPlates) {
    for (const PlateVector& v : draw_plate_vectors(3, 4, 0.0f)) {
        // A negative direction factor times speed 0 gives -0.0, which still compares equal to
        // 0.0f.
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
    }
}

// The end points a and b play no part in the classification. They are distinct values that a
// double holds exactly, so a swapped or rounded copy would show.
DiagramEdge edge_between(GridPoint a, GridPoint b) {
    DiagramEdge e;
    e.kind = DiagramEdgeKind::Segment;
    e.a = {1.25, 2.5};
    e.b = {3.75, -4.0};
    e.site_a = a;
    e.site_b = b;
    return e;
}

TEST(PlateBoundaries, ClassifiedByRelativeMotionAlongTheSites) {
    // 8 x 1 grid: cells 0..3 plate 0, 4..7 plate 1; sites 4 cells apart along x.
    const std::vector<std::uint16_t> ids{0, 0, 0, 0, 1, 1, 1, 1};
    const struct {
        PlateVector va, vb;
        PlateBoundaryClass expected;
        float normal;
    } cases[] = {
        {{1.0f, 0.0f}, {-1.0f, 0.0f}, PlateBoundaryClass::convergent, 2.0f},
        {{-1.0f, 0.0f}, {1.0f, 0.0f}, PlateBoundaryClass::divergent, -2.0f},
        {{0.0f, 1.0f}, {0.0f, -1.0f}, PlateBoundaryClass::transform, 0.0f},
        {{1.0f, 1.0f}, {0.0f, 0.0f}, PlateBoundaryClass::transform, 1.0f},   // |tangential| = |normal|
        {{0.05f, 0.0f}, {0.0f, 0.0f}, PlateBoundaryClass::transform, 0.05f},  // within the threshold
        {{-0.05f, 0.0f}, {0.0f, 0.0f}, PlateBoundaryClass::transform, -0.05f},
        {{0.3f, 0.1f}, {0.0f, 0.0f}, PlateBoundaryClass::convergent, 0.3f},
    };
    for (const auto& c : cases) {
        const std::vector<PlateVector> vectors{c.va, c.vb};
        // The sites give the unit vector (1, 0), so the normal speed is va.x - vb.x and the
        // tangential speed va.y - vb.y.
        const std::vector<DiagramEdge> diagram{edge_between({1, 0}, {5, 0})};
        const auto out = classify_plate_boundaries(diagram, ids, 8, vectors, 0.1f);
        ASSERT_EQ(out.size(), 1u);
        const PlateBoundary& b = out[0];
        EXPECT_EQ(b.class_, c.expected) << c.va.x << "," << c.va.y;
        EXPECT_FLOAT_EQ(b.normal_speed, c.normal);
        EXPECT_EQ(b.relative_motion[0], c.va.x - c.vb.x);
        EXPECT_EQ(b.relative_motion[1], c.va.y - c.vb.y);
    }
}

TEST(PlateBoundaries, CopiesTheEdgeAndDropsSamePlateEdges) {
    // 4 x 4 grid, left half plate 0, right half plate 1.
    std::vector<std::uint16_t> ids(16);
    // i % 4 is the column, so columns 0 and 1 belong to plate 0.
    for (std::size_t i = 0; i < 16; ++i) ids[i] = (i % 4) < 2 ? 0 : 1;
    const std::vector<PlateVector> vectors{{0.5f, 0.0f}, {-0.5f, 0.0f}};
    const std::vector<DiagramEdge> diagram{
        edge_between({0, 0}, {1, 3}),  // both on plate 0
        edge_between({1, 1}, {3, 2}),
    };
    const auto out = classify_plate_boundaries(diagram, ids, 4, vectors, 0.1f);
    ASSERT_EQ(out.size(), 1u);
    const PlateBoundary& b = out[0];
    EXPECT_EQ(b.kind, 0u);
    EXPECT_EQ(b.a, (std::array<double, 2>{1.25, 2.5}));
    EXPECT_EQ(b.b, (std::array<double, 2>{3.75, -4.0}));
    EXPECT_EQ(b.site_a, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_EQ(b.site_b, (std::array<float, 2>{3.0f, 2.0f}));
    // Unit vector (2, 1) / sqrt(5); relative motion (1, 0).
    EXPECT_FLOAT_EQ(b.normal_speed, 2.0f / std::sqrt(5.0f));
    // The tangential part is -1 / sqrt(5), about -0.45 against a normal part of 0.89, so the
    // motion counts as closing in rather than sliding.
    EXPECT_EQ(b.class_, PlateBoundaryClass::convergent);
}

TEST(PlateBoundariesDeathTest, SiteOutsideTheGridStopsTheProgram) {
    // This style runs the test binary afresh for the dying statement instead of carrying on in a
    // bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::uint16_t> ids{0, 1, 0, 1};
    const std::vector<PlateVector> vectors{{0.0f, 0.0f}, {0.0f, 0.0f}};
    // One point for each way out of the 2 x 2 grid: x at the width, an index past the last cell,
    // and a negative x.
    for (GridPoint outside : {GridPoint{2, 0}, GridPoint{0, 2}, GridPoint{-1, 0}}) {
        const std::vector<DiagramEdge> diagram{edge_between({0, 0}, outside)};
        EXPECT_DEATH(classify_plate_boundaries(diagram, ids, 2, vectors, 0.1f), "outside the grid");
    }
}

TEST(ActiveBoundaries, WeightsFollowTheContinentalPlates) {
    const std::vector<std::uint16_t> ids{0, 1};
    const struct {
        PlateBoundaryClass cls;
        bool ca, cb;
        bool active;
        float weight;
    } cases[] = {
        {PlateBoundaryClass::convergent, true, true, true, 1.0f},
        {PlateBoundaryClass::convergent, true, false, true, 0.4f},
        {PlateBoundaryClass::convergent, false, true, true, 0.4f},
        {PlateBoundaryClass::convergent, false, false, true, 0.15f},
        {PlateBoundaryClass::divergent, true, true, true, 1.0f},
        {PlateBoundaryClass::divergent, false, true, true, 1.0f},
        {PlateBoundaryClass::divergent, false, false, true, 0.8f},
        {PlateBoundaryClass::transform, true, true, false, 0.0f},
    };
    for (const auto& c : cases) {
        PlateBoundary b;
        b.site_a = {0.0f, 0.0f};
        b.site_b = {1.0f, 0.0f};
        b.normal_speed = 0.75f;
        b.class_ = c.cls;
        // The length of this vector also sets the plate count, here 2.
        const std::vector<bool> continental{c.ca, c.cb};
        const auto out = active_boundaries(std::vector<PlateBoundary>{b}, ids, 2, continental);
        if (!c.active) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        // Equality covers the whole record: the speed passes through unchanged and the plate ids
        // are those under site_a and site_b.
        EXPECT_EQ(out[0], (ActiveBoundary{0.75f, 0, 1, c.weight}));
    }
}

TEST(ActiveBoundaries, SkipsPlatesBeyondTheCount) {
    // Plate 5 has no entry among the two continental flags, so its boundary must be skipped before
    // the flags are indexed.
    const std::vector<std::uint16_t> ids{0, 5};
    PlateBoundary b;
    b.site_a = {0.0f, 0.0f};
    b.site_b = {1.0f, 0.0f};
    b.class_ = PlateBoundaryClass::convergent;
    EXPECT_TRUE(active_boundaries(std::vector<PlateBoundary>{b}, ids, 2, std::vector<bool>{true, true}).empty());
}

TEST(BoundaryCellsByPair, FiledUnderTheFirstOtherNeighbour) {
    // 3 x 3 plates:
    //   0 0 1
    //   2 0 1
    //   2 2 1
    const std::vector<std::uint16_t> ids{0, 0, 1, 2, 0, 1, 2, 2, 1};
    const auto pairs = boundary_cells_by_pair(ids, 3, 3, 3);
    using Cells = std::vector<std::uint64_t>;
    // Cell 1 (plate 0): left is 0, right is 1 -> (0, 1). Cell 4: left is 2 -> (0, 2).
    // Cell 0: right is 0, down is 2 -> (0, 2). Cell 3 (plate 2): right is 0 -> (0, 2).
    // Cell 6 touches only plate 2 and is not filed. Cell 7 (plate 2): right is 1 -> (1, 2).
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs.at(plate_pair_key(0, 1)), (Cells{1, 2, 5}));
    // Asked for as (2, 0) on purpose: the key sorts the ids, so cells 0 and 4 of plate 0 and cell
    // 3 of plate 2 are found together.
    EXPECT_EQ(pairs.at(plate_pair_key(2, 0)), (Cells{0, 3, 4}));
    EXPECT_EQ(pairs.at(plate_pair_key(1, 2)), (Cells{7, 8}));
}

TEST(BoundaryCellsByPair, IgnoresPlatesBeyondTheCount) {
    // Cell 1 has an ignored id and is filed nowhere. Cell 3 sees its own plate to the left and
    // 65535 above, so it is not filed either, while cell 2 finds plate 0 above.
    const std::vector<std::uint16_t> ids{0, 65535, 1, 1};
    const auto pairs = boundary_cells_by_pair(ids, 2, 2, 2);
    // Cell 0 looks past 65535 (right) to plate 1 below.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.at(plate_pair_key(0, 1)), (std::vector<std::uint64_t>{0, 2}));
}

TEST(BoundaryCellsByPair, OneColumnLooksUpAndDown) {
    // 1 x 4 plates 0, 0, 1, 1: only the rows above and below can differ.
    const std::vector<std::uint16_t> ids{0, 0, 1, 1};
    // With a width of 1 both sideways tests fail on their bounds. Cells 1 and 2 meet across the
    // change of plate; cells 0 and 3 see just their own.
    const auto pairs = boundary_cells_by_pair(ids, 1, 4, 2);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.at(plate_pair_key(0, 1)), (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace corvale
