/*
 * Tests world generation from settings to stored world, through both the same-size and the
 * materialised path. Most tests build settings from the defaults, open a log capture, call
 * generate_world and compare the world or its error, together with the ordered log events, to what
 * is expected. One test reruns the stages by hand to compare rasters cell by cell, and another
 * serialises worlds to bytes to compare thread counts. The refusal tests also require that no
 * driver or stage event was logged.
 */
#include "corvale/src/world/generate_world.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/elevation/elevation.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace corvale {
namespace {

using platform::log::Capture;
using platform::log::Event;
using platform::log::Level;

// The limit picks the path under test: a limit no smaller than the longer side keeps the
// generation grid at the requested size, and a smaller one forces materialisation.
WorldSettings settings_for(std::uint32_t width, std::uint32_t height, std::uint32_t limit, std::uint64_t seed = 7) {
    WorldSettings s = load_default_world_settings();
    s.seed = seed;
    s.world_width = width;
    s.world_height = height;
    s.max_generation_dimension = limit;
    return s;
}

// The events of the driver and the stage wrapper, as "message/stage" lines.
std::vector<std::string> world_events(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) {
        // Other log targets are dropped so that unrelated events cannot disturb the expected
        // order. Materialise passes are dropped too; the materialised test counts them separately.
        if (e.target != kWorldTarget || e.message == "materialize pass finished") continue;
        std::string line = e.message;
        // An event without a stage field stays a bare message, such as "generating world"; one
        // with it becomes "corvale stage starting/hydrology".
        if (const auto* stage = e.field("stage")) (line += '/') += stage->text();
        out.push_back(line);
    }
    return out;
}

// Each stage gives its starting line directly followed by its finished line, so a match also
// proves that no stage starts before the previous one has ended.
std::vector<std::string> stage_run(std::initializer_list<const char*> stages) {
    std::vector<std::string> out;
    for (const char* s : stages) {
        out.push_back(std::string("corvale stage starting/") + s);
        out.push_back(std::string("corvale stage finished/") + s);
    }
    return out;
}

// Listed in the order the driver must run them, since the tests compare whole sequences and not
// sets.
const std::initializer_list<const char*> kAllStages = {"tectonic_plates", "land_value", "elevation",
                                                       "rainfall",        "hydrology",  "temperature",
                                                       "regions",         "biome_table", "resources"};

// Copies the object representation, so T must be trivially copyable and free of padding; padding
// bytes could differ between equal values.
template <class T>
void append_bytes(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}
template <class V>
void append_vector(std::string& out, const V& v) {
    // The length goes first so that neighbouring vectors cannot blur together: {1,2},{3} and
    // {1},{2,3} would otherwise give the same bytes.
    append_bytes(out, v.size());
    if (!v.empty()) out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
}
// Offset and step are included because equal codes decode to different values under a different
// scale.
template <class Q>
void append_raster(std::string& out, const Q& q) {
    append_vector(out, q.codes);
    append_bytes(out, q.offset);
    append_bytes(out, q.step);
}

// Every stored byte of a world, collections in key order.
std::string world_bytes(const GeneratedWorld& w) {
    std::string out;
    append_raster(out, w.land_value);
    append_raster(out, w.elevation);
    append_raster(out, w.moisture);
    append_raster(out, w.coast_distance);
    append_raster(out, w.temperature);
    append_vector(out, w.regions);
    append_vector(out, w.resources.geology);
    append_bytes(out, w.resources.geology_width);
    append_bytes(out, w.resources.geology_height);
    append_bytes(out, w.resources.target_width);
    append_bytes(out, w.resources.target_height);
    append_bytes(out, w.resources.world_scale);
    // Sorted so that the bytes depend on which cells are rivers and not on the order in which the
    // set yields them.
    std::vector<std::uint32_t> rivers(w.river_cells.begin(), w.river_cells.end());
    std::sort(rivers.begin(), rivers.end());
    append_vector(out, rivers);
    std::map<std::uint32_t, std::uint32_t> lakes;
    // Depths are kept as bit patterns, so even 0.0 and -0.0 would count as different. The ordered
    // map gives the entries a fixed order.
    for (const auto& [i, d] : w.lake_depth) lakes[i] = std::bit_cast<std::uint32_t>(d);
    for (const auto& [i, d] : lakes) {
        append_bytes(out, i);
        append_bytes(out, d);
    }
    append_bytes(out, w.lake_depth_cells);
    append_bytes(out, w.width);
    append_bytes(out, w.height);
    append_bytes(out, w.generation_width);
    append_bytes(out, w.generation_height);
    append_bytes(out, w.chunk_size);
    append_bytes(out, w.water_level_threshold);
    return out;
}

