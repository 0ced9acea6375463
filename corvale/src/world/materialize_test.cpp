/*
 * Checks the materialize step from its helpers up to whole worlds. make_inputs builds small
 * deterministic stage outputs, a test adjusts them, and run hands them to materialize_world.
 * Expected values are recomputed cell by cell with the local bilinear helper and the public noise
 * functions, or traced by hand for tiny grids. Most float comparisons are exact, so the
 * expressions here must round as the tested code does, not merely agree in algebra.
 */
#include "corvale/src/world/materialize.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "corvale/src/world/materialize_lattice.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

// The largest finite float. parallel_min_max starts from it, so a raster without a usable value
// yields an inverted range, with min above max.
constexpr float kBig = 3.4028235e38f;

// Hand-made stage outputs of a gw x gh generation grid.
struct Inputs {
    std::uint32_t gw = 0, gh = 0;
    platform::Raster<float> land;
    platform::Raster<float> moisture;
    platform::Raster<float> temperature;
    HydrologyOutput hydrology;
    platform::Raster<std::uint16_t> region_ids;
    ResourcesOutput resources;
    WorldSettings settings;
    ReconstructionParams reconstruction;
    std::shared_ptr<const BiomeTable> biome_table = std::make_shared<const BiomeTable>();
};

// Coastlines, hills, a river running east along row gh/2 into the sea at
// the last column, a small lake and a corner without region.
Inputs make_inputs(std::uint32_t gw, std::uint32_t gh) {
    Inputs in;
    in.gw = gw;
    in.gh = gh;
    const std::size_t n = std::size_t{gw} * gh;
    // The fixed seed makes two calls with the same size give the same inputs. Tests rely on this
    // when they call make_inputs again after the first copy has been moved away.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    in.land.resize(n);
    in.moisture.resize(n);
    in.temperature.resize(n);
    in.hydrology.width = gw;
    in.hydrology.height = gh;
    in.hydrology.elevation.resize(n);
    in.hydrology.flow.assign(n, 1.0f);
    in.hydrology.river_mask.assign(n, 0);
    in.hydrology.lake_depth.assign(n, 0.0f);
    in.hydrology.receiver.assign(n, kNoReceiver);
    in.region_ids.resize(n);
    for (std::uint32_t y = 0; y < gh; ++y) {
        for (std::uint32_t x = 0; x < gw; ++x) {
            const std::size_t i = std::size_t{y} * gw + x;
            // The wave stays within 0.15..0.85 and the jitter adds at most 0.05, so land values
            // lie in about 0.1..0.9 and cross the water level of 0.5 on both sides.
            const float v = 0.5f + 0.35f * std::sin(0.21f * x) * std::cos(0.17f * y) + jitter(rng);
            in.land[i] = v;
            // Keeps the sign in step with the water level: 0.25 becomes -0.25 and 0.75 becomes
            // 2.0. The factor of 8 lifts hills past 1.82, where the elevation detail has its full
            // strength.
            in.hydrology.elevation[i] = v < 0.5f ? v - 0.5f : (v - 0.5f) * 8.0f;
            in.moisture[i] = static_cast<float>(x) / gw;
            in.temperature[i] = 1.0f - static_cast<float>(y) / gh;
            // Regions are 8 x 8 blocks; cell (9, 17) gets 1 + 2 * 100 = 201. A 400 x 400 grid tops
            // out at 4949, far from the reserved 65535.
            in.region_ids[i] = static_cast<std::uint16_t>((x / 8) + (y / 8) * 100);
        }
    }
    in.region_ids[0] = 65535;
    const std::uint32_t ry = gh / 2;
    for (std::uint32_t x = 0; x < gw; ++x) {
        const std::size_t i = std::size_t{ry} * gw + x;
        in.hydrology.river_mask[i] = 1;
        // The last column keeps kNoReceiver. Without the bound its receiver would be the first
        // cell of the next row, and the river would be drawn back across the map.
        if (x + 1 < gw) in.hydrology.receiver[i] = static_cast<std::uint32_t>(i + 1);
    }
    in.hydrology.lake_depth[std::size_t{gh / 4} * gw + gw / 4] = 0.25f;
    in.resources.geology.assign(n, GeologyClass{});
    in.resources.geology_width = gw;
    in.resources.geology_height = gh;
    in.settings.water_level_threshold = 0.5f;
    in.settings.chunk_size = 24;
    // The strength also appears in the reconstruction parameters below, but the tests that vary it
    // change this one alone and expect the land range to follow.
    in.settings.land_value.noise_strength = 3.0;
    // A world scale of 1000 leaves octaves 7..9 of the built-in noise finer
    // than a 96 -> 200 generation grid, so the coast gets detail.
    in.reconstruction.noise = PerlinNoiseConfig{.lacunarity = 1.9, .persistence = 0.5, .octaves = 10, .scale = 200.0};
    in.reconstruction.seed = 1234;
    in.reconstruction.world_scale = 1000.0;
    in.reconstruction.noise_strength = 3.0;
    in.reconstruction.water_level_threshold = 0.5f;
    return in;
}

