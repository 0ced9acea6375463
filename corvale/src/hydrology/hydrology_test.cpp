/*
 * Runs the whole hydrology stage on small grids and checks both its output rasters and the log
 * events it emits. Inputs come from a shared island fixture or from flat_land, and single settings
 * are then switched off to isolate one step. Log captures show how many passes ran and whether
 * droplets changed anything, which the output alone does not tell. Most comparisons of floats are
 * exact, so expected values repeat the stage's arithmetic in the same order.
 */
#include "corvale/src/hydrology/hydrology.hpp"

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/testing/hydrology_island.hpp"
#include "corvale/src/testing/same_bytes.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace {

using corvale::HydrologyInput;
using corvale::HydrologyOutput;
using corvale::kNoReceiver;
using platform::log::Level;

using corvale::testing::hydrology_island;
using corvale::testing::hydrology_test_settings;

// Every land value is 1, above the threshold of 0.5, so the whole grid is land and nothing on it
// slopes. The size is widened before multiplying.
HydrologyInput flat_land(std::uint32_t w, std::uint32_t h, float height) {
    HydrologyInput in;
    in.width = w;
    in.height = h;
    in.world_span = 1200.0;
    in.water_level_threshold = 0.5f;
    in.settings = hydrology_test_settings();
    in.elevation.assign(std::size_t{w} * h, height);
    in.cell_values.assign(std::size_t{w} * h, 1.0f);
    in.moisture.assign(std::size_t{w} * h, 0.5f);
    return in;
}

// Reads a field as a double whatever number type it was logged with; a bool gives 0 or 1. A
// missing field records a failure and, like a text field, yields -1, which the callers' checks for
// non-negative or positive values then reject.
double number(const platform::log::Event& e, const char* name) {
    const auto* v = e.field(name);
    EXPECT_NE(v, nullptr) << e.message << " lacks " << name;
    if (!v) return -1.0;
    return std::visit(
        [](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            // Has to be if constexpr: the cast in the other branch would not compile for a string.
            if constexpr (std::is_same_v<T, std::string>) return -1.0;
            else return static_cast<double>(x);
        },
        v->get());
}

// Keeps only the stage's own target, so events logged by other code do not shift the positions the
// test below relies on.
std::vector<platform::log::Event> hydrology_events(const platform::log::Capture& capture) {
    std::vector<platform::log::Event> out;
    for (auto& e : capture.events())
        if (e.target == "corvale::hydrology::input") out.push_back(e);
    return out;
}

TEST(RunHydrology, EventsInOrderWithLevelsAndFields) {
    platform::log::Capture capture;
    const HydrologyOutput out = corvale::run_hydrology(hydrology_island(64));
    const auto events = hydrology_events(capture);
    ASSERT_GE(events.size(), 4u);
    // Three debug events close every run (grid erosion, droplets, classification), so whatever
    // comes before them is one trace event per pass.
    const std::size_t passes = events.size() - 3;
    ASSERT_GE(passes, 1u);
    ASSERT_LE(passes, 3u);
    for (std::size_t p = 0; p < passes; ++p) {
        const auto& e = events[p];
        EXPECT_EQ(e.level, Level::Trace);
        EXPECT_EQ(e.message, "grid erosion pass");
        EXPECT_EQ(number(e, "iteration"), static_cast<double>(p));
        EXPECT_GE(number(e, "hydraulic_change"), 0.0);
        EXPECT_GE(number(e, "thermal_change"), 0.0);
        if (p == 0) {  // the spike slides
            EXPECT_GT(number(e, "thermal_change"), 0.0);
        }
        ASSERT_NE(e.field("converged"), nullptr);
        const bool converged = std::get<bool>(e.field("converged")->get());
        // Only the last pass may report convergence, and only if the loop stopped short of its
        // limit of 3. With 2 passes the flags must be false, true; with 3 they must all be false.
        EXPECT_EQ(converged, p + 1 == passes && passes < 3) << p;
    }
    const auto& grid = events[passes];
    EXPECT_EQ(grid.level, Level::Debug);
    EXPECT_EQ(grid.message, "grid erosion finished");
    EXPECT_EQ(number(grid, "passes"), static_cast<double>(passes));
    EXPECT_GE(number(grid, "elapsed_ms"), 0.0);

    const auto& droplet = events[passes + 1];
    EXPECT_EQ(droplet.level, Level::Debug);
    EXPECT_EQ(droplet.message, "droplet erosion pass finished");
    EXPECT_GT(number(droplet, "droplet_max_change"), 0.0);
    EXPECT_GE(number(droplet, "elapsed_ms"), 0.0);

    const auto& classified = events[passes + 2];
    EXPECT_EQ(classified.level, Level::Debug);
    EXPECT_EQ(classified.message, "river and lake classification finished");
    const auto rivers = std::accumulate(out.river_mask.begin(), out.river_mask.end(), std::uint64_t{0});
    std::uint64_t lakes = 0;
    for (float d : out.lake_depth) lakes += d > 0.0f ? 1 : 0;
    EXPECT_GT(rivers, 0u);
    // std::get throws if the count was logged as another type, so this pins the field's type as
    // well as its value.
    EXPECT_EQ(std::get<std::uint64_t>(classified.field("river_cells")->get()), rivers);
    EXPECT_EQ(std::get<std::uint64_t>(classified.field("lake_cells")->get()), lakes);
}

