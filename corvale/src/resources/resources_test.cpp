/*
 * Checks the resources stage with small hand-made worlds, and validate_resource_target on the
 * stage's output. Tests start from settings(), context(), quadrants() and quadrant_boundaries()
 * and change just what a case needs; the thread-count test builds a larger raster of its own. They
 * go through run_resources, so the copy of the land field, the order of the two steps and the
 * error context are covered together.
 */
#include "corvale/src/resources/resources.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "corvale/src/resources/geology.hpp"
#include "corvale/src/resources/registry.hpp"
#include "corvale/src/resources/test_inputs.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

using testing::biome_table_of;
using testing::boundary;
using testing::make_land;
using testing::profile;
using testing::resource;

// Four plates in quadrants of a 64 x 48 grid; plate 3 is oceanic.
LandValueField quadrants() {
    // The rule adds 1 for the right half and 2 for the lower half: (40, 10) is plate 1, (10, 30)
    // is plate 2 and (40, 30) is plate 3, whose flag is false.
    return make_land(64, 48, {true, true, true, false}, [](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
        return static_cast<std::uint16_t>((x < 32 ? 0 : 1) + (y < 24 ? 0 : 2));
    });
}

ElevationField boundaries_of(std::vector<PlateBoundary> b) {
    ElevationField e;
    e.width = 64;
    e.height = 48;
    e.boundaries = std::move(b);
    return e;
}

// Each pair of sites lies in two neighbouring quadrants: plates 0 and 1 converge, 0 and 2 diverge,
// 1 and 3 form a transform. Plates 2 and 3 get no boundary, and the cells checked by class stay
// away from their border.
ElevationField quadrant_boundaries() {
    return boundaries_of({
        boundary(10, 10, 50, 10, PlateBoundaryClass::convergent),
        boundary(10, 10, 10, 40, PlateBoundaryClass::divergent),
        boundary(50, 10, 50, 40, PlateBoundaryClass::transform),
    });
}

// `lakes` is profile 0 and `forests` profile 1, while `wood` names them the other way round, so a
// test can tell placement order from profile order. `forests` needs the biome `taiga`, so the
// table from biomes() must contain it.
ResourceSettings settings() {
    ResourceSettings s;
    s.tectonic_margin_width = 2.0f;
    s.placement_profiles = {profile("lakes"), profile("forests", {"taiga"})};
    s.resources = {resource("fish", {"lakes"}), resource("wood", {"forests", "lakes"})};
    return s;
}

std::shared_ptr<const BiomeTable> biomes() { return biome_table_of({"ocean", "taiga"}); }

// world_span = zoom * 16000 * generation_scale; 0.0625 * 16000 * 0.5 = 500,
// so a margin width of 2 is one cell.
StageContext context() {
    StageContext c;
    c.seed = 99;
    c.zoom = 0.0625;
    c.generation_scale = 0.5;
    return c;
}