// Takes the inputs by value because the region ids and resources are moved into the world. The
// other outputs are only read and stay alive in `in` until the call returns. A caller that still
// needs its land raster after std::move(in) must copy it first.
GeneratedWorld run(Inputs in, std::uint32_t W, std::uint32_t H) {
    auto world = materialize_world(std::move(in.region_ids), std::move(in.resources), in.settings, in.biome_table,
                                   in.reconstruction, in.gw, in.gh, W, H, in.land, in.hydrology, in.moisture,
                                   in.temperature);
    EXPECT_TRUE(world.has_value());
    return std::move(*world);
}

// Reads a cell the way a user of the world would, from its code, offset and step, so tests can
// check what survives quantisation.
float value_at(const QuantizedRasterU16& r, std::size_t i) { return dequantized_at(r, i); }

template <class Code>
void expect_same_raster(const QuantizedRaster<Code>& a, const QuantizedRaster<Code>& b, const char* name) {
    // Compares bit patterns, since a float comparison would let 0.0 and -0.0 pass as equal and
    // would reject two identical NaNs.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.offset), std::bit_cast<std::uint32_t>(b.offset)) << name;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.step), std::bit_cast<std::uint32_t>(b.step)) << name;
    EXPECT_TRUE(a.codes == b.codes) << name;
}

void expect_identical(const GeneratedWorld& a, const GeneratedWorld& b) {
    expect_same_raster(a.land_value, b.land_value, "land_value");
    expect_same_raster(a.elevation, b.elevation, "elevation");
    expect_same_raster(a.moisture, b.moisture, "moisture");
    expect_same_raster(a.coast_distance, b.coast_distance, "coast_distance");
    expect_same_raster(a.temperature, b.temperature, "temperature");
    EXPECT_TRUE(a.regions == b.regions);
    EXPECT_EQ(a.river_cells, b.river_cells);
    // With equal sizes, finding each cell of `a` in `b` proves that the key sets match, whatever
    // order the two containers iterate in.
    ASSERT_EQ(a.lake_depth.size(), b.lake_depth.size());
    for (const auto& [cell, depth] : a.lake_depth) {
        auto it = b.lake_depth.find(cell);
        // Leaves this helper before the iterator is dereferenced below when the cell is missing.
        ASSERT_NE(it, b.lake_depth.end());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(depth), std::bit_cast<std::uint32_t>(it->second));
    }
    EXPECT_EQ(a.lake_depth_cells, b.lake_depth_cells);
}

// The bilinear value of target cell (x, y), straight from the rules.
float bilinear(const platform::Raster<float>& src, std::uint32_t gw, const ResampleAxis& cols,
               const ResampleAxis& rows, std::uint32_t x, std::uint32_t y) {
    // Interpolates along x first and along y second, in the form a + (b - a) * w. Results are
    // compared without a tolerance, so a rewrite such as a * (1 - w) + b * w could round
    // differently and fail the tests.
    auto along_x = [&](std::uint32_t r) {
        const float a = src[std::size_t{r} * gw + cols.lower[x]];
        const float b = src[std::size_t{r} * gw + cols.upper[x]];
        return a + (b - a) * cols.weight[x];
    };
    const float h0 = along_x(rows.lower[y]);
    const float h1 = along_x(rows.upper[y]);
    return h0 + rows.weight[y] * (h1 - h0);
}