// Holds for both paths, so it checks only what same-size and materialised worlds share. A failed
// ASSERT leaves this helper alone; the calling test carries on.
void expect_world_shape(const GeneratedWorld& w, std::uint32_t width, std::uint32_t height) {
    const std::size_t cells = std::size_t{width} * height;
    EXPECT_EQ(w.width, width);
    EXPECT_EQ(w.height, height);
    EXPECT_EQ(w.land_value.codes.size(), cells);
    EXPECT_EQ(w.elevation.codes.size(), cells);
    EXPECT_EQ(w.moisture.codes.size(), cells);
    EXPECT_EQ(w.coast_distance.codes.size(), cells);
    EXPECT_EQ(w.temperature.codes.size(), cells);
    EXPECT_EQ(w.regions.size(), cells);
    // The depth map holds wet cells only, so the full cell count is stored beside it and checked
    // on its own.
    EXPECT_EQ(w.lake_depth_cells, cells);
    EXPECT_EQ(w.resources.target_width, width);
    EXPECT_EQ(w.resources.target_height, height);
    EXPECT_DOUBLE_EQ(w.resources.world_scale, w.reconstruction.world_scale);
    // Geology stays at generation size even in a materialised world: 1000x1000 cells on a 400x400
    // grid keep 160000 geology entries.
    EXPECT_EQ(w.resources.geology.size(), std::size_t{w.generation_width} * w.generation_height);
    ASSERT_NE(w.biome_table, nullptr);
    ASSERT_NE(w.resources.registry, nullptr);
    // Compares pointers: the registry and the world must share one biome table, not hold equal
    // copies.
    EXPECT_EQ(w.resources.registry->biome_table, w.biome_table);
    for (const std::uint32_t i : w.river_cells) EXPECT_LT(i, cells);
    for (const auto& [i, d] : w.lake_depth) {
        EXPECT_LT(i, cells);
        // Dry cells have no entry at all, so a stored depth of zero would be a mistake in the
        // conversion.
        EXPECT_NE(d, 0.0f);
    }
}