TEST(ResourcesStage, BuildsGeologyAndRegistryOnTheGenerationGrid) {
    const LandValueField land = quadrants();
    const auto table = biomes();
    platform::log::Capture capture;
    const auto out = run_resources(settings(), context(), land, quadrant_boundaries(), table);
    ASSERT_TRUE(out.has_value()) << out.error().full();

    EXPECT_EQ(out->geology_width, 64u);
    EXPECT_EQ(out->geology_height, 48u);
    EXPECT_EQ(out->target_width, 64u);
    EXPECT_EQ(out->target_height, 48u);
    EXPECT_EQ(out->world_scale, 500.0);

    const auto expected = build_geology_map(land, quadrant_boundaries().boundaries, 2.0f, 500.0);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(out->geology.size(), expected->geology.size());
    EXPECT_EQ(std::memcmp(out->geology.data(), expected->geology.data(), out->geology.size()), 0);
    auto at = [&](std::uint32_t x, std::uint32_t y) { return out->geology[static_cast<std::size_t>(y) * 64 + x]; };
    EXPECT_EQ(at(0, 0), GeologyClass::ContinentalInterior);
    EXPECT_EQ(at(63, 47), GeologyClass::OceanicCrust);
    // Column 31 and row 23 are the last of plate 0, so (30, 5) and (5, 22) sit one cell further in
    // and still count as margin. (60, 24) belongs to the oceanic plate 3, yet its margin class
    // wins over OceanicCrust.
    EXPECT_EQ(at(30, 5), GeologyClass::ConvergentMargin);
    EXPECT_EQ(at(5, 22), GeologyClass::DivergentRift);
    EXPECT_EQ(at(60, 24), GeologyClass::TransformFault);

    ASSERT_NE(out->registry, nullptr);
    // Pointer equality: the registry shares the caller's table instead of holding a copy.
    EXPECT_EQ(out->registry->biome_table.get(), table.get());
    EXPECT_EQ(out->registry->resources.size(), 2u);
    // `wood` lists `forests` before `lakes`, so its indices keep that order, 1 then 0, and are not
    // sorted.
    EXPECT_EQ(out->registry->resources[1].profile_indices, (std::vector<std::uint16_t>{1, 0}));
    EXPECT_EQ(out->registry->resources[0].noise_field.permutation,
              new_perlin_noise(resource_noise_seed("fish", 99)).permutation);

    const auto events = capture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "corvale stage starting");
    EXPECT_EQ(events[0].level, platform::log::Level::Debug);
    EXPECT_EQ(events[1].message, "corvale stage finished");
    EXPECT_EQ(events[1].level, platform::log::Level::Info);
    for (const auto& e : events) {
        EXPECT_EQ(e.target, "corvale::world");
        ASSERT_NE(e.field("stage"), nullptr);
        EXPECT_EQ(e.field("stage")->text(), "resources");
    }
    EXPECT_NE(events[1].field("elapsed_ms"), nullptr);
}

// Every case edits fresh inputs, runs the stage and compares the whole error chain, outermost
// message first, and the log. Zoom 0 gives a span of 0 * 16000 * 0.5 = 0, which the geology step
// rejects.
TEST(ResourcesStage, FailuresNameTheirStepAndLogTheOutermostMessage) {
    struct Case {
        const char* name;
        std::function<void(ResourceSettings&, StageContext&, LandValueField&)> edit;
        std::vector<std::string> chain;
    };
    const std::vector<Case> cases = {
        {"margin width", [](ResourceSettings& s, StageContext&, LandValueField&) { s.tectonic_margin_width = -1.0f; },
         {"building the geology map", "tectonic margin width must be finite and non-negative"}},
        {"world span", [](ResourceSettings&, StageContext& c, LandValueField&) { c.zoom = 0.0; },
         {"building the geology map", "resource world scale must be finite and positive"}},
        {"geology before registry", [](ResourceSettings& s, StageContext&, LandValueField& l) {
             // Both steps would fail here: the raster has 3071 ids for 64 x 48 = 3072 cells, and
             // there are no resources. The geology error must be the one that appears, which pins
             // the order.
             l.plate_ids.pop_back();
             s.resources.clear();
         },
         {"building the geology map", "plate raster shape does not match geology world size"}},
        {"registry", [](ResourceSettings& s, StageContext&, LandValueField&) { s.resources.clear(); },
         {"building the resource registry", "resource settings must define at least one resource"}},
        {"unknown biome", [](ResourceSettings& s, StageContext&, LandValueField&) {
             s.placement_profiles[1].when.biomes = {"jungle"};
         },
         {"building the resource registry", "profile `forests` references unknown biome `jungle`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceSettings s = settings();
        StageContext ctx = context();
        LandValueField land = quadrants();
        c.edit(s, ctx, land);
        platform::log::Capture capture;
        const auto out = run_resources(s, ctx, land, quadrant_boundaries(), biomes());
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().chain(), c.chain);
        const auto events = capture.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].message, "corvale stage failed");
        EXPECT_EQ(events[1].level, platform::log::Level::Warn);
        ASSERT_NE(events[1].field("error"), nullptr);
        EXPECT_EQ(events[1].field("error")->text(), c.chain.front());
        EXPECT_TRUE(capture.with_message("corvale stage finished").empty());
    }
}

// The stage clears its working land field after the geology step; the caller's field must still
// equal a clone taken before the run.
TEST(ResourcesStage, LeavesTheCallersLandFieldAlone) {
    const LandValueField land = quadrants();
    const LandValueField before = clone_land_value_field(land);
    ASSERT_TRUE(run_resources(settings(), context(), land, quadrant_boundaries(), biomes()).has_value());
    EXPECT_EQ(land, before);
}

