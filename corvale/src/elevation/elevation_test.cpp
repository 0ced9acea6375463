/*
 * Runs the elevation stage on a small hand-built field and checks heights, coast distances and
 * boundary records against values worked out again in the tests. two_plate_field makes the input,
 * flat_settings switches off relief so that heights have a closed form, and context_for supplies
 * the seed and water level. Tests that need colliding or parting plates first ask seed_with for a
 * suitable seed, because plate motion is drawn from the seed and cannot be set directly.
 */
#include "corvale/src/elevation/elevation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "corvale/src/elevation/elevation_curve.hpp"
#include "corvale/src/elevation/plate_boundaries.hpp"
#include "corvale/src/raster/distance_transform.hpp"
#include "corvale/src/testing/same_bytes.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 32;

// A 32 x 32 field of two plates split at x = 16, land value 1 except where
// `water` says otherwise, one diagram edge between the plate seeds.
LandValueField two_plate_field(const std::function<bool(std::uint32_t, std::uint32_t)>& water) {
    LandValueField f;
    f.width = kSide;
    f.height = kSide;
    f.plate_ids.resize(kSide * kSide);
    f.cell_values.resize(kSide * kSide);
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            f.plate_ids[y * kSide + x] = x < 16 ? 0 : 1;
            f.cell_values[y * kSide + x] = water(x, y) ? 0.0f : 1.0f;
        }
    }
    f.continental = {true, true};
    f.plate_centroids = {{8.0f, 16.0f}, {24.0f, 16.0f}};
    // Both sites lie on row 16, one on each plate, so the unit vector between them is (1, 0) and
    // the normal speed is simply va.x - vb.x. Sites on one plate would make the classifier drop
    // the edge.
    DiagramEdge e;
    e.kind = DiagramEdgeKind::Ray;
    e.a = {16.0, 16.0};
    e.b = {0.0, 1.0};
    e.site_a = {8, 16};
    e.site_b = {24, 16};
    f.diagram = {e};
    f.lake_cells = {3, 4};
    return f;
}

bool no_water(std::uint32_t, std::uint32_t) { return false; }

// world_span 32: one cell per thousandth of 32 cells.
StageContext context_for(std::uint64_t seed) {
    StageContext c;
    c.seed = seed;
    // Distances in the tests below rest on this span: a setting of 0.25 means 8 cells.
    c.zoom = 32.0 / 16000.0;
    c.generation_scale = 1.0;
    c.water_level_threshold = 0.5f;
    return c;
}

// Without relief the height depends on coast distance and uplift alone, which lets the tests
// compare it exactly with plain_only.
ElevationSettings flat_settings() {
    ElevationSettings s;
    s.rolling_relief_strength = 0.0f;
    s.ridge_relief_strength = 0.0f;
    return s;
}

// The first seed whose two plates meet with the given class.
std::uint64_t seed_with(PlateBoundaryClass wanted) {
    const LandValueField f = two_plate_field(no_water);
    for (std::uint64_t seed = 0; seed < 1000; ++seed) {
        const auto v = draw_plate_vectors(seed, 2, 1.0f);
        const auto b = classify_plate_boundaries(f.diagram, f.plate_ids, kSide, v, 0.1f);
        // The floor of 0.3 keeps the rise clear of rounding: with weight 1 and a time factor of
        // 2.2 the strength at the boundary is above 0.66.
        if (b.size() == 1 && b[0].class_ == wanted && std::fabs(b[0].normal_speed) > 0.3f) return seed;
    }
    // ASSERT macros need a void function, so this records the failure and lets the caller go on
    // with seed 0.
    ADD_FAILURE() << "no seed found";
    return 0;
}

// Expected height without uplift: a smoothstep from beach height at distance 0 to plain height at
// plains_reach and beyond. For d = 1 and a reach of 1.92, t is about 0.52 and p about 0.53.
float plain_only(const ElevationSettings& s, float d, float plains_reach) {
    float t = d / plains_reach;
    t = t > 1.0f ? 1.0f : t;
    const float p = t * t * (3.0f - 2.0f * t);
    return p * (s.plain_height - s.beach_height) + s.beach_height;
}