// One run and what its log must show; droplet_change tells whether droplet_max_change is expected
// above zero.
struct PassCase {
    const char* name;
    HydrologyInput input;
    std::uint64_t passes;
    bool droplet_change;
};

// Covers the ways through the stage that skip work. Without iterations there is no trace event,
// yet the finish event still reports 0 passes. The island without droplets never converges early
// and uses all 3 passes.
TEST(RunHydrology, PassCountsAndSkippedSteps) {
    auto no_iterations = hydrology_island(48);
    no_iterations.settings.erosion_iterations = 0;
    auto no_droplets = hydrology_island(48);
    no_droplets.settings.droplet.droplets_per_cell = 0.0f;
    auto flat = flat_land(40, 40, 0.3f);
    flat.settings.droplet.droplets_per_cell = 0.0f;
    const PassCase cases[] = {
        {"no grid erosion", no_iterations, 0, true},
        // No drop and no slope: the first pass already converges.
        {"flat land converges at once", flat, 1, false},
        {"no droplets", no_droplets, 3, false},
    };
    for (const PassCase& c : cases) {
        platform::log::Capture capture;
        // The input is taken by value, so the const case is copied and stays intact.
        corvale::run_hydrology(c.input);
        const auto trace = capture.with_message("grid erosion pass");
        EXPECT_EQ(trace.size(), c.passes) << c.name;
        const auto finished = capture.with_message("grid erosion finished");
        ASSERT_EQ(finished.size(), 1u) << c.name;
        EXPECT_EQ(std::get<std::uint64_t>(finished[0].field("passes")->get()), c.passes) << c.name;
        if (c.passes == 1) {
            EXPECT_TRUE(std::get<bool>(trace[0].field("converged")->get())) << c.name;
        }
        // The droplet event is logged even when the droplets are skipped, with a change of 0, so
        // exactly one is expected in every case.
        const auto droplet = capture.with_message("droplet erosion pass finished");
        ASSERT_EQ(droplet.size(), 1u) << c.name;
        EXPECT_EQ(number(droplet[0], "droplet_max_change") > 0.0, c.droplet_change) << c.name;
    }
}

