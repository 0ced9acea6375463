/*
 * Runs whole image dumps inside the test process and checks what they leave behind: the printed
 * lines, the files on disk, the stages logged as finished and the error text. Cases that need only
 * command-line options go through run_dump_images. Cases that must alter stage settings build a
 * state with small_app and move it into dump_with_app. Tests that dump do so below a TempDir,
 * whose empty start is what makes the file counts meaningful.
 */
#include "corvale/src/viewer/export/dump_images.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "corvale/src/viewer/testing/test_app.hpp"
#include "platform/log.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

namespace fs = std::filesystem;
using testing::small_app;

// The folder name joins the process id and the test name, so tests running in separate processes
// do not share a folder. Two of these alive at once in one test would share the same path, so
// tests that loop create one per pass.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("vennick_dump_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same id is emptied first; otherwise the
        // directory counts would include its files.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the size is the number of
// lines printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A file that cannot be opened reads as an empty list, not as an error, so callers that compare
// contents must also check for emptiness.
std::vector<char> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Small worlds through the command line's overrides.
DumpImages small_dump(const fs::path& out, std::vector<Tab> tabs = {}) {
    DumpImages d;
    d.seed = 42;
    d.width = 128;
    d.height = 96;
    // The renderer multiplies the zoom by 16000 to get the world scale, so this gives 128, the
    // same as the width.
    d.zoom = 128.0 / 16000.0;
    d.generation_limit = 64;
    d.tabs = std::move(tabs);
    d.out = out;
    return d;
}

TEST(DumpImages, FileName) {
    EXPECT_EQ(dump_file_name(Tab::TectonicPlates, 42, 16000, 16000), "tectonic_plates_seed_42_world_16000x16000.png");
    // The seed is the largest 64-bit unsigned value, which a signed or narrower conversion would
    // change. The unequal sides show that width comes before height.
    EXPECT_EQ(dump_file_name(Tab::LandValue, 18446744073709551615u, 800, 16000),
              "land_value_seed_18446744073709551615_world_800x16000.png");
}