TEST(ElevationReaches, BuiltInSettingsOnA1200CellSpan) {
    // Each reach is a fraction of the span: 102 of 1200 cells is 0.085, and 72 is 0.06.
    const ElevationReaches r = elevation_reaches(ElevationSettings{}, 1200.0);
    EXPECT_EQ(r.reach, 102.0f);
    EXPECT_EQ(r.margin, 102);
    EXPECT_EQ(r.plains_reach, 72.0f);
    EXPECT_FLOAT_EQ(r.coast_start, 42.0f);
    EXPECT_FLOAT_EQ(r.coast_full, 108.0f);
}

TEST(ElevationReaches, NeverBelowOneCell) {
    // On a span of 2 those fractions give 0.17 and 0.12 of a cell, and both are raised to 1.
    // Distances are divided by a reach, so one of zero would turn distance 0 into 0 / 0.
    const ElevationReaches r = elevation_reaches(ElevationSettings{}, 2.0);
    EXPECT_EQ(r.reach, 1.0f);
    EXPECT_EQ(r.margin, 1);
    EXPECT_EQ(r.plains_reach, 1.0f);
}

TEST(RunElevation, RejectsASpeedThatCannotBeDrawn) {
    // NaN compares false with everything, so a bare test for a negative speed would let it
    // through.
    for (float speed : {-1.0f, NAN, INFINITY}) {
        ElevationSettings s;
        s.plate_vectors_max_speed = speed;
        const auto r = run_elevation(two_plate_field(no_water), s, context_for(1));
        ASSERT_FALSE(r.has_value()) << speed;
        EXPECT_EQ(r.error().outermost(), "plate vectors max speed must be finite and non-negative");
    }
}

TEST(RunElevation, OutputShapeAndCarriedData) {
    const auto r = run_elevation(two_plate_field(no_water), ElevationSettings{}, context_for(9));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->width, kSide);
    EXPECT_EQ(r->height, kSide);
    EXPECT_EQ(r->elevation.size(), kSide * kSide);
    EXPECT_EQ(r->coast_distance.size(), kSide * kSide);
    EXPECT_EQ(r->plate_vectors, draw_plate_vectors(9, 2, 1.0f));
    EXPECT_EQ(r->plate_centroids, (std::vector<PlateCentroid>{{8.0f, 16.0f}, {24.0f, 16.0f}}));
    ASSERT_EQ(r->boundaries.size(), 1u);
    EXPECT_EQ(r->boundaries[0].kind, 1u);
    EXPECT_EQ(r->boundaries[0].site_b, (std::array<float, 2>{24.0f, 16.0f}));
}

TEST(RunElevation, WithoutWaterEveryCellIsFarFromTheCoast) {
    ElevationSettings s = flat_settings();
    // Still plates have no normal speed, so their boundary is a transform, which active_boundaries
    // drops.
    s.plate_vectors_max_speed = 0.0f;  // no uplift
    const auto r = run_elevation(two_plate_field(no_water), s, context_for(2));
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < r->elevation.size(); ++i) {
        ASSERT_EQ(r->coast_distance[i], kDistanceUnreached);
        // Spelled as the full blend with p = 1, since the rounded sum may differ from plain_height
        // in its last bit.
        ASSERT_EQ(r->elevation[i], 1.0f * (s.plain_height - s.beach_height) + s.beach_height);
    }
}

