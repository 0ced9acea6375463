/*
 * Checks grid sizing, the lengths derived from a stage context, and the log events and results of
 * run_stage. The first two tests feed plain numbers through the functions and compare doubles
 * exactly, which works because the expected values are built to round the same way. The last runs
 * one succeeding and one failing stage under a log capture, then compares the recorded events by
 * position, so the order of the two runs matters.
 */
#include "corvale/src/stage/stage.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "corvale/src/settings/default_settings.hpp"

namespace {

using namespace corvale;
using platform::log::Level;

TEST(GenerationGrid, SizingRule) {
    struct Case {
        std::uint32_t w, h, m;
        std::uint32_t gw, gh;
        double scale;
    };
    const Case cases[] = {
        {1000, 1000, 400, 400, 400, 0.4},
        {1000, 500, 300, 300, 150, 0.3},
        {3, 1, 2, 2, 1, 2.0 / 3.0},
        {1001, 1, 1000, 1000, 1, 1000.0 / 1001.0},
        {2001, 1, 1000, 1000, 1, 1000.0 / 2001.0},  // the short side rounds to 0 and is raised to 1
        {1, 2001, 1000, 1, 1000, 1000.0 / 2001.0},
        {3, 1, 0, 1, 1, 1.0 / 3.0},                 // 0 acts as 1
        {3, 1, 1, 1, 1, 1.0 / 3.0},
        {640, 480, 640, 640, 480, 1.0},             // no scaling at the limit
        {640, 480, 4000000000u, 640, 480, 1.0},
        {0, 7, 10, 0, 7, 1.0},                      // a zero side passes through unscaled
        {16000, 16000, 1200, 1200, 1200, 0.075},
        {4294967295u, 3, 1200, 1200, 1, 1200.0 / 4294967295.0},
    };
    for (const auto& c : cases) {
        const GenerationGrid g = generation_grid_size(c.w, c.h, c.m);
        EXPECT_EQ(g.generation_width, c.gw) << c.w << "x" << c.h << " m=" << c.m;
        EXPECT_EQ(g.generation_height, c.gh) << c.w << "x" << c.h << " m=" << c.m;
        // Exact comparison holds because IEEE division is correctly rounded: 400.0 / 1000.0 gives
        // the same double as the literal 0.4. Computing the scale by another route, such as
        // multiplying by a reciprocal, could miss by the last bit.
        EXPECT_EQ(g.generation_scale, c.scale) << c.w << "x" << c.h << " m=" << c.m;
    }
}

TEST(StageContext, DerivedLengths) {
    WorldSettings s = load_default_world_settings();
    s.seed = 77;
    s.world_width = 1000;
    s.world_height = 1000;
    s.max_generation_dimension = 400;
    s.zoom = 2.0;
    s.water_level_threshold = 0.25f;
    // The context takes its scale from this grid, so the world size and cap have to be set before
    // this call. Here 400 / 1000 gives 0.4.
    const GenerationGrid grid = generation_grid_size(s.world_width, s.world_height, s.max_generation_dimension);
    const StageContext ctx = make_stage_context(s, grid.generation_scale);
    EXPECT_EQ(ctx.seed, 77u);
    EXPECT_EQ(ctx.zoom, 2.0);
    EXPECT_EQ(ctx.requested_mean_side, 1000.0);
    EXPECT_EQ(ctx.generation_scale, 0.4);
    EXPECT_EQ(ctx.water_level_threshold, 0.25f);
    EXPECT_EQ(world_scale(ctx), 32000.0);
    // The zoom of 2 gives 32000 units, and the 0.4 scale brings them to 12800.
    EXPECT_EQ(world_span(ctx), 2.0 * 6400.0);
    EXPECT_EQ(cell_density(ctx), 1000.0 / 32000.0);

    // The product of the sides is taken in 64 bits.
    s.world_width = 100000;
    s.world_height = 100000;
    // A 32-bit product would wrap 10^10 to 1410065408, whose root is about 37551 and not 100000.
    EXPECT_EQ(make_stage_context(s, 1.0).requested_mean_side, 100000.0);

    struct Case {
        double zoom;
        double density;
    };
    // Zero and negative zooms fail the positive test, infinity and NaN fail the finite test, and
    // these four fall back to 1. A zoom of 0.5 gives 8000 units, so the 100000 side set above
    // yields 12.5.
    for (const Case c : {Case{0.0, 1.0}, Case{-1.0, 1.0}, Case{std::numeric_limits<double>::infinity(), 1.0},
                         Case{std::numeric_limits<double>::quiet_NaN(), 1.0}, Case{0.5, 100000.0 / 8000.0}}) {
        s.zoom = c.zoom;
        EXPECT_EQ(cell_density(make_stage_context(s, 1.0)), c.density) << c.zoom;
    }
    s.zoom = 0.0;
    // The fallback belongs to cell_density alone; world_scale returns the raw zero.
    EXPECT_EQ(world_scale(make_stage_context(s, 1.0)), 0.0);
}

TEST(RunStage, Events) {
    // Created before the first run so that the events of both stages are in it.
    platform::log::Capture capture;
    auto ok = run_stage("land_value", [] {
        // sleep_for blocks for at least the given time, which supplies the lower bound on
        // elapsed_ms checked below.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        return platform::Result<int>(42);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 42);

    // Two messages are layered so that the log check can tell the outer context from the inner
    // cause.
    const platform::Error failure = platform::Error("no plate seeds").context("tectonic plates failed");
    auto bad = run_stage("tectonic_plates", [&] { return platform::Result<int>(platform::fail(failure)); });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), failure);  // returned unchanged

    std::vector<platform::log::Event> events;
    for (auto& e : capture.events()) {
        // Filtering by target keeps events from other sources out of the exact count and the
        // positions below.
        if (e.target == kWorldTarget) events.push_back(e);
    }
    // Fatal on mismatch, because the loop and the later checks index up to events[3].
    ASSERT_EQ(events.size(), 4u);
    struct Expected {
        Level level;
        const char* message;
        const char* stage;
        std::size_t fields;
    };
    const Expected expected[] = {
        {Level::Debug, "corvale stage starting", "land_value", 1},
        {Level::Info, "corvale stage finished", "land_value", 2},
        {Level::Debug, "corvale stage starting", "tectonic_plates", 1},
        {Level::Warn, "corvale stage failed", "tectonic_plates", 2},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].level, expected[i].level) << i;
        EXPECT_EQ(events[i].message, expected[i].message) << i;
        EXPECT_EQ(events[i].fields.size(), expected[i].fields) << i;
        // Fatal as well, since the next line dereferences the pointer.
        ASSERT_NE(events[i].field("stage"), nullptr) << i;
        EXPECT_EQ(events[i].field("stage")->text(), expected[i].stage) << i;
    }
    const platform::log::Value* elapsed = events[1].field("elapsed_ms");
    ASSERT_NE(elapsed, nullptr);
    // Confirms the stored type first, as std::get throws when the variant holds another one.
    ASSERT_TRUE(std::holds_alternative<double>(elapsed->get()));
    EXPECT_GE(std::get<double>(elapsed->get()), 15.0);
    EXPECT_LT(std::get<double>(elapsed->get()), 10000.0);
    ASSERT_NE(events[3].field("error"), nullptr);
    EXPECT_EQ(events[3].field("error")->text(), "tectonic plates failed");  // outermost line only
}

}  // namespace