// The first case is wrong in both scale and size and expects the scale message, which fixes the
// order of the checks. Any positive finite scale passes, even 1e-300, while 0, negatives, NaN and
// infinity fail.
TEST(ValidateResourceTarget, ChecksScaleThenSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string scale = "resource world scale must be finite and positive";
    const std::string dims = "resource target dimensions must be non-zero";
    struct Case {
        std::uint32_t w, h;
        double scale;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {0, 0, 0.0, scale},
        {100, 100, -1.0, scale},
        {100, 100, nan, scale},
        {100, 100, std::numeric_limits<double>::infinity(), scale},
        {0, 100, 16000.0, dims},
        {100, 0, 16000.0, dims},
        {16000, 8000, 16000.0, ""},
        {1, 1, 1e-300, ""},
    };
    const auto base = run_resources(settings(), context(), quadrants(), quadrant_boundaries(), biomes());
    ASSERT_TRUE(base.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        // The call gets a copy to take over, so `base` stays whole for the comparisons below and
        // for the next case.
        ResourcesOutput copy = *base;
        const auto r = validate_resource_target(std::move(copy), c.w, c.h, c.scale);
        if (c.message.empty()) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->target_width, c.w);
            EXPECT_EQ(r->target_height, c.h);
            EXPECT_EQ(r->world_scale, c.scale);
            EXPECT_EQ(r->geology_width, 64u);
            EXPECT_EQ(r->geology, base->geology);
            EXPECT_EQ(r->registry, base->registry);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().chain(), std::vector<std::string>{c.message});
        }
    }
}

// Blocks of 50 x 50 cells, 4 across and 6 down, give plates 0 to 23. Cell (60, 120) is in block 1
// + 4 * 2 = 9 and, as 780 % 11 is 10, stays plate 9; cell (0, 0) has remainder 0 and moves from
// plate 0 to 1.
TEST(ResourcesStage, SameBitsWithAnyThreadCount) {
    // 200 x 300 with a plate border every 50 columns and rows: the distance
    // fields run over two row tiles.
    const LandValueField land = make_land(200, 300, std::vector<bool>(24, true), [](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
        // Scattered single cells of the next plate; plate 24 has no flag.
        return static_cast<std::uint16_t>((x / 50) + 4 * (y / 50) + ((x * 7 + y * 3) % 11 == 0 ? 1 : 0));
    });
    // All 24 * 23 / 2 = 276 pairs of plates 0 to 23 get a boundary. For i = 5 and j = 6 the sites
    // are (51, 52) and (102, 51), and the class value is 11 % 3 = 2.
    std::vector<PlateBoundary> b;
    for (std::uint32_t i = 0; i < 24; ++i) {
        for (std::uint32_t j = i + 1; j < 24; ++j) {
            b.push_back(boundary(static_cast<float>((i % 4) * 50 + 1), static_cast<float>((i / 4) * 50 + 2),
                                 static_cast<float>((j % 4) * 50 + 2), static_cast<float>((j / 4) * 50 + 1),
                                 static_cast<PlateBoundaryClass>((i + j) % 3)));
        }
    }
    std::vector<ResourcesOutput> outs;
    for (int threads : {1, 2, 8}) {
        platform::with_threads(threads, [&] {
            // Width and height can stay unset, because the stage reads only the boundaries of the
            // elevation field.
            ElevationField copy;
            copy.boundaries = b;
            auto r = run_resources(settings(), context(), land, std::move(copy), biomes());
            ASSERT_TRUE(r.has_value());
            outs.push_back(std::move(*r));
        });
    }
    // A failed ASSERT_TRUE inside the lambda leaves just the lambda, so this count is what stops
    // the test before it indexes a missing output.
    ASSERT_EQ(outs.size(), 3u);
    for (std::size_t i = 1; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i].geology, outs[0].geology);
        EXPECT_EQ(outs[i].world_scale, outs[0].world_scale);
        for (std::size_t r = 0; r < outs[0].registry->resources.size(); ++r) {
            EXPECT_EQ(outs[i].registry->resources[r].noise_field, outs[0].registry->resources[r].noise_field);
        }
    }
}

}  // namespace
}  // namespace corvale