TEST(RunElevation, LandRisesFromBeachToPlainAndTheSeaFloorDeepens) {
    ElevationSettings s = flat_settings();
    s.plate_vectors_max_speed = 0.0f;
    // Column 0 is water; land values there vary to show the sea floor depth.
    LandValueField f = two_plate_field([](std::uint32_t x, std::uint32_t) { return x == 0; });
    f.cell_values[0 * kSide] = 0.0f;
    f.cell_values[1 * kSide] = 0.4999f;
    f.cell_values[2 * kSide] = -1.0f;
    f.cell_values[5 * kSide] = 0.5f;  // exactly at the water level: land
    const auto r = run_elevation(std::move(f), s, context_for(2));
    ASSERT_TRUE(r.has_value());
    const float plains_reach = 32.0f * s.plains_smoothing_radius;  // 1.92 cells
    // The floor lies 0.2 times the shortfall from the water level below -0.0001: value 0 gives
    // -0.1001 and value -1 gives -0.3001.
    EXPECT_EQ(r->elevation[0 * kSide], -0.0001f - 0.5f * 0.2f);
    EXPECT_EQ(r->elevation[1 * kSide], -0.0001f - (0.5f - 0.4999f) * 0.2f);
    EXPECT_EQ(r->elevation[2 * kSide], -0.0001f - 1.5f * 0.2f);
    // This land cell in the water column has water directly above and below it, hence distance 1.
    EXPECT_EQ(r->coast_distance[5 * kSide], 1.0f);
    EXPECT_GT(r->elevation[5 * kSide], 0.0f);
    for (std::uint32_t x = 1; x < 6; ++x) {
        const float d = static_cast<float>(x);
        EXPECT_EQ(r->coast_distance[9 * kSide + x], d);
        EXPECT_EQ(r->elevation[9 * kSide + x], plain_only(s, d, plains_reach)) << x;
    }
    EXPECT_GT(r->elevation[9 * kSide + 1], s.beach_height);
    // Two cells exceed the reach of 1.92, so t is clamped to 1 and the height equals that of an
    // unreached distance.
    EXPECT_EQ(r->elevation[9 * kSide + 2], plain_only(s, kDistanceUnreached, 1.0f));
    EXPECT_FLOAT_EQ(r->elevation[9 * kSide + 2], s.plain_height);
}

TEST(RunElevation, ConvergingPlatesRaiseAMountainBelt) {
    ElevationSettings s = flat_settings();
    s.falloff_radius = 0.25f;  // reach 8 cells
    const auto r = run_elevation(two_plate_field(no_water), s, context_for(seed_with(PlateBoundaryClass::convergent)));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->boundaries.size(), 1u);
    const PlateBoundary& b = r->boundaries[0];
    ASSERT_EQ(b.class_, PlateBoundaryClass::convergent);
    // Both plates are continental, so the convergent weight is 1. Boundary cells are at distance 0
    // and receive this strength undiminished.
    const float e = 1.0f * b.normal_speed * s.elapsed_time_factor;
    const float plain = plain_only(s, kDistanceUnreached, 1.92f);
    const float peak = plain + elevation_curve(std::tanh(e * 0.5f), s.curve_p1, s.curve_p2) * s.mountain_height;
    for (std::uint32_t y = 0; y < kSide; ++y) {
        EXPECT_EQ(r->elevation[y * kSide + 15], peak) << y;  // boundary cells on both sides
        EXPECT_EQ(r->elevation[y * kSide + 16], peak) << y;
        // Column 4 is 11 cells from column 15, past the reach of 8, while column 12 is 3 cells
        // away and lands between plain and peak.
        EXPECT_EQ(r->elevation[y * kSide + 4], plain) << y;  // beyond the reach
        EXPECT_GT(r->elevation[y * kSide + 12], plain) << y;
        EXPECT_LT(r->elevation[y * kSide + 12], peak) << y;
    }
}

TEST(RunElevation, OnlyBoundariesThatPushTogetherRaiseLand) {
    // The strength is weight times normal speed times time factor, and it must be positive to
    // raise land. Diverging plates have a negative speed, so they raise land just when the factor
    // is negative too. The huge threshold in the last row turns the same motion into a transform.
    const struct {
        PlateBoundaryClass cls;
        float elapsed_time_factor;
        float threshold;
        bool raises;
    } cases[] = {
        {PlateBoundaryClass::divergent, 2.2f, 0.1f, false},
        {PlateBoundaryClass::divergent, -2.2f, 0.1f, true},
        {PlateBoundaryClass::convergent, -2.2f, 0.1f, false},
        {PlateBoundaryClass::convergent, 2.2f, 1e9f, false},  // everything is a transform
    };
    for (const auto& c : cases) {
        ElevationSettings s = flat_settings();
        s.elapsed_time_factor = c.elapsed_time_factor;
        s.boundary_divergence_threshold = c.threshold;
        const auto r = run_elevation(two_plate_field(no_water), s, context_for(seed_with(c.cls)));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->elevation[10 * kSide + 15] > s.plain_height + 0.001f, c.raises) << static_cast<int>(c.cls);
    }
}