TEST(GenerateWorld, SameSizeWorldComesBackAtTheRequestedSizeWithTheDriverEventsInOrder) {
    // The longer side equals the limit, so the grid is not scaled down and the same-size path
    // runs.
    WorldSettings settings = settings_for(256, 192, 256);
    settings.chunk_size = 16;
    // Opened before the call so that the very first event is captured.
    Capture capture;
    auto world = generate_world(settings);
    ASSERT_TRUE(world) << world.error().full();

    expect_world_shape(*world, 256, 192);
    EXPECT_EQ(world->generation_width, 256u);
    EXPECT_EQ(world->generation_height, 192u);
    EXPECT_EQ(world->chunk_size, 16u);
    EXPECT_EQ(world->water_level_threshold, settings.water_level_threshold);
    // The 7 is the default seed of settings_for; the values follow the field order of
    // ReconstructionParams.
    EXPECT_EQ(world->reconstruction, (ReconstructionParams{settings.land_value.noise, 7, 16000.0,
                                                           settings.land_value.noise_strength,
                                                           settings.water_level_threshold}));
    EXPECT_FALSE(world->river_cells.empty());

    // The stage lines sit between the two driver events, which shows that the driver announces the
    // run first and reports the end last.
    std::vector<std::string> expected{"generating world"};
    for (const auto& e : stage_run(kAllStages)) expected.push_back(e);
    expected.push_back("world generation finished");
    EXPECT_EQ(world_events(capture.events()), expected);

    const auto start = capture.with_message("generating world");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].level, Level::Info);
    const std::map<std::string, std::uint64_t> fields{{"seed", 7},
                                                      {"requested_width", 256},
                                                      {"requested_height", 192},
                                                      {"generation_width", 256},
                                                      {"generation_height", 192}};
    for (const auto& [name, value] : fields) {
        const auto* f = start[0].field(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(*f, platform::log::Value(value)) << name;
    }
    const auto finished = capture.with_message("world generation finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].level, Level::Info);
    const auto* elapsed = finished[0].field("elapsed_ms");
    ASSERT_NE(elapsed, nullptr);
    // Checked before std::get, which would throw if the value were of another type.
    ASSERT_TRUE(std::holds_alternative<double>(elapsed->get()));
    EXPECT_GT(std::get<double>(elapsed->get()), 0.0);
}

// The stored rasters are the stage rasters up to quantisation, the land
// split exactly.
TEST(GenerateWorld, SameSizeWorldStoresTheStageRasters) {
    // Width, height and limit are all 128, so a stage cell and a stored cell with the same index
    // are the same place.
    const WorldSettings settings = settings_for(128, 128, 128);
    auto world = generate_world(settings);
    ASSERT_TRUE(world) << world.error().full();

    const GenerationGrid grid = generation_grid_size(128, 128, 128);
    // The context must come from the same settings and grid scale as the driver's, or the rerun
    // would produce other rasters.
    const StageContext ctx = make_stage_context(settings, grid.generation_scale);
    auto plates = run_tectonic_plates(settings.tectonic_plates, ctx, 128, 128, 128, 128);
    ASSERT_TRUE(plates);
    // The plates are moved in because nothing below reads them again.
    auto land = run_land_value(std::move(*plates), settings.land_value, ctx);
    ASSERT_TRUE(land);
    // A clone goes in, because rainfall, hydrology and the comparison still need the land field.
    auto elevation = run_elevation(clone_land_value_field(*land), settings.elevation, ctx);
    ASSERT_TRUE(elevation);
    const MoistureField moisture = run_rainfall(RainfallInput{settings.rainfall, clone_elevation_field(*elevation),
                                                              land->cell_values, ctx});
    const HydrologyOutput hydrology = run_hydrology(HydrologyInput{
        .elevation = elevation->elevation,
        .cell_values = land->cell_values,
        .lake_cells = land->lake_cells,
        .moisture = moisture.moisture,
        .seed = ctx.seed,
        .width = 128,
        .height = 128,
        .settings = settings.hydrology,
        .world_span = world_span(ctx),
        .water_level_threshold = ctx.water_level_threshold,
    });
    // Hydrology is cloned for the same reason: its elevation, rivers and lakes are compared below.
    const TemperatureField temperature =
        run_temperature(TemperatureInput{settings.temperature, clone_hydrology_output(hydrology), ctx}).value();

    const auto& w = *world;
    // Quantisation may move a value by up to one step, so each raster is allowed its own step as
    // tolerance.
    const float land_tolerance = w.land_value.step;
    for (std::size_t i = 0; i < land->cell_values.size(); ++i) {
        const float stage_value = land->cell_values[i];
        const float stored = dequantize(w.land_value, w.land_value.codes[i]);
        // Stricter than the tolerance below: a value just under the water level may shift a little
        // but must not decode as land.
        ASSERT_EQ(stored >= settings.water_level_threshold, stage_value >= settings.water_level_threshold) << i;
        ASSERT_NEAR(stored, stage_value, land_tolerance) << i;
        ASSERT_NEAR(dequantize(w.moisture, w.moisture.codes[i]), moisture.moisture[i], w.moisture.step) << i;
        // Stored distances stop at 63.75, so a stage distance of 80 is compared as 63.75.
        const float coast = std::min(elevation->coast_distance[i], 63.75f);
        const float stored_coast = dequantize(w.coast_distance, w.coast_distance.codes[i]);
        // Coast distances may only be rounded up, and by less than 0.25: a distance of 10.1 must
        // decode to at least 10.1 and below 10.35.
        ASSERT_GE(stored_coast, coast) << i;
        ASSERT_LT(stored_coast - coast, 0.25f) << i;
        // The eroded elevation, not the elevation stage's.
        ASSERT_NEAR(dequantize(w.elevation, w.elevation.codes[i]), hydrology.elevation[i], w.elevation.step) << i;
        ASSERT_NEAR(dequantize(w.temperature, w.temperature.codes[i]), temperature.temperature[i],
                    w.temperature.step) << i;
    }
    // Rivers and lakes are compared whole, with no tolerance, since their conversion from the
    // stage rasters involves no quantisation step.
    EXPECT_EQ(w.river_cells, river_set_from_mask(hydrology.river_mask));
    EXPECT_EQ(w.lake_depth, lake_depth_map_from_raster(hydrology.lake_depth).depths);
    EXPECT_EQ(w.water_blocks, look_up_water_blocks(w)) << "the water blocks are those of the collections";
}

TEST(GenerateWorld, MaterialisedWorldComesBackAtTheRequestedSize) {
    // Both sides exceed the limit of 400, so generation runs on a 400x400 grid and the result is
    // redrawn at 1000x1000.
    const WorldSettings settings = settings_for(1000, 1000, 400);
    Capture capture;
    auto world = generate_world(settings);
    ASSERT_TRUE(world) << world.error().full();
    expect_world_shape(*world, 1000, 1000);
    EXPECT_EQ(world->generation_width, 400u);
    EXPECT_EQ(world->generation_height, 400u);

    std::vector<std::string> expected{"generating world"};
    for (const auto& e : stage_run(kAllStages)) expected.push_back(e);
    // Materialising reports itself like a stage, with its own starting and finished lines after
    // resources and before the driver's last event.
    for (const auto& e : stage_run({"materialize"})) expected.push_back(e);
    expected.push_back("world generation finished");
    EXPECT_EQ(world_events(capture.events()), expected);
    // Looked up by message because world_events leaves these out of the sequence.
    EXPECT_EQ(capture.with_message("materialize pass finished").size(), 5u);
    // Rivers and lakes are redrawn at the world's size; their blocks with them.
    EXPECT_EQ(world->water_blocks, look_up_water_blocks(*world));
    EXPECT_FALSE(world->river_cells.empty());
}

// One way to break the settings and the trace it must leave. The edit is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct FailureCase {
    const char* name;
    void (*edit)(WorldSettings&);
    std::vector<const char*> finished;  // stages that ran to completion
    const char* failed_stage;
    std::vector<std::string> chain;  // the returned error, outermost first
};