// With no land, nothing erodes and nothing drains: the elevation comes back unchanged and each
// cell's flow is just its own source.
TEST(RunHydrology, AllWaterGrid) {
    HydrologyInput in = hydrology_island(32);
    for (float& v : in.cell_values) v = 0.1f;
    // Carving lowers listed cells without asking whether they are land, so the list must be empty
    // for the elevation to stay as it was.
    in.lake_cells.clear();
    // Copied now because the input is moved into the run below.
    const std::vector<float> elevation(in.elevation.begin(), in.elevation.end());
    const float flow_scale = static_cast<float>(std::pow(1000.0 / 1200.0, 0.5));
    std::vector<float> source;
    // Moisture 0.5 gives (0.5 + 0.05) * 0.9129, about 0.502. The comparison is exact, so the order
    // of the operations matters.
    for (float m : in.moisture) source.push_back((m + 0.05f) * flow_scale);
    const HydrologyOutput out = corvale::run_hydrology(std::move(in));
    EXPECT_EQ(std::vector<float>(out.elevation.begin(), out.elevation.end()), elevation);
    EXPECT_EQ(std::vector<float>(out.flow.begin(), out.flow.end()), source);
    for (std::size_t i = 0; i < out.receiver.size(); ++i) {
        EXPECT_EQ(out.receiver[i], kNoReceiver);
        EXPECT_EQ(out.lake_depth[i], 0.0f);
        EXPECT_EQ(out.river_mask[i], 0);
    }
}

TEST(RunHydrology, LandFloorThenInlandLakesAreCarvedBelowIt) {
    // Land below the floor is raised to it; listed inland lake cells are
    // then lowered (twice when listed twice) and keep a lake depth.
    HydrologyInput in = flat_land(24, 24, -0.5f);
    // With both kinds of erosion off, the floor and the carving are the only steps that change the
    // elevation.
    in.settings.erosion_iterations = 0;
    in.settings.droplet.droplets_per_cell = 0.0f;
    const std::uint32_t lake = 12 * 24 + 12;
    const std::uint32_t twice = 6 * 24 + 6;
    in.lake_cells = {lake, twice, twice};
    // Read before the input is moved away.
    const float floor = in.settings.land_elevation_floor;
    const float depth = in.settings.inland_lake_depth;
    const HydrologyOutput out = corvale::run_hydrology(std::move(in));
    EXPECT_EQ(out.elevation[0], floor);
    EXPECT_EQ(out.elevation[lake], floor - depth);
    // Two separate subtractions, as the stage does them; floor - 2 * depth could round
    // differently.
    EXPECT_EQ(out.elevation[twice], (floor - depth) - depth);
    EXPECT_GT(out.lake_depth[lake], 0.0f);
    EXPECT_GT(out.lake_depth[twice], out.lake_depth[lake]);
    for (std::size_t i = 0; i < out.elevation.size(); ++i) {
        if (i != lake && i != twice) {
            EXPECT_EQ(out.elevation[i], floor) << i;
        }
    }
}

TEST(RunHydrology, CarvedInlandLakeGrowsIntoTheFlatAroundIt) {
    // On a flat plain the fill leaves tiny positive depths everywhere but on
    // the border. The carved 5 x 5 lake seeds and grows rim_cells (5 at
    // world_span 1200) 4-steps into that shallow water; beyond it the plain dries.
    HydrologyInput in = flat_land(32, 32, 0.3f);
    in.settings.droplet.droplets_per_cell = 0.0f;
    for (std::uint32_t y = 13; y < 18; ++y)
        for (std::uint32_t x = 13; x < 18; ++x) in.lake_cells.push_back(y * 32 + x);
    const HydrologyOutput out = corvale::run_hydrology(std::move(in));
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            // ox and oy count how far the cell lies outside columns and rows 13 to 17, so their
            // sum is the number of 4-steps to the carved square. Cell (10, 11) gives 3 + 2 = 5 and
            // is still lake; (10, 10) gives 6 and is dry.
            const int ox = x < 13 ? 13 - static_cast<int>(x) : (x > 17 ? static_cast<int>(x) - 17 : 0);
            const int oy = y < 13 ? 13 - static_cast<int>(y) : (y > 17 ? static_cast<int>(y) - 17 : 0);
            const bool in_lake = ox + oy <= 5;
            EXPECT_EQ(out.lake_depth[y * 32 + x] > 0.0f, in_lake) << x << "," << y;
            if (ox + oy == 0) {
                // Tells the carved depth from the tiny depths that the fill leaves on a flat
                // plain.
                EXPECT_GT(out.lake_depth[y * 32 + x], 0.02f);
            }
        }
    }
}