TEST(RunElevation, ZeroWidthCoastRampIsAStep) {
    ElevationSettings s = flat_settings();
    s.falloff_radius = 0.25f;
    // With start equal to full, a ramp divided by its width would be 0 / 0 at distance 4, which is
    // why the NaN check comes before the height checks.
    s.mountain_coast_start = 0.125f;  // 4 cells
    s.mountain_coast_full = 0.125f;
    // The top row is water, so a cell's coast distance is its row.
    const auto r = run_elevation(two_plate_field([](std::uint32_t, std::uint32_t y) { return y == 0; }), s,
                                 context_for(seed_with(PlateBoundaryClass::convergent)));
    ASSERT_TRUE(r.has_value());
    for (float v : r->elevation) ASSERT_FALSE(std::isnan(v));
    const float plain = plain_only(s, kDistanceUnreached, 1.0f);
    EXPECT_EQ(r->elevation[2 * kSide + 15], plain);
    EXPECT_EQ(r->elevation[4 * kSide + 15], plain);  // exactly at the start: not yet raised
    EXPECT_GT(r->elevation[5 * kSide + 15], plain + 0.01f);
    // Both rows are past the step and on the boundary, so a step must give them the same height.
    EXPECT_EQ(r->elevation[5 * kSide + 15], r->elevation[20 * kSide + 15]);
}

using corvale::testing::same_bytes;

TEST(RunElevation, SameBitsOnAnyThreadCount) {
    auto run = [] {
        // Water in a disc and along the top, three of four relief settings at their defaults.
        LandValueField f = two_plate_field([](std::uint32_t x, std::uint32_t y) {
            // Signed, because unsigned subtraction would wrap for cells left of or above the disc
            // centre (24, 20).
            const int dx = static_cast<int>(x) - 24, dy = static_cast<int>(y) - 20;
            return y < 2 || dx * dx + dy * dy < 16;
        });
        ElevationSettings s;
        s.falloff_radius = 0.25f;
        // The seed is searched on a field without water but fits this one too: the boundary class
        // depends on plate ids, diagram and vectors, not on land values.
        return run_elevation(std::move(f), s, context_for(seed_with(PlateBoundaryClass::convergent)));
    };
    const auto one = platform::with_threads(1, run);
    ASSERT_TRUE(one.has_value());
    for (int n : {2, 8}) {
        const auto other = platform::with_threads(n, run);
        ASSERT_TRUE(other.has_value());
        EXPECT_TRUE(same_bytes(one->elevation, other->elevation)) << n;
        EXPECT_TRUE(same_bytes(one->coast_distance, other->coast_distance)) << n;
        EXPECT_EQ(one->plate_vectors, other->plate_vectors);
        EXPECT_EQ(one->boundaries, other->boundaries);
    }
}

TEST(CloneElevationField, CopiesEveryPart) {
    const auto r = run_elevation(two_plate_field(no_water), ElevationSettings{}, context_for(4));
    ASSERT_TRUE(r.has_value());
    // A new member of ElevationField needs its own line below, or a clone that forgets it still
    // passes.
    const ElevationField copy = clone_elevation_field(*r);
    EXPECT_TRUE(same_bytes(copy.elevation, r->elevation));
    EXPECT_TRUE(same_bytes(copy.coast_distance, r->coast_distance));
    EXPECT_EQ(copy.plate_vectors, r->plate_vectors);
    EXPECT_EQ(copy.plate_centroids, r->plate_centroids);
    EXPECT_EQ(copy.boundaries, r->boundaries);
    EXPECT_EQ(copy.width, r->width);
    EXPECT_EQ(copy.height, r->height);
}

}  // namespace
}  // namespace corvale