TEST(BuildResampleAxis, FollowsTheCentreAlignedRule) {
    struct Case {
        std::uint32_t n, m;
        std::vector<std::uint32_t> lower, upper;
        std::vector<float> weight;
    };
    // Target centre i maps to source position (i + 0.5) * n / m - 0.5, clamped to the source. For
    // 2 -> 4 the positions are -0.25, 0.25, 0.75 and 1.25: the first clamps to 0 and the last to
    // 1, both with weight 0. For 4 -> 2 they are 0.5 and 2.5, halfway between two cells. At the
    // end of the axis `upper` repeats the last index instead of running past it.
    const std::vector<Case> cases = {
        {2, 4, {0, 0, 0, 1}, {1, 1, 1, 1}, {0.0f, 0.25f, 0.75f, 0.0f}},
        {3, 3, {0, 1, 2}, {1, 2, 2}, {0.0f, 0.0f, 0.0f}},
        {1, 3, {0, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {4, 2, {0, 2}, {1, 3}, {0.5f, 0.5f}},
        {0, 5, {}, {}, {}},
        {5, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const ResampleAxis axis = build_resample_axis(c.n, c.m);
        EXPECT_EQ(axis.lower, c.lower) << c.n << " -> " << c.m;
        EXPECT_EQ(axis.upper, c.upper) << c.n << " -> " << c.m;
        EXPECT_EQ(axis.weight, c.weight) << c.n << " -> " << c.m;
    }
}

TEST(ResampleRow, ConstantSourceStaysConstant) {
    const platform::Raster<float> src(2 * 2, 0.3f);
    const ResampleAxis cols = build_resample_axis(2, 4);
    const ResampleAxis rows = build_resample_axis(2, 4);
    RowCache cache = new_row_cache(4);
    // Starts from a value the source doesn't contain, so a cell that was never written shows up.
    std::vector<float> out(4, -1.0f);
    for (std::uint32_t y = 0; y < 4; ++y) {
        resample_row(src, 2, cols, rows, cache, y, out);
        EXPECT_THAT(out, ::testing::Each(0.3f)) << "row " << y;
    }
}

TEST(ResampleRow, EmptySourceOrPlanGivesZeros) {
    const platform::Raster<float> empty;
    const platform::Raster<float> src(4, 1.0f);
    const ResampleAxis cols = build_resample_axis(2, 3);
    const ResampleAxis rows = build_resample_axis(2, 3);
    const ResampleAxis none = build_resample_axis(0, 3);
    RowCache cache = new_row_cache(3);
    // The buffer is refilled with 5 before each call, so the zeros must come from resample_row
    // itself and not from the call before.
    std::vector<float> out(3, 5.0f);
    resample_row(empty, 2, cols, rows, cache, 1, out);
    EXPECT_THAT(out, ::testing::Each(0.0f));
    out.assign(3, 5.0f);
    resample_row(src, 2, none, rows, cache, 1, out);
    EXPECT_THAT(out, ::testing::Each(0.0f));
    out.assign(3, 5.0f);
    resample_row(src, 2, cols, none, cache, 1, out);
    EXPECT_THAT(out, ::testing::Each(0.0f));
}

// Whatever the cache holds, and in whatever order rows are asked for, a row
// equals the bilinear interpolation of its four source cells.
TEST(ResampleRow, MatchesBilinearInAnyRowOrder) {
    const std::uint32_t gw = 5, gh = 4, W = 13, H = 11;
    platform::Raster<float> src(gw * gh);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (float& v : src) v = u(rng);
    const ResampleAxis cols = build_resample_axis(gw, W);
    const ResampleAxis rows = build_resample_axis(gh, H);
    std::vector<std::uint32_t> order(H);
    for (std::uint32_t y = 0; y < H; ++y) order[y] = y;
    // Top to bottom is the order in which held rows are reused most. Bottom to top and the jumping
    // order make the cache replace rows in other patterns, where a stale tag or a wrongly replaced
    // slot would give wrong values.
    std::vector<std::vector<std::uint32_t>> orders = {order, order};
    std::reverse(orders[1].begin(), orders[1].end());
    orders.push_back({5, 0, 10, 1, 9, 2, 8, 3, 7, 4, 6});
    for (const auto& ord : orders) {
        // One cache serves a whole order, so what earlier rows left in it is part of the test; a
        // new one per order keeps the orders independent.
        RowCache cache = new_row_cache(W);
        std::vector<float> out(W);
        for (const std::uint32_t y : ord) {
            resample_row(src, gw, cols, rows, cache, y, out);
            for (std::uint32_t x = 0; x < W; ++x) {
                EXPECT_EQ(out[x], bilinear(src, gw, cols, rows, x, y)) << x << "," << y;
            }
        }
    }
}

TEST(LoadSourceRow, ReusesHeldRowsAndKeepsTheOtherNeededRow) {
    const platform::Raster<float> src = {1, 2, 10, 20, 100, 200};  // 2 x 3
    // Equal source and target widths make the column plan the identity, so a cached row can be
    // compared directly with its source row.
    const ResampleAxis cols = build_resample_axis(2, 2);
    RowCache cache = new_row_cache(2);
    EXPECT_EQ(cache.tags[0], RowCache::kEmpty);
    EXPECT_EQ(cache.tags[1], RowCache::kEmpty);
    EXPECT_THAT(cache.rows[0], ::testing::ElementsAre(0.0f, 0.0f));

    // `keep` names a source row, not a slot. Nothing is loaded yet, so row 1 is held nowhere and
    // slot 0 is free to take row 0. The next call keeps row 0 and therefore has to fill slot 1.
    EXPECT_EQ(load_source_row(src, 2, cols, cache, 0, 1), 0u);
    EXPECT_EQ(load_source_row(src, 2, cols, cache, 1, 0), 1u);
    EXPECT_THAT(cache.rows[1], ::testing::ElementsAre(10.0f, 20.0f));
    // Row 2 is wanted with row 1 still needed: it replaces row 0.
    EXPECT_EQ(load_source_row(src, 2, cols, cache, 2, 1), 0u);
    EXPECT_THAT(cache.rows[0], ::testing::ElementsAre(100.0f, 200.0f));
    EXPECT_EQ(cache.tags[0], 2u);
    // Held rows are returned as they are.
    EXPECT_EQ(load_source_row(src, 2, cols, cache, 1, 2), 1u);
    EXPECT_EQ(load_source_row(src, 2, cols, cache, 2, 2), 0u);
}

TEST(ParallelMinMax, IgnoresNanAndIsExactOnLargeInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> values;
        MinMax expected;
    };
    const std::vector<Case> cases = {
        {{}, {kBig, -kBig}},
        {{nan, nan}, {kBig, -kBig}},
        {{nan, 2.0f, -1.0f, nan, 0.5f}, {-1.0f, 2.0f}},
        {{3.0f}, {3.0f, 3.0f}},
    };
    for (const Case& c : cases) EXPECT_EQ(parallel_min_max(c.values), c.expected);

    // The extremes sit near opposite ends with a NaN between them, so a reduction that drops a
    // chunk holding either one, or lets the NaN through, changes the result. The same exact pair
    // is required for each thread count.
    std::vector<float> large(300001, 0.25f);
    large[299999] = -7.0f;
    large[17] = 9.0f;
    large[123456] = nan;
    for (const int threads : {1, 2, 8}) {
        EXPECT_EQ(platform::with_threads(threads, [&] { return parallel_min_max(large); }), (MinMax{-7.0f, 9.0f}));
    }
}

TEST(LatticeRow, MatchesDetailValueNoiseBitForBit) {
    const std::uint32_t W = 300;
    // The periods run from 2 up to 1000, which is wider than the 300 columns, so that lattice
    // keeps the whole row inside one cell.
    for (const std::uint64_t period : {2ull, 3ull, 7ull, 10ull, 19ull, 42ull, 1000ull}) {
        const LatticeColumns lattice = lattice_columns(0x4F1BBCDC8ull ^ period, period, W);
        LatticeRow row;
        // Rows 41 and 42 lie on either side of a cell border for period 42: the first is the last
        // row of lattice row 0, the second opens lattice row 1 with a fraction of 0.
        for (const std::uint32_t y : {0u, 1u, 41u, 42u, 299u}) {
            // The second range starts past column 0, so first_cell is above 0 for periods up to 42
            // and lattice_value has to subtract it. The same LatticeRow is reused with a shorter
            // range, so leftovers from the longer one must not matter.
            for (const auto& [lo, hi] : {std::pair{0u, W - 1}, std::pair{57u, 130u}}) {
                prepare_lattice_row(lattice, y, lo, hi, row);
                for (std::uint32_t x = lo; x <= hi; ++x) {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(lattice_value(lattice, row, x)),
                              std::bit_cast<std::uint32_t>(detail_value_noise(lattice.seed, period, x, y)))
                        << "period " << period << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ElevationDetail, StaysWithinItsBoundAndGrowsWithHeight) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::uint32_t> cell(0, 100000);
    for (int k = 0; k < 2000; ++k) {
        const std::uint32_t x = cell(rng), y = cell(rng);
        // Covers water depths, both ends of the ramp at 0.32 and 1.82, and heights on either side
        // of them.
        for (const float e : {-1.0f, 0.0f, 0.2f, 0.32f, 0.9f, 1.82f, 3.0f}) {
            const float d = elevation_detail(e, 99, x, y);
            // The bound is the sum of the four noise weights: 0.025 + 0.012 + 0.04 + 0.016 =
            // 0.093, reached only if all four lattices were at full swing with the same sign.
            EXPECT_LE(std::fabs(d - e), 0.093f) << e;
        }
    }
    // Below 0.32 only the faint grain a * 0.35 is added.
    const std::uint64_t s = 5;
    const std::uint32_t x = 123, y = 456;
    // Rebuilds the two noise pairs with the seeds and periods elevation_detail must use: `a` is
    // the coarse pair (42 and 16 cells), `b` the finer one (21 and 7). The fma calls matter
    // because the comparison below is exact.
    const float a = std::fma(0.025f, detail_value_noise(s ^ 0xa17e4b3dull, 42, x, y),
                             0.012f * detail_value_noise(s ^ 0x91c2705full, 16, x, y));
    const float b = std::fma(0.04f, detail_value_noise(s ^ 0x5f3dc11aull, 21, x, y),
                             0.016f * detail_value_noise(s ^ 0x88e247b9ull, 7, x, y));
    // Both expectations spell out e + a * (0.65 m + 0.35) + m * b, with m = 0 here and m = 1
    // below. The zero product stands for the m * b term, which keeps the additions in the same
    // order.
    EXPECT_EQ(elevation_detail(0.2f, s, x, y), (0.2f + a * 0.35f) + 0.0f * 0.0f);
    // From 1.82 up m = 1: the full a + b.
    EXPECT_EQ(elevation_detail(2.0f, s, x, y), (2.0f + a * (0.65f * 1.0f + 0.35f)) + 1.0f * b);
}

TEST(EmitPassFinished, EmitsTheDebugEventAndReturnsTheNextStart) {
    platform::log::Capture capture;
    const auto start = std::chrono::steady_clock::now();
    const auto next = emit_pass_finished("land_values", start);
    // Equality is allowed, since two readings of a steady clock may fall in the same tick.
    EXPECT_GE(next, start);
    const auto events = capture.with_message("materialize pass finished");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Debug);
    EXPECT_EQ(events[0].target, "corvale::world");
    // Stops the test before the fields are indexed below if one is missing.
    ASSERT_EQ(events[0].fields.size(), 2u);
    EXPECT_EQ(events[0].fields[0].name, "pass");
    EXPECT_EQ(events[0].fields[0].value, platform::log::Value("land_values"));
    EXPECT_EQ(events[0].fields[1].name, "elapsed_ms");
    // Yields null unless the field was logged as a double, so this also pins the type of
    // elapsed_ms.
    const auto* ms = std::get_if<double>(&events[0].fields[1].value.get());
    ASSERT_NE(ms, nullptr);
    EXPECT_GE(*ms, 0.0);
}

TEST(InsertCellIndex, AddsEachIndexOnce) {
    RiverCellSet cells;
    // The largest 32-bit value has to be stored like any other index; a set that reserved it as an
    // empty marker would lose it.
    for (const std::uint32_t i : {5u, 7u, 5u, 0xFFFFFFFFu}) insert_cell_index(cells, i);
    EXPECT_EQ(cells, (RiverCellSet{5u, 7u, 0xFFFFFFFFu}));
}

std::vector<std::string> event_sequence(const platform::log::Capture& capture) {
    std::vector<std::string> seq;
    for (const auto& e : capture.events()) {
        // Drops events from other targets, which may be logged during the same run and would break
        // the exact sequence.
        if (e.target != "corvale::world") continue;
        std::string s = e.message;
        // Appends the pass name to the message, giving for example "materialize pass finished
        // climate"; stage events get their stage name in the same way.
        if (const auto* pass = e.field("pass")) (s += ' ') += pass->text();
        if (const auto* stage = e.field("stage")) (s += ' ') += stage->text();
        seq.push_back(s);
    }
    return seq;
}

TEST(MaterializeWorld, BuildsTheRequestedSizeWithItsEventsInOrder) {
    Inputs in = make_inputs(400, 400);
    in.reconstruction.world_scale = 16000.0;  // built-in zoom 1: no octave finer than 400 -> 1000
    // The table pointer and the parameters are taken before `in` is moved away. Comparing the raw
    // pointer later shows that the world shares the caller's table instead of holding a copy.
    const BiomeTable* table = in.biome_table.get();
    const ReconstructionParams reconstruction = in.reconstruction;
    platform::log::Capture capture;
    const GeneratedWorld world = run(std::move(in), 1000, 1000);

    EXPECT_THAT(event_sequence(capture),
                ::testing::ElementsAre("corvale stage starting materialize", "materialize pass finished land_values",
                                       "materialize pass finished coast_distance",
                                       "materialize pass finished elevation", "materialize pass finished climate",
                                       "materialize pass finished regions_and_rivers",
                                       "corvale stage finished materialize"));
    for (const auto& e : capture.with_message("materialize pass finished")) {
        EXPECT_EQ(e.level, platform::log::Level::Debug);
        ASSERT_EQ(e.fields.size(), 2u);
        EXPECT_EQ(e.fields[1].name, "elapsed_ms");
        EXPECT_TRUE(std::holds_alternative<double>(e.fields[1].value.get()));
    }
    const auto finished = capture.with_message("corvale stage finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].level, platform::log::Level::Info);

    const std::size_t cells = 1000 * 1000;
    EXPECT_EQ(world.width, 1000u);
    EXPECT_EQ(world.height, 1000u);
    EXPECT_EQ(world.generation_width, 400u);
    EXPECT_EQ(world.generation_height, 400u);
    EXPECT_EQ(world.land_value.codes.size(), cells);
    EXPECT_EQ(world.elevation.codes.size(), cells);
    EXPECT_EQ(world.moisture.codes.size(), cells);
    EXPECT_EQ(world.coast_distance.codes.size(), cells);
    EXPECT_EQ(world.temperature.codes.size(), cells);
    EXPECT_EQ(world.regions.size(), cells);
    // This is the size of the full raster, not the number of lake entries; lake_depth itself holds
    // far fewer cells.
    EXPECT_EQ(world.lake_depth_cells, cells);
    EXPECT_EQ(world.chunk_size, 24u);
    EXPECT_EQ(world.water_level_threshold, 0.5f);
    EXPECT_EQ(world.reconstruction, reconstruction);
    EXPECT_EQ(world.biome_table.get(), table);
    EXPECT_EQ(world.resources.geology.size(), 400u * 400u);
    EXPECT_EQ(world.coast_distance.offset, 0.0f);
    // Coast distances are stored in quarter cells, with a fixed offset and step that don't depend
    // on the data: code 4 means one cell.
    EXPECT_EQ(world.coast_distance.step, 0.25f);
    EXPECT_FALSE(world.river_cells.empty());
    EXPECT_FALSE(world.lake_depth.empty());
    // No detail list here, so the land range is exactly the source range.
    const MinMax range = parallel_min_max(make_inputs(400, 400).land);
    EXPECT_EQ(world.land_value.offset, range.min);
    EXPECT_EQ(world.land_value.step, (range.max - range.min) / 65535.0f);
}

TEST(MaterializeWorld, IsByteIdenticalAcrossThreadCounts) {
    const GeneratedWorld one = platform::with_threads(1, [] { return run(make_inputs(96, 96), 200, 200); });
    // Guards the test itself: with an empty octave list no coast detail would be added, and the
    // comparison would say nothing about that part across thread counts.
    ASSERT_FALSE(detail_octaves(96, 96, 200, 200, make_inputs(96, 96).reconstruction).empty());
    for (const int threads : {2, 8}) {
        const GeneratedWorld other =
            platform::with_threads(threads, [] { return run(make_inputs(96, 96), 200, 200); });
        expect_identical(one, other);
    }
}

// Every land value and elevation code follows the per-cell rules, evaluated
// here directly with detail_value_noise.
TEST(MaterializeWorld, CodesFollowThePerCellRules) {
    // Width and height differ in both grids, so swapping the axes anywhere would give wrong cells.
    const std::uint32_t gw = 96, gh = 80, W = 200, H = 170;
    const Inputs in = make_inputs(gw, gh);
    const GeneratedWorld world = run(make_inputs(gw, gh), W, H);
    const ResampleAxis cols = build_resample_axis(gw, W);
    const ResampleAxis rows = build_resample_axis(gh, H);
    const std::vector<DetailOctave> octaves = detail_octaves(gw, gh, W, H, in.reconstruction);
    ASSERT_EQ(octaves.size(), 3u);
    // S is the largest sum the octaves can reach, since each noise value lies in -1..1. The code
    // range is the source range widened by strength times S on each side: with S = 0.01, a range
    // of 0.1..0.9 becomes 0.07..0.93.
    float S = 0.0f;
    for (const auto& o : octaves) S += std::fabs(o.amplitude);
    const MinMax range = parallel_min_max(in.land);
    const float T = 0.5f;
    const float offset = range.min - 3.0f * S;
    const float step = ((3.0f * S + range.max) - offset) / 65535.0f;
    EXPECT_EQ(world.land_value.offset, offset);
    EXPECT_EQ(world.land_value.step, step);
    // The lowest code that still counts as land; water codes end at t - 1.
    const std::uint16_t t = threshold_code(offset, step, T);

    const MinMax erange = parallel_min_max(in.hydrology.elevation);
    // Widened by the largest change elevation_detail can make, so detail on the highest and lowest
    // land still fits the codes.
    const float eoffset = erange.min - 0.093f;
    const float estep = ((erange.max + 0.093f) - eoffset) / 65535.0f;
    EXPECT_EQ(world.elevation.offset, eoffset);
    EXPECT_EQ(world.elevation.step, estep);

    std::size_t detailed = 0, land = 0, water = 0;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::size_t i = std::size_t{y} * W + x;
            float v = bilinear(in.land, gw, cols, rows, x, y);
            const float f = detail_fade(v, T);
            if (f > 0.0f) {
                // Negative zero is the neutral start for a float sum: -0.0 + x is x bit for bit,
                // while 0.0 + -0.0 would lose the sign.
                float n = -0.0f;
                for (const auto& o : octaves) n += o.amplitude * detail_value_noise(o, x, y);
                v = v + f * (n * 3.0f);
                ++detailed;
            }
            const auto r = static_cast<std::int64_t>(std::round((v - offset) / step));
            // Rounding alone could carry a cell across the coast. With offset 0, step 0.001 and a
            // water level of 0.5, t is 500; a value of 0.4998 rounds to 500, which reads as land,
            // so the minimum with t - 1 pulls it back to 499. The clamp to 0..65535 comes last.
            const std::int64_t code = std::clamp<std::int64_t>(v >= T ? std::max<std::int64_t>(r, t)
                                                                      : std::min<std::int64_t>(r, t - 1),
                                                               0, 65535);
            ASSERT_EQ(world.land_value.codes[i], code) << x << "," << y;
            // The side of the detailed value survives quantisation.
            ASSERT_EQ(value_at(world.land_value, i) >= T, v >= T) << x << "," << y;

            float e = bilinear(in.hydrology.elevation, gw, cols, rows, x, y);
            // Land is decided from the stored code, not from `v`, so the elevation detail follows
            // the same coast that readers of the world see.
            if (value_at(world.land_value, i) >= T) {
                e = elevation_detail(e, in.reconstruction.seed, x, y);
                ++land;
            } else {
                ++water;
            }
            const auto ecode = std::clamp<std::int64_t>(std::llround((e - eoffset) / estep), 0, 65535);
            ASSERT_EQ(world.elevation.codes[i], ecode) << x << "," << y;
        }
    }
    // The counters show that the coast detail, land and water branches were all exercised.
    EXPECT_GT(detailed, 0u);
    EXPECT_GT(land, 0u);
    EXPECT_GT(water, 0u);
}

TEST(MaterializeWorld, NoiseStrengthZeroKeepsTheExactRange) {
    Inputs in = make_inputs(48, 40);
    // A strength of 0 removes the widening of the range as well as the detail, so offset and step
    // must come from the source range alone.
    in.settings.land_value.noise_strength = 0.0;
    const MinMax range = parallel_min_max(in.land);
    const ResampleAxis cols = build_resample_axis(48, 100);
    const ResampleAxis rows = build_resample_axis(40, 90);
    // Copied before `in` is moved into run, because the loop below still needs the source values.
    const platform::Raster<float> land = in.land;
    const GeneratedWorld world = run(std::move(in), 100, 90);
    EXPECT_EQ(world.land_value.offset, range.min);
    EXPECT_EQ(world.land_value.step, (range.max - range.min) / 65535.0f);
    // Without detail every cell keeps the side of its resampled value.
    for (std::uint32_t y = 0; y < 90; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            ASSERT_EQ(value_at(world.land_value, std::size_t{y} * 100 + x) >= 0.5f,
                      bilinear(land, 48, cols, rows, x, y) >= 0.5f);
        }
    }
}

// A negative strength flips the detail but must not shrink the range: the
// codes would collapse to one value.
TEST(MaterializeWorld, NegativeNoiseStrengthWidensTheRangeByItsMagnitude) {
    auto with_strength = [](double k) {
        Inputs in = make_inputs(48, 40);
        // Pulls the values towards the water level: 0.1..0.9 becomes 0.496..0.504. Narrowing so
        // small a range by 3 S on each side, as a signed strength would, puts the offset above the
        // upper end and makes the step negative.
        for (float& v : in.land) v = 0.5f + (v - 0.5f) * 0.01f;  // a range narrower than 6 S
        in.settings.land_value.noise_strength = k;
        return run(std::move(in), 100, 90);
    };
    const GeneratedWorld positive = with_strength(3.0);
    const GeneratedWorld negative = with_strength(-3.0);
    EXPECT_EQ(negative.land_value.offset, positive.land_value.offset);
    EXPECT_EQ(negative.land_value.step, positive.land_value.step);
    EXPECT_GT(negative.land_value.step, 0.0f);
    const std::set<std::uint16_t> codes(negative.land_value.codes.begin(), negative.land_value.codes.end());
    // Counts distinct codes; a collapsed range would leave one or two.
    EXPECT_GT(codes.size(), 100u);
    EXPECT_NE(negative.land_value.codes, positive.land_value.codes);  // the detail itself is flipped
}

TEST(MaterializeWorld, ConstantLandWithoutDetailDequantisesToTheConstant) {
    Inputs in = make_inputs(10, 10);
    std::fill(in.land.begin(), in.land.end(), 0.7f);
    in.reconstruction.noise.octaves = 0;  // empty detail list
    const GeneratedWorld world = run(std::move(in), 25, 30);
    // Minimum and maximum are equal, so the step is 0 and cannot be divided by. Every cell then
    // takes code 0, which reads back as the offset, exactly 0.7.
    EXPECT_EQ(world.land_value.step, 0.0f);
    EXPECT_THAT(world.land_value.codes, ::testing::Each(0));
    EXPECT_EQ(value_at(world.land_value, 0), 0.7f);
    // All land, no water: no coast within reach.
    EXPECT_THAT(world.coast_distance.codes, ::testing::Each(255));
}

TEST(MaterializeWorld, ValuesAtAndJustBelowTheWaterLevelKeepTheirSide) {
    Inputs in = make_inputs(4, 1);
    in.settings.land_value.noise_strength = 0.0;
    const float T = 0.5f;
    // T and the float just below it both land near 0.5 * 65535 = 32767.5, halfway between the last
    // water code and the first land code. Rounding can't be relied on to separate them; the limit
    // at the threshold code does.
    in.land = {0.0f, T, std::nextafter(T, 0.0f), 1.0f};
    // 4 -> 4 columns: each target cell is its source cell.
    const GeneratedWorld world = run(std::move(in), 4, 2);
    for (const std::uint32_t y : {0u, 1u}) {
        EXPECT_GE(value_at(world.land_value, y * 4 + 1), T);
        EXPECT_LT(value_at(world.land_value, y * 4 + 2), T);
        EXPECT_LT(value_at(world.land_value, y * 4 + 0), T);
        EXPECT_GE(value_at(world.land_value, y * 4 + 3), T);
    }
    // Water cells are 0 from the coast; the land cells next to them 1 cell.
    EXPECT_EQ(world.coast_distance.codes[0], 0);
    // Code 4 at a step of 0.25 is a distance of one cell.
    EXPECT_EQ(world.coast_distance.codes[1], 4);
}

// With a range of 0..65535 (or 0..255) the step is exactly 1, so these
// values sit exactly halfway between codes and round away from zero.
TEST(MaterializeWorld, HalfwayValuesRoundAwayFromZero) {
    Inputs in = make_inputs(7, 1);
    in.settings.land_value.noise_strength = 0.0;
    in.settings.water_level_threshold = 1000.0f;
    // 2.5 tells the rounding rules apart: away from zero gives 3, half to even would give 2. 3.5
    // gives 4 under both. The water level of 1000 is moved away from the small values so that the
    // threshold limit doesn't alter their codes.
    in.land = {0.0f, 65535.0f, 0.5f, 2.5f, 3.5f, 1000.5f, 65534.5f};
    in.moisture = {0.0f, 255.0f, 0.5f, 2.5f, 3.5f, 100.5f, 254.5f};
    const GeneratedWorld world = run(std::move(in), 7, 1);
    EXPECT_EQ(world.land_value.step, 1.0f);
    EXPECT_THAT(world.land_value.codes, ::testing::ElementsAre(0, 65535, 1, 3, 4, 1001, 65535));
    EXPECT_EQ(world.moisture.step, 1.0f);
    EXPECT_THAT(world.moisture.codes, ::testing::ElementsAre(0, 255, 1, 3, 4, 101, 255));
}

TEST(MaterializeWorld, LakeCellBecomesAnEightByEightPatch) {
    Inputs in = make_inputs(10, 10);
    // Removes the lake make_inputs adds, so the patch found below comes from one cell only.
    std::fill(in.hydrology.lake_depth.begin(), in.hydrology.lake_depth.end(), 0.0f);
    in.hydrology.lake_depth[5 * 10 + 5] = 0.4f;
    const GeneratedWorld world = run(std::move(in), 40, 40);
    std::set<std::uint32_t> cols, rows;
    for (const auto& [cell, depth] : world.lake_depth) {
        EXPECT_GT(depth, 0.0f);
        cols.insert(cell % 40);
        rows.insert(cell / 40);
    }
    EXPECT_EQ(world.lake_depth.size(), 64u);
    // Target column x reads source position (x + 0.5) / 4 - 0.5, and source column 5 contributes
    // strictly between positions 4 and 6. That holds for x = 18 (4.125) through x = 25 (5.875),
    // eight columns; rows work the same way.
    EXPECT_EQ(*cols.begin(), 18u);
    EXPECT_EQ(*cols.rbegin(), 25u);
    EXPECT_EQ(*rows.begin(), 18u);
    EXPECT_EQ(*rows.rbegin(), 25u);
    EXPECT_EQ(world.lake_depth_cells, 1600u);
    // The centre cells carry the full depth's share of the bilinear spread.
    EXPECT_GT(world.lake_depth.at(21 * 40 + 21), world.lake_depth.at(18 * 40 + 18));
}

TEST(MaterializeWorld, RegionsByNearestCellWithNoRegionAsMinusOne) {
    Inputs in = make_inputs(10, 8);
    // Each cell's id is its own index, so a pick from the wrong source cell shows up as a wrong
    // id.
    for (std::uint32_t i = 0; i < 80; ++i) in.region_ids[i] = static_cast<std::uint16_t>(i);
    in.region_ids[3] = 65535;
    const GeneratedWorld world = run(std::move(in), 25, 20);
    ASSERT_EQ(world.regions.size(), 500u);
    for (std::uint32_t y = 0; y < 20; ++y) {
        for (std::uint32_t x = 0; x < 25; ++x) {
            // Integer division picks the source cell: target (24, 19) reads row 19 * 8 / 20 = 7
            // and column 24 * 10 / 25 = 9, which is cell 79.
            const std::uint32_t src = (y * 8 / 20) * 10 + x * 10 / 25;
            const std::int16_t expected = src == 3 ? -1 : static_cast<std::int16_t>(src);
            ASSERT_EQ(world.regions[y * 25 + x], expected) << x << "," << y;
        }
    }
}

TEST(MaterializeWorld, RiversBecomeConnectedLines) {
    struct Case {
        const char* name;
        std::uint32_t gw, gh, W, H;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> river;  // cell, receiver (or kNoReceiver)
        std::set<std::uint32_t> expected;
    };
    // A river cell is drawn at the centre of its block: at a scale of 4, column 5 becomes 22 and
    // column 2 becomes 10. The shallow line takes one cell per column because x is the longer
    // axis: from (1, 1) to (7, 3) y rises by a third per step and is rounded, giving rows 1, 1, 2,
    // 2, 2, 3, 3.
    const std::vector<Case> cases = {
        // Receiver not a river cell, and no receiver at all: the centre cell.
        {"single", 10, 10, 40, 40, {{55, 56}, {22, kNoReceiver}}, {22 * 40 + 22, 10 * 40 + 10}},
        // Diagonal neighbours at a scale of 4: P and Q 4 cells apart
        // diagonally, the cells between them inserted.
        {"diagonal", 10, 10, 40, 40, {{11, 22}, {22, kNoReceiver}},
         {6 * 40 + 6, 7 * 40 + 7, 8 * 40 + 8, 9 * 40 + 9, 10 * 40 + 10}},
        // A shallow line from (1, 1) to (7, 3) on a 3 x 3 -> 9 x 6 grid.
        {"shallow", 3, 3, 9, 6, {{0, 5}, {5, kNoReceiver}},
         {1 * 9 + 1, 1 * 9 + 2, 2 * 9 + 3, 2 * 9 + 4, 2 * 9 + 5, 3 * 9 + 6, 3 * 9 + 7}},
    };
    for (const Case& c : cases) {
        Inputs in = make_inputs(c.gw, c.gh);
        // Clears the river row and receivers from make_inputs, so only the cells of the case are
        // drawn.
        std::fill(in.hydrology.river_mask.begin(), in.hydrology.river_mask.end(), 0);
        std::fill(in.hydrology.receiver.begin(), in.hydrology.receiver.end(), kNoReceiver);
        for (const auto& [cell, receiver] : c.river) {
            in.hydrology.river_mask[cell] = 1;
            in.hydrology.receiver[cell] = receiver;
        }
        const GeneratedWorld world = run(std::move(in), c.W, c.H);
        // Copied into an ordered set so that the comparison ignores the order in which the cells
        // were inserted.
        EXPECT_EQ(std::set<std::uint32_t>(world.river_cells.begin(), world.river_cells.end()), c.expected)
            << c.name;
    }
}

TEST(MaterializeWorld, ZeroSizedWorldIsEmpty) {
    // The generation grid is not empty, so this covers a target without cells: the land step must
    // be 0 although the source values do span a range.
    const GeneratedWorld world = run(make_inputs(4, 4), 0, 0);
    EXPECT_TRUE(world.land_value.codes.empty());
    EXPECT_EQ(world.land_value.step, 0.0f);
    EXPECT_TRUE(world.elevation.codes.empty());
    EXPECT_TRUE(world.regions.empty());
    EXPECT_TRUE(world.lake_depth.empty());
    EXPECT_EQ(world.lake_depth_cells, 0u);
}

}  // namespace
}  // namespace corvale