TEST(RunHydrology, ZeroWorldSpanFinishes) {
    // zoom 0: infinite cell length. Droplet erosion is skipped instead of
    // running an unbounded number of droplets; the stage still completes.
    HydrologyInput in = hydrology_island(32);
    in.world_span = 0.0;
    platform::log::Capture capture;
    const HydrologyOutput out = corvale::run_hydrology(std::move(in));
    EXPECT_EQ(out.elevation.size(), 32u * 32u);
    const auto droplet = capture.with_message("droplet erosion pass finished");
    ASSERT_EQ(droplet.size(), 1u);
    // The event must still appear, with the change left at its starting value of 0.
    EXPECT_EQ(number(droplet[0], "droplet_max_change"), 0.0);
}

// Checks that receiver and flow belong together after the last routing.
TEST(RunHydrology, ReceiversAndFlowDescribeTheFinalSurface) {
    const HydrologyOutput out = corvale::run_hydrology(hydrology_island(48));
    ASSERT_EQ(out.width, 48u);
    ASSERT_EQ(out.flow.size(), 48u * 48u);
    for (std::size_t i = 0; i < out.receiver.size(); ++i) {
        const std::uint32_t r = out.receiver[i];
        if (r == kNoReceiver) continue;
        const auto dx = static_cast<int>(i % 48) - static_cast<int>(r % 48);
        const auto dy = static_cast<int>(i / 48) - static_cast<int>(r / 48);
        // A squared distance of 1 is a straight neighbour and 2 a diagonal one; two cells in a
        // straight line would already give 4.
        EXPECT_LE(dx * dx + dy * dy, 2) << i;     // a neighbour
        // Strictly greater, because the receiver adds its own source on top of what it is handed.
        // This also rules out a cell that drains into itself.
        EXPECT_GT(out.flow[r], out.flow[i]) << i; // receives at least this cell's flow
    }
}

// The result must not depend on how the pool splits the work. Each run is compared with the
// single-threaded one, and by bytes, since == would take -0 and +0 as equal.
TEST(RunHydrology, SameBitsOnOneTwoAndEightThreads) {
    std::vector<HydrologyOutput> runs;
    for (int n : {1, 2, 8}) runs.push_back(platform::with_threads(n, [] { return corvale::run_hydrology(hydrology_island(96)); }));
    // A generic lambda, because the rasters differ in element type.
    const auto same = [](const auto& a, const auto& b) { return corvale::testing::same_bytes(a, b); };
    for (const HydrologyOutput& r : runs) {
        EXPECT_TRUE(same(r.elevation, runs[0].elevation));
        EXPECT_TRUE(same(r.flow, runs[0].flow));
        EXPECT_TRUE(same(r.river_mask, runs[0].river_mask));
        EXPECT_TRUE(same(r.lake_depth, runs[0].lake_depth));
        EXPECT_TRUE(same(r.receiver, runs[0].receiver));
    }
}

// Equal contents alone would also hold for shared storage, so the test compares the data pointers
// and then changes the copy to see that the original keeps its value.
TEST(CloneHydrologyOutput, DeepCopy) {
    const HydrologyOutput out = corvale::run_hydrology(hydrology_island(32));
    HydrologyOutput copy = corvale::clone_hydrology_output(out);
    EXPECT_EQ(copy.width, out.width);
    EXPECT_EQ(copy.height, out.height);
    EXPECT_EQ(copy.elevation, out.elevation);
    EXPECT_EQ(copy.flow, out.flow);
    EXPECT_EQ(copy.river_mask, out.river_mask);
    EXPECT_EQ(copy.lake_depth, out.lake_depth);
    EXPECT_EQ(copy.receiver, out.receiver);
    EXPECT_NE(copy.elevation.data(), out.elevation.data());
    copy.elevation[0] += 1.0f;
    EXPECT_NE(copy.elevation[0], out.elevation[0]);
}

}  // namespace