// small_dump leaves the tab list empty here, which has to select the whole of kAllTabs in its own
// order.
TEST(DumpImages, EveryTabInOrder) {
    TempDir dir;
    // Neither level exists yet, so the dump has to create the parent folder too.
    const fs::path out = dir.path / "nested" / "vennick_dump";
    std::ostringstream printed;
    ASSERT_TRUE(run_dump_images(small_dump(out), printed).has_value());
    const auto lines = lines_of(printed.str());
    // One timing line plus ten files. The assertion stops the test before the loop indexes lines[i
    // + 1] on a shorter list.
    ASSERT_EQ(lines.size(), 11u) << printed.str();
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(generation: \d+\.\d{3}s)"))) << lines[0];
    for (std::size_t i = 0; i < kAllTabs.size(); ++i) {
        const fs::path path = out / dump_file_name(kAllTabs[i], 42, 128, 96);
        EXPECT_EQ(lines[i + 1], "wrote " + path.string());
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    // Ten entries and no more: a leftover partial or temporary file would fail this count.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 10);
}

TEST(DumpImages, RepeatsAndPartialOverrides) {
    TempDir dir;
    DumpImages d;
    d.seed = 3;
    d.width = 800;  // the height stays the default 16000
    d.zoom = 0.05;
    d.generation_limit = 64;
    // A tab listed twice is written twice to the same name and reported twice, not merged.
    d.tabs = {Tab::TectonicPlates, Tab::TectonicPlates};
    d.out = dir.path;
    std::ostringstream printed;
    ASSERT_TRUE(run_dump_images(d, printed).has_value());
    const auto lines = lines_of(printed.str());
    const std::string wrote = "wrote " + (dir.path / "tectonic_plates_seed_3_world_800x16000.png").string();
    // The timing differs from run to run, so the first line is compared with itself; the check is
    // on the two lines after it and on the total of three.
    EXPECT_EQ(lines, (std::vector<std::string>{lines.at(0), wrote, wrote}));
}

// Biome already pulls in every stage that Temperature needs, so the second tab must add no entry.
// A stage that ran again would show up twice in the list.
TEST(DumpImages, StagesRunOnceAndOnlyAsFarAsNeeded) {
    const std::vector<std::pair<std::vector<Tab>, std::vector<std::string>>> cases = {
        {{Tab::TectonicPlates}, {"tectonic_plates"}},
        {{Tab::Biome, Tab::Temperature},
         {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology", "temperature"}},
    };
    for (const auto& [tabs, stages] : cases) {
        TempDir dir;
        // The capture has to exist before the dump starts, and a new one per case keeps the stages
        // of the previous case out of the list.
        platform::log::Capture capture;
        std::ostringstream printed;
        ASSERT_TRUE(run_dump_images(small_dump(dir.path, tabs), printed).has_value());
        std::vector<std::string> ran;
        for (const auto& e : capture.with_message("corvale stage finished")) ran.push_back(e.field("stage")->text());
        EXPECT_EQ(ran, stages);
        EXPECT_EQ(lines_of(printed.str()).size(), 1 + tabs.size());
    }
}

// An --out that cannot be made a folder and a world past the plate limit
// end the dump before any stage runs, naming the path or the options.
TEST(DumpImages, RefusedBeforeAnyStage) {
    TempDir dir;
    const fs::path file = dir.path / "taken";
    // The temporary stream closes at the end of this statement, so the byte is on disk before the
    // dump tries to use the path as a folder.
    std::ofstream(file) << "x";
    DumpImages tiny_zoom = small_dump(dir.path / "out");
    // Without the overrides the world falls back to 16000x16000, the size named in the expected
    // messages.
    tiny_zoom.width.reset();
    tiny_zoom.height.reset();
    tiny_zoom.zoom = 0.0001;
    DumpImages tinier_zoom = tiny_zoom;
    // The expected numbers fit a plate count that falls with the square of the zoom: 0.03269 is
    // 326.9 times 0.0001, and 7000000000 / 326.9² is about 65504, just within 65535. At 1e-300 the
    // count is far past 64 bits, so the text gives the largest 64-bit value "or more".
    tinier_zoom.zoom = 1e-300;
    const struct {
        const char* name;
        DumpImages options;
        std::string error;
    } cases[] = {
        {"a file", small_dump(file, {Tab::LandValue}),
         "Failed to create export directory " + file.string() + ": Not a directory"},
        {"under a file", small_dump(file / "pics", {Tab::LandValue}),
         "Failed to create export directory " + (file / "pics").string() + ": Not a directory"},
        {"an empty path", small_dump("", {Tab::LandValue}),
         "Failed to create export directory: --out names no folder (the path is empty)"},
        {"zoom 0.0001", tiny_zoom,
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world (--width, --height) at "
         "--zoom 0.0001 asks for 7000000000 plates and has more than 65535 plate seeds; a --zoom of at least 0.03269 "
         "asks for few enough"},
        {"zoom 1e-300", tinier_zoom,
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world (--width, --height) at "
         "--zoom 1e-300 asks for 18446744073709551615 or more plates and has more than 65535 plate seeds; a "
         "--zoom of at least 0.03269 asks for few enough"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture capture;
        std::ostringstream printed;
        const auto r = run_dump_images(c.options, printed);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().full(), c.error);
        EXPECT_TRUE(capture.with_message("corvale stage finished").empty());
        EXPECT_TRUE(printed.str().empty());
        // The zoom cases name this folder, so its absence shows that the refusal comes before the
        // folder is created.
        EXPECT_FALSE(fs::exists(dir.path / "out"));
    }
    EXPECT_EQ(read_file(file), std::vector<char>{'x'});
}

TEST(DumpImages, FailureKeepsEarlierFilesAndPrintsNothing) {
    TempDir dir;
    WorldToolApp app = small_app(128, 96, 64);
    app.elevation.settings.plate_vectors_max_speed = -1.0f;  // the elevation stage refuses it
    DumpImages d = small_dump(dir.path, {Tab::TectonicPlates, Tab::LandValue, Tab::Elevation, Tab::Biome, Tab::Temperature});
    std::ostringstream printed;
    const auto r = dump_with_app(std::move(app), d, printed);
    ASSERT_FALSE(r.has_value());
    // The tab's own stage failed: the export names the missing output.
    EXPECT_EQ(r.error().outermost(), "No elevation output is available to export yet.");
    EXPECT_TRUE(printed.str().empty());
    EXPECT_TRUE(fs::exists(dir.path / dump_file_name(Tab::TectonicPlates, 42, 128, 96)));
    EXPECT_TRUE(fs::exists(dir.path / dump_file_name(Tab::LandValue, 42, 128, 96)));
    // Biome and Temperature come after the failing tab in the list, so the dump has to stop there
    // and leave two files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(DumpImages, FailedPrerequisiteEndsTheWaitWithItsError) {
    TempDir dir;
    WorldToolApp app = small_app(128, 96, 64);
    // Land value fails, and Elevation depends on it. Unlike a failure in the tab's own stage, the
    // caller must see the prerequisite's error and not the text about a missing elevation output.
    app.land_value.settings.continental_plate_probability = 2.0;
    std::ostringstream printed;
    const auto r = dump_with_app(std::move(app), small_dump(dir.path, {Tab::TectonicPlates, Tab::Elevation}), printed);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().outermost(), "continental plate probability must be in [0, 1]");
    EXPECT_TRUE(printed.str().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(DumpImages, MeshDrawsElevationAndHydrologyAsPictures) {
    TempDir dir;
    DumpImages d = small_dump(dir.path, {Tab::Elevation, Tab::Hydrology, Tab::Rainfall});
    d.mesh = true;
    std::ostringstream printed;
    ASSERT_TRUE(run_dump_images(d, printed).has_value());
    // Reads the picture size from the PNG header: 8 signature bytes, 4 of chunk length and 4 of
    // chunk type put the width at byte 16 and the height at byte 20, so 24 bytes are needed.
    const auto size_of = [&](Tab tab) {
        const auto bytes = read_file(dir.path / dump_file_name(tab, 42, 128, 96));
        EXPECT_GE(bytes.size(), 24u);
        // PNG integers are big-endian. Each char goes through uint8 first, because a signed char
        // of 0x80 or more would spread its sign into the upper bits.
        const auto be = [&](std::size_t at) {
            return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
                   (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
        };
        return std::make_pair(be(16), be(20));
    };
    EXPECT_NE(size_of(Tab::Elevation), std::make_pair(128u, 96u));
    EXPECT_EQ(size_of(Tab::Elevation), size_of(Tab::Hydrology));
    // Rainfall has no mesh picture, so the mesh option must leave it at the world size.
    EXPECT_EQ(size_of(Tab::Rainfall), std::make_pair(128u, 96u));
}

// The same dump on one, two and eight threads writes the same bytes. The
// stage workers are threads of their own, so the whole process is limited,
// not only the calling thread's arena.
TEST(DumpImages, SameBytesOnAnyThreadCount) {
    // Indexed by thread count, then file: entries 0 to 9 are the flat pictures and 10 to 19 the
    // mesh ones, both in kAllTabs order.
    std::vector<std::vector<std::vector<char>>> runs;
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        std::vector<std::vector<char>> files;
        for (bool mesh : {false, true}) {
            DumpImages d = small_dump(dir.path / (mesh ? "mesh" : "flat"));
            d.mesh = mesh;
            WorldToolApp app = small_app(128, 96, 64);
            app.regions.show_voronoi = true;
            app.regions.show_delaunay = mesh;  // both regions paths
            app.show_plate_boundaries = true;
            std::ostringstream printed;
            const auto r = platform::with_threads(threads, [&] { return dump_with_app(std::move(app), d, printed); });
            ASSERT_TRUE(r.has_value()) << r.error().outermost();
            for (Tab tab : kAllTabs) files.push_back(read_file(d.out / dump_file_name(tab, 42, 128, 96)));
        }
        runs.push_back(std::move(files));
    }
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t f = 0; f < runs[0].size(); ++f) {
        SCOPED_TRACE(f);
        // Missing files read as empty and would compare equal to each other, so emptiness is ruled
        // out first.
        EXPECT_FALSE(runs[0][f].empty());
        EXPECT_EQ(runs[0][f], runs[1][f]);
        EXPECT_EQ(runs[0][f], runs[2][f]);
    }
}

}  // namespace
}  // namespace corvale::viewer