// One case for every stage that can fail (rainfall and hydrology cannot).
TEST(GenerateWorld, AFailingStageEndsGenerationWithItsErrorAndNoFurtherEvents) {
    // Each edit must leave the earlier stages able to succeed, because the finished list is
    // compared exactly. The limits are probed just past their edge, such as 17 octaves where 16 is
    // the maximum. Two cases expect a two-part chain, with the context first and the cause second.
    const std::vector<FailureCase> cases{
        {"too many boundary warp octaves",
         [](WorldSettings& s) { s.tectonic_plates.boundary_warp_octaves = 17; },
         {},
         "tectonic_plates",
         {"boundary warp octaves must be at most 16"}},
        {"negative plate speed",
         [](WorldSettings& s) { s.elevation.plate_vectors_max_speed = -1.0f; },
         {"tectonic_plates", "land_value"},
         "elevation",
         {"plate vectors max speed must be finite and non-negative"}},
        {"too many latitude warp octaves",
         [](WorldSettings& s) { s.temperature.latitude_warp_octaves = 17; },
         {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology"},
         "temperature",
         {"latitude warp octaves must be at most 16"}},
        {"empty biome definitions",
         [](WorldSettings& s) { s.biome.defs.clear(); },
         {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology", "temperature", "regions"},
         "biome_table",
         {"building the biome table", "biome settings must define at least one biome"}},
        {"no land for region seeds",
         [](WorldSettings& s) { s.water_level_threshold = 1000.0f; },
         {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology", "temperature"},
         "regions",
         {"regions generation requires at least one seed"}},
        {"no resources",
         [](WorldSettings& s) { s.resources.resources.clear(); },
         {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology", "temperature", "regions",
          "biome_table"},
         "resources",
         {"building the resource registry", "resource settings must define at least one resource"}},
        {"bad continental probability",
         [](WorldSettings& s) { s.land_value.continental_plate_probability = 2.0; },
         {"tectonic_plates"},
         "land_value",
         {"continental plate probability must be in [0, 1]"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for every case, so one edit cannot leak into the next.
        WorldSettings settings = settings_for(128, 128, 128);
        c.edit(settings);
        Capture capture;
        auto world = generate_world(settings);
        ASSERT_FALSE(world);
        // The whole chain is compared, which shows that the driver passes the stage's error on
        // without adding context of its own.
        EXPECT_EQ(world.error().chain(), c.chain);

        std::vector<std::string> expected{"generating world"};
        for (const char* s : c.finished) {
            expected.push_back(std::string("corvale stage starting/") + s);
            expected.push_back(std::string("corvale stage finished/") + s);
        }
        // The failing stage logs its start and then a failure in place of the finished line. The
        // sequence ends there, without the driver's finishing event.
        expected.push_back(std::string("corvale stage starting/") + c.failed_stage);
        expected.push_back(std::string("corvale stage failed/") + c.failed_stage);
        EXPECT_EQ(world_events(capture.events()), expected);

        const auto failed = capture.with_message("corvale stage failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].level, Level::Warn);
        ASSERT_NE(failed[0].field("error"), nullptr);
        // The event carries only the outermost message. For empty biome definitions that is
        // "building the biome table", while the cause is found only in the returned chain.
        EXPECT_EQ(failed[0].field("error")->text(), c.chain.front());
    }
}

TEST(GenerateWorld, SizesTheWorldCannotHoldAreRefusedBeforeAnythingRuns) {
    struct Case {
        std::uint32_t width, height, limit;
        const char* message;
    };
    // 65536x65536 is exactly 2^32 cells, the smallest count refused. 4294967295x2 would wrap to
    // 4294967294 in 32 bits and look acceptable, so it proves that the product is taken in 64
    // bits.
    const std::vector<Case> cases{
        {0, 128, 1200, "world width and height must be non-zero (requested 0x128)"},
        {128, 0, 1200, "world width and height must be non-zero (requested 128x0)"},
        // Scaled down, a zero side would still get a generation side of 1.
        {0, 4000, 100, "world width and height must be non-zero (requested 0x4000)"},
        {65536, 65536, 1200, "world must hold fewer than 2^32 cells (requested 65536x65536)"},
        {4294967295u, 2, 1200, "world must hold fewer than 2^32 cells (requested 4294967295x2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Capture capture;
        auto world = generate_world(settings_for(c.width, c.height, c.limit));
        ASSERT_FALSE(world);
        EXPECT_EQ(world.error().chain(), std::vector<std::string>{c.message});
        // Not even "generating world" may appear, since the refusal comes before the driver
        // announces the run.
        EXPECT_TRUE(world_events(capture.events()).empty());
    }
}

TEST(GenerateWorld, AZoomNoStageCanScaleByIsRefusedBeforeAnythingRuns) {
    struct Case {
        double zoom;
        const char* message;
    };
    // Covers zero, a negative, NaN and both infinities; the messages also fix how each value is
    // printed.
    const std::vector<Case> cases{
        {0.0, "zoom must be a finite positive number, got 0"},
        {-0.5, "zoom must be a finite positive number, got -0.5"},
        {std::numeric_limits<double>::quiet_NaN(), "zoom must be a finite positive number, got nan"},
        {std::numeric_limits<double>::infinity(), "zoom must be a finite positive number, got inf"},
        {-std::numeric_limits<double>::infinity(), "zoom must be a finite positive number, got -inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The size is a valid one, so the zoom is the only reason to refuse.
        WorldSettings settings = settings_for(64, 64, 64);
        settings.zoom = c.zoom;
        Capture capture;
        auto world = generate_world(settings);
        ASSERT_FALSE(world);
        EXPECT_EQ(world.error().chain(), std::vector<std::string>{c.message});
        EXPECT_TRUE(world_events(capture.events()).empty());
    }
    // The smallest positive double passes, so the lower bound is zero itself and not some small
    // tolerance.
    EXPECT_TRUE(check_world_zoom(0x1p-1074));
    EXPECT_TRUE(check_world_zoom(1e300));
}

// Calls the check alone, so the largest accepted sizes are tested without generating worlds that
// big.
TEST(GenerateWorld, CheckWorldSizeAcceptsEverySizeBelowTheCellLimit) {
    EXPECT_TRUE(check_world_size(1, 1));
    EXPECT_TRUE(check_world_size(65535, 65537));  // 2^32 - 1 cells
    // A side may take the full 32-bit range as long as the product stays below 2^32.
    EXPECT_TRUE(check_world_size(4294967295u, 1));
    EXPECT_FALSE(check_world_size(65536, 65536));
    // Exactly 2^32 cells again, this time with very unequal sides, so the limit is on the product
    // and not on a side.
    EXPECT_FALSE(check_world_size(2147483648u, 2));
}

TEST(GenerateWorld, TheWorldDoesNotDependOnTheThreadCount) {
    // The first world fits its limit and takes the same-size path; the second is 200 wide with a
    // limit of 96 and is materialised, so both paths are covered.
    const std::vector<WorldSettings> worlds{settings_for(128, 128, 128, 11), settings_for(200, 200, 96, 12)};
    for (const WorldSettings& settings : worlds) {
        SCOPED_TRACE(settings.world_width);
        std::vector<std::string> bytes;
        // The single-threaded run is the reference that the runs with 2 and 8 threads are compared
        // to.
        for (const int threads : {1, 2, 8}) {
            auto world = platform::with_threads(threads, [&] { return generate_world(settings); });
            ASSERT_TRUE(world) << world.error().full();
            expect_world_shape(*world, settings.world_width, settings.world_height);
            bytes.push_back(world_bytes(*world));
        }
        // A failed generation ends the test earlier, so all three entries exist here. Comparing
        // bytes allows no tolerance: a float differing in its last bit counts as a failure.
        EXPECT_EQ(bytes[0], bytes[1]);
        EXPECT_EQ(bytes[0], bytes[2]);
    }
}

}  // namespace
}  // namespace corvale
