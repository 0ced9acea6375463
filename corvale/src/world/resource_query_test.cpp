/*
 * Checks the resource queries against small hand-built registries, geology grids and worlds. The
 * helpers build a registry from rules and resources, a geology grid with a predictable class
 * pattern, and a plain land sample that the tests alter field by field. Geology scaling is tested
 * first, then profile matching and the noise threshold for a given sample, and last the path from
 * a world cell to its amounts. Expected amounts are compared exactly, so the tests that recompute
 * them must repeat the float and double steps of the code under test.
 */
#include "corvale/src/world/resource_query.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/noise/perlin.hpp"
#include "corvale/src/resources/registry.hpp"
#include "corvale/src/world/test_world.hpp"

namespace corvale {
namespace {

using world_fixture::builtin_biome_table;
using world_fixture::CellValues;
using world_fixture::make_world;
using world_fixture::set_cell;

PlacementProfile profile(std::string id, ResourceRule rule) { return PlacementProfile{std::move(id), std::move(rule)}; }

// The defaults give a richness of 1 and three octaves, so a test names only what it depends on.
// The tests address resources by their position in the list handed to the registry, not by this
// id.
ResourceDef resource(std::string id, std::vector<std::string> placement, float frequency, float richness = 1.0f,
                     std::uint64_t octaves = 3) {
    ResourceDef def;
    def.id = id;
    def.name = id;
    def.placement = std::move(placement);
    def.frequency = frequency;
    def.richness = richness;
    def.noise.scale = 45.0;
    def.noise.octaves = octaves;
    return def;
}

std::shared_ptr<const ResourceRegistry> registry(std::vector<PlacementProfile> profiles,
                                                 std::vector<ResourceDef> resources,
                                                 std::shared_ptr<const BiomeTable> table) {
    auto r = build_resource_registry(std::move(profiles), std::move(resources), std::move(table), 0);
    // The error text is streamed only when the expectation fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(r) << r.error().full();
    return *r;
}

// A geology grid whose class at (gx, gy) is (gx + gy) % 5.
ResourcesOutput output_for(std::uint32_t gw, std::uint32_t gh, std::uint32_t tw, std::uint32_t th,
                           std::shared_ptr<const ResourceRegistry> reg, double world_scale = 16000.0) {
    ResourcesOutput out;
    out.geology_width = gw;
    out.geology_height = gh;
    out.target_width = tw;
    out.target_height = th;
    // Rows are the outer loop because the lookup indexes the vector as gy * width + gx. A 0 x 0
    // grid leaves the vector empty, which stands for a world with no geology.
    for (std::uint32_t y = 0; y < gh; ++y) {
        for (std::uint32_t x = 0; x < gw; ++x) out.geology.push_back(static_cast<GeologyClass>((x + y) % 5));
    }
    out.registry = std::move(reg);
    out.world_scale = world_scale;
    return out;
}

// A dry cell off any river, 5 from the coast, with temperature 0.5. These values matter to the
// cases below: it fails a coast bound of 2 and a maximum temperature of 0.3, and its biome is not
// the woodland one.
CellSample land_sample() {
    return CellSample{.elevation = 0.2f, .moisture = 0.5f, .humidity = 0.5f, .temperature = 0.5f,
                      .coast_distance = 5.0f, .lake_depth = 0.0f, .region = 1, .biome = 14, .land = true,
                      .river = false};
}

TEST(GeologyClassAt, ScalesTargetCellsOntoTheGeologyGrid) {
    const ResourcesOutput out = output_for(1200, 3, 16000, 6, nullptr);
    // Worked by hand: x = 15999 gives 15999 * 1200 / 16000 = 1199, the last column, and y = 5
    // gives 5 * 3 / 6 = 2. Cell (14, 2) lands on geology (1, 1), so its class is 2. The last three
    // cells lie on or past the target's edge, where the answer is 255.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>> cases{
        {15999, 0, 1199 % 5}, {13, 0, 0}, {14, 0, 1}, {0, 5, 2}, {14, 2, 2},
        {16000, 0, 255},      {0, 6, 255}, {4294967295u, 4294967295u, 255},
    };
    for (const auto& [x, y, cls] : cases) EXPECT_EQ(geology_class_at(out, x, y), cls) << x << "," << y;
}

// The classes of a rectangle hold the class of each of its cells, and
// its cells beyond the target grid as the other bit; with a coarser or
// a finer geology grid than the target, and a grid with no geology.
TEST(GeologyClassesWithin, HoldEveryCellsClass) {
    struct Case {
        const char* name;
        ResourcesOutput out;
        std::uint32_t x0, y0, x1, y1;
    };
    const ResourcesOutput coarse = output_for(1200, 3, 16000, 6, nullptr);
    const ResourcesOutput fine = output_for(40, 30, 7, 5, nullptr);
    const ResourcesOutput empty = output_for(0, 0, 16, 16, nullptr);
    // The block maps to columns 1 to 2 and rows 0 to 2, which hold classes 1 to 4. With the finer
    // grid, cell (3, 2) maps to column 3 * 40 / 7 = 17 and row 2 * 30 / 5 = 12, so its class is 29
    // % 5 = 4.
    const std::vector<Case> cases = {
        {"one cell", coarse, 13, 0, 14, 1},           {"across a geology edge", coarse, 13, 0, 15, 1},
        {"a block", coarse, 16, 0, 32, 6},            {"past the target's edge", coarse, 15990, 4, 16010, 8},
        {"wholly beyond the target", coarse, 16000, 0, 16016, 6}, {"finer geology", fine, 0, 0, 7, 5},
        {"finer geology, one cell", fine, 3, 2, 4, 3}, {"no geology", empty, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        // The expected mask is built cell by cell through geology_class_at, so the block scan is
        // held to the answers of the single-cell lookup.
        std::uint64_t want = 0;
        for (std::uint32_t y = c.y0; y < c.y1; ++y) {
            for (std::uint32_t x = c.x0; x < c.x1; ++x) {
                const std::uint8_t g = geology_class_at(c.out, x, y);
                want |= g < 63 ? std::uint64_t{1} << g : kOtherGeologyClasses;
            }
        }
        const std::uint64_t got = geology_classes_within(c.out, c.x0, c.y0, c.x1, c.y1);
        // Only missing bits are a failure. Extra ones are allowed, because with a finer geology
        // grid the scan also reads geology cells that no target cell maps to.
        EXPECT_EQ(got & want, want) << c.name;
        EXPECT_NE(got, 0u) << c.name;
    }
    // Cell (13, 0) maps to geology (0, 0), class 0, so the mask is bit 0 alone.
    EXPECT_EQ(geology_classes_within(coarse, 13, 0, 14, 1), std::uint64_t{1}) << "exact for one cell";
    EXPECT_EQ(geology_classes_within(coarse, 5, 5, 5, 9), 0u) << "an empty rectangle";
}

TEST(ResourceAmountForSample, FollowsFrequencyProfilesAndNoise) {
    const auto table = builtin_biome_table(false);
    ResourceRule lakes;
    lakes.lake = true;
    ResourceRule dry;
    dry.lake = false;
    ResourceRule rivers;
    rivers.river = true;
    ResourceRule near_coast;
    near_coast.coast_distance_max = 2.0f;
    ResourceRule rift;
    rift.geology = {GeologyClass::DivergentRift};
    ResourceRule woods;
    woods.biomes = {"woodland"};
    ResourceRule cold;
    cold.temperature_max = 0.3f;
    // The cases below use these positions as indices: 0 is always_dry, 7 is second_profile, and 8
    // is one past the end. Apart from "never", each frequency is 1, which bypasses the noise and
    // leaves the profiles to decide between 0 and the exact richness.
    const auto reg = registry({profile("lakes", lakes), profile("dry", dry), profile("rivers", rivers),
                               profile("coast", near_coast), profile("rift", rift), profile("woods", woods),
                               profile("cold", cold)},
                              {resource("always_dry", {"dry"}, 1.0f, 2.5f), resource("never", {"dry"}, 0.0f),
                               resource("lake_fish", {"lakes"}, 1.0f), resource("river_gold", {"rivers"}, 1.0f),
                               resource("shells", {"coast"}, 1.0f), resource("rift_ore", {"rift"}, 1.0f),
                               resource("woods_only", {"woods"}, 1.0f, 3.0f),
                               resource("second_profile", {"cold", "dry"}, 1.0f, 4.0f)},
                              table);
    CellSample lake = land_sample();
    lake.lake_depth = 0.01f;
    // A lake needs a depth above 0, so this cell must count as dry: it satisfies lake = false and
    // fails lake = true.
    CellSample negative_depth = land_sample();
    negative_depth.lake_depth = -0.01f;
    CellSample river = land_sample();
    river.river = true;
    CellSample coast = land_sample();
    coast.coast_distance = 2.0f;
    // Any comparison with NaN is false, so this cell must fail the coast bound and not slip
    // through it.
    CellSample nan_coast = land_sample();
    nan_coast.coast_distance = std::nanf("");
    CellSample woodland = land_sample();
    woodland.biome = table->biome_index.at("woodland");
    const std::uint8_t continental = 0;
    const std::uint8_t rift_class = static_cast<std::uint8_t>(GeologyClass::DivergentRift);
    struct Case {
        const char* name;
        std::uint16_t resource;
        CellSample sample;
        std::uint8_t geology;
        float amount;
    };
    // Most cases come in pairs, one where the rule holds and one where it does not, so a condition
    // that is ignored shows up as a wrong amount. The last case fails the cold profile, as 0.5 is
    // above 0.3, and matches through the dry one.
    const std::vector<Case> cases{
        {"frequency 1 gives richness", 0, land_sample(), continental, 2.5f},
        {"frequency 0 gives nothing", 1, land_sample(), continental, 0.0f},
        {"an index beyond the registry", 8, land_sample(), continental, 0.0f},
        {"lake false matches a dry cell", 0, negative_depth, continental, 2.5f},
        {"lake false refuses a lake cell", 0, lake, continental, 0.0f},
        {"lake true on a lake cell", 2, lake, continental, 1.0f},
        {"lake true needs a depth above 0", 2, negative_depth, continental, 0.0f},
        {"river true on a river cell", 3, river, continental, 1.0f},
        {"river true off the river", 3, land_sample(), continental, 0.0f},
        {"coast bound is inclusive", 4, coast, continental, 1.0f},
        {"coast bound fails beyond", 4, land_sample(), continental, 0.0f},
        {"NaN fails a present bound", 4, nan_coast, continental, 0.0f},
        {"geology list matches", 5, land_sample(), rift_class, 1.0f},
        {"geology list refuses", 5, land_sample(), continental, 0.0f},
        {"biome list matches", 6, woodland, continental, 3.0f},
        {"biome list refuses", 6, land_sample(), continental, 0.0f},
        {"a later profile can match", 7, land_sample(), continental, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resource_amount_for_sample(*reg, c.resource, 3, 4, c.sample, c.geology, 16000.0), c.amount);
    }
}

// With octaves 0 the noise is one Perlin value at the integer cell, which
// is exactly 0: n = 0.5 everywhere, whatever the world or noise scale.
TEST(ResourceAmountForSample, ThresholdOfTheNoiseValue) {
    const auto table = builtin_biome_table(false);
    const auto reg = registry({profile("any", ResourceRule{})},
                              {resource("half", {"any"}, 0.5f, 2.0f, 0), resource("more", {"any"}, 0.75f, 2.0f, 0)},
                              table);
    const float t_half = 0.5f * -0.6f + 0.8f;
    // The threshold has to equal the noise value exactly, because the first resource tests the
    // boundary: t >= n gives 0 even when both are 0.5.
    ASSERT_EQ(t_half, 0.5f);
    const float t_more = 0.75f * -0.6f + 0.8f;
    // With t near 0.35 this is 0.15 / 0.65 * 2, about 0.46: the share of the range above the
    // threshold, times the richness.
    const float more = ((0.5f - t_more) / (1.0f - t_more)) * 2.0f;
    for (const double world_scale : {16000.0, 123.0}) {
        for (std::uint32_t x = 0; x < 50; x += 7) {
            EXPECT_EQ(resource_amount_for_sample(*reg, 0, x, x + 1, land_sample(), 0, world_scale), 0.0f);
            EXPECT_EQ(resource_amount_for_sample(*reg, 1, x, x + 1, land_sample(), 0, world_scale), more);
        }
    }
}

TEST(ResourceAmountForSample, NoiseIsScaledByTheWorldAndTheResourceScale) {
    const auto table = builtin_biome_table(false);
    const auto reg = registry({profile("any", ResourceRule{})}, {resource("ore", {"any"}, 0.5f, 3.0f, 3)}, table);
    const ResourceEntry& e = reg->resources[0];
    int present = 0;
    // The strides of 97 and 89 spread the samples over the area without visiting each of its 16
    // million cells.
    for (std::uint32_t y = 0; y < 4000; y += 97) {
        for (std::uint32_t x = 0; x < 4000; x += 89) {
            // World scale 16000 and noise scale 45 give k = 1 / 720.
            const double k = 1.0 / ((16000.0 * 45.0) / 1000.0);
            const double v = e.noise_field.sample_fractal(x, y, k);
            // The same fused multiply-add, clamp and narrowing to float as in the code under test;
            // a separate multiply and add could round differently and break the exact comparison.
            const float n = static_cast<float>(std::clamp(std::fma(v / e.norm, 0.5, 0.5), 0.0, 1.0));
            const float t = 0.5f * -0.6f + 0.8f;
            const float expected = t >= n ? 0.0f : ((n - t) / (1.0f - t)) * 3.0f;
            const float a = resource_amount_for_sample(*reg, 0, x, y, land_sample(), 0, 16000.0);
            ASSERT_EQ(a, expected) << x << "," << y;
            ASSERT_GE(a, 0.0f);
            ASSERT_LE(a, 3.0f);
            present += a > 0.0f;
        }
    }
    // Without this, the loop would also pass if the amount were 0 at each sampled cell.
    EXPECT_GT(present, 0);
}

TEST(ResourceAmountForSample, ALaterMatchingProfileUsesTheSameNoise) {
    const auto table = builtin_biome_table(false);
    ResourceRule cold;
    cold.temperature_max = 0.3f;
    // The two registries differ only in the cold profile, which the sample's temperature of 0.5
    // fails. Equal amounts show that the profiles decide whether the resource may appear, while
    // its noise does not depend on which one matched.
    const auto first_fails = registry({profile("cold", cold), profile("any", ResourceRule{})},
                                      {resource("ore", {"cold", "any"}, 0.4f)}, table);
    const auto direct = registry({profile("any", ResourceRule{})}, {resource("ore", {"any"}, 0.4f)}, table);
    for (std::uint32_t x = 0; x < 3000; x += 131) {
        EXPECT_EQ(resource_amount_for_sample(*first_fails, 0, x, 2 * x, land_sample(), 0, 16000.0),
                  resource_amount_for_sample(*direct, 0, x, 2 * x, land_sample(), 0, 16000.0));
    }
}

TEST(ResourceAtCell, SamplesTheWorldAndItsGeology) {
    const auto table = builtin_biome_table(false);
    ResourceRule rivers;
    rivers.river = true;
    ResourceRule rift;
    rift.geology = {GeologyClass::DivergentRift};
    const auto reg = registry({profile("rivers", rivers), profile("rift", rift)},
                              {resource("river_gold", {"rivers"}, 1.0f, 1.5f), resource("rift_ore", {"rift"}, 1.0f)},
                              table);
    GeneratedWorld w = make_world(8, 4, table);
    // Geology on a 4 x 2 grid: world column x maps to x / 2.
    w.resources = output_for(4, 2, 8, 4, reg);
    set_cell(w, 1, 0, CellValues{.land_value = 0.75f, .river = true});
    // (6, 2) -> geology (3, 1): class 4; (4, 2) -> (2, 1): class 3, the rift.
    set_cell(w, 4, 2, CellValues{.land_value = 0.75f});
    // Both cells are inside the world and differ in the river flag, so the first gives the full
    // richness of 1.5 and the second nothing.
    EXPECT_EQ(resource_at_cell(w, 0, 1, 0), 1.5f);
    EXPECT_EQ(resource_at_cell(w, 0, 2, 0), 0.0f);
    EXPECT_EQ(resource_at_cell(w, 1, 4, 2), 1.0f);
    EXPECT_EQ(resource_at_cell(w, 1, 6, 2), 0.0f);
    EXPECT_EQ(resource_at_cell(w, 1, 8, 2), 0.0f);  // outside the world
    EXPECT_EQ(resource_at_cell(w, 2, 1, 0), 0.0f);  // no such resource

    // The pair is amount first, then resource index: cell (4, 2) holds only rift_ore, which is
    // resource 1.
    EXPECT_EQ(resource_amounts_at(w.resources, 4, 2, sample_world_cell(w, 4, 2)),
              (std::vector<ResourceAmount>{{1.0f, 1}}));
    CellSample both = sample_world_cell(w, 4, 2);
    // Only this copy of the sample changes, not the world. The cell now satisfies both rules, and
    // the amounts must come in index order.
    both.river = true;
    EXPECT_EQ(resource_amounts_at(w.resources, 4, 2, both), (std::vector<ResourceAmount>{{1.5f, 0}, {1.0f, 1}}));
    // The sample would match river_gold, but x = 8 is outside the target grid, so the bounds
    // decide before any rule is tested.
    EXPECT_TRUE(resource_amounts_at(w.resources, 8, 0, both).empty());
    EXPECT_TRUE(resource_amounts_at(w.resources, 0, 0, sample_world_cell(w, 0, 0)).empty());

    // A world whose resources cover only part of it gives 0 beyond them.
    w.resources.target_width = 4;
    // The cell is still inside the 8-wide world and gave 1 before; x = 4 is now past the target's
    // last column.
    EXPECT_EQ(resource_at_cell(w, 1, 4, 2), 0.0f);
}

}  // namespace
}  // namespace corvale
