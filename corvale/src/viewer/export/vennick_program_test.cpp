// Runs the built `vennick` program as a user would and checks its exit
// statuses and output.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/program_run.hpp"

namespace {

namespace fs = std::filesystem;

using platform::testing::ProgramRun;

// Gives each test a scratch folder of its own and runs the built binary against it. `run` returns
// the exit status, standard output and standard error, which the tests compare with the program's
// contract: 0 for success or help, 2 for usage errors, 1 for failures. Files the program writes
// under relative paths are looked up below `dir_`, so the folder has to exist before the first
// `run`.
class VennickProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart when several tests or test processes
        // run at once.
        dir_ = fs::temp_directory_path() / ("vennick_program_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so an earlier run that was cut short may have left this
        // folder behind; stale files would satisfy the existence checks.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the test's folder; `env` goes before the command.
    ProgramRun run(const std::string& args, const std::string& env = "NO_COLOR=1") {
        return platform::testing::run_program(dir_, VENNICK_BINARY, args, env);
    }

    fs::path dir_;
};

// The seed and the size come back in the expected file names as `_seed_42_world_128x96.png`, so a
// change here needs the same change in those strings.
constexpr const char* kSmall = "--seed 42 --width 128 --height 96 --zoom 0.008 --generation-limit 64";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(VennickProgram, HelpExitsZero) {
    for (const char* args : {"--help", "dump-images --help", "gui --help"}) {
        SCOPED_TRACE(args);
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.out.empty());
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    EXPECT_NE(run("--help").out.find("Tarnhollow procedural world generator"), std::string::npos);
}

TEST_F(VennickProgram, UsageErrorsExitTwo) {
    // Each pair holds the arguments and a text that standard error must contain. That is the
    // option at fault, except for the tab case: `Elevation` with a capital is refused and the
    // message must list every accepted name.
    const std::pair<const char*, const char*> cases[] = {
        {"dump-images", "--seed"},
        {"dump-images --seed 1 --tab Elevation",
         "tectonic-plates,land-value,elevation,rainfall,hydrology,temperature,regions,biome,resources,upscale"},
        {"dump-images --seed 1 --zoom 0", "--zoom"},
        {"dump-images --seed 1 --zoom -2", "--zoom"},
        {"dump-images --seed 1 --zoom nan", "--zoom"},
        {"dump-images --seed 1 --mesh=true", "--mesh"},
        {"dump-images --seed 1 --width -1", "--width"},
        {"dump-images -s 1", "-s"},
    };
    for (auto [args, named] : cases) {
        SCOPED_TRACE(args);
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // `vennick_dump` is where a dump without `--out` writes, so its absence shows that the
    // arguments were refused before any export began.
    EXPECT_FALSE(fs::exists(dir_ / "vennick_dump"));
}

TEST_F(VennickProgram, DumpWritesEveryLayer) {
    const ProgramRun r = run(std::string("dump-images ") + kSmall);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto lines = lines_of(r.out);
    const char* stems[] = {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology",
                           "temperature",     "regions",    "biome",     "resources", "upscale"};
    // Eleven lines are one timing line and ten `wrote` lines. The check has to stop the test,
    // because the unsigned subtraction below would wrap round with fewer lines.
    ASSERT_GE(lines.size(), 11u);
    // Stage events at info come first, then the summary.
    const std::size_t summary = lines.size() - 11;
    EXPECT_GT(summary, 0u);
    for (std::size_t i = 0; i < summary; ++i) EXPECT_NE(lines[i].find("INFO"), std::string::npos) << lines[i];
    EXPECT_TRUE(std::regex_match(lines[summary], std::regex(R"(generation: \d+\.\d{3}s)"))) << lines[summary];
    for (int i = 0; i < 10; ++i) {
        const std::string name = std::string("vennick_dump/") + stems[i] + "_seed_42_world_128x96.png";
        EXPECT_EQ(lines[summary + 1 + i], "wrote " + name);
        EXPECT_TRUE(fs::is_regular_file(dir_ / name)) << name;
    }
}

TEST_F(VennickProgram, EmptyLogFilterSilencesLogging) {
    const ProgramRun r = run(std::string("dump-images ") + kSmall + " --tab elevation --tab elevation --out pics",
                      "NO_COLOR=1 TARNHOLLOW_LOG=");
    ASSERT_EQ(r.status, 0) << r.err;
    // With logging silenced only the timing line and two `wrote` lines remain. A tab given twice
    // is exported twice, not merged into one.
    EXPECT_EQ(lines_of(r.out).size(), 3u) << r.out;
    EXPECT_NE(r.out.find("wrote pics/elevation_seed_42_world_128x96.png\nwrote pics/elevation_seed_42_world_128x96.png\n"),
              std::string::npos);
}

TEST_F(VennickProgram, FailuresExitOneWithTheMessage) {
    // A plain file already has the name of the output folder, so creating the directory fails.
    std::ofstream(dir_ / "taken") << "x";
    const ProgramRun taken = run(std::string("dump-images ") + kSmall + " --tab land-value --out taken");
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err, "Error: Failed to create export directory taken: Not a directory\n");
    EXPECT_EQ(lines_of(taken.err).size(), 1u);
    EXPECT_EQ(taken.out.find("wrote"), std::string::npos);

    // A world without cells, or with more than the world can hold: the size
    // check refuses it before any stage, and the dump ends with its message
    // instead of waiting for ever.
    const ProgramRun empty = run("dump-images --seed 1 --width 0 --height 64 --tab elevation");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Error: world width and height must be non-zero (requested 0x64)\n");
    EXPECT_EQ(empty.out.find("generation:"), std::string::npos);
    // Both sizes would wrap in 32-bit arithmetic: 4294967295 squared becomes 1, and 400000 x
    // 400000 = 160,000,000,000 becomes 1,086,210,048, which looks like an ordinary cell count. The
    // check must therefore work on the wider product.
    for (const char* size : {"--width 4294967295 --height 4294967295", "--width 400000 --height 400000 --tab biome"}) {
        const ProgramRun huge = run(std::string("dump-images --seed 1 ") + size);
        EXPECT_EQ(huge.status, 1) << size;
        // `rfind` with position 0 can match only at the start, so this tests for a prefix; the
        // requested size after it differs between the cases.
        EXPECT_EQ(huge.err.rfind("Error: world must hold fewer than 2^32 cells (requested ", 0), 0u) << huge.err;
        EXPECT_EQ(lines_of(huge.err).size(), 1u) << huge.err;
        EXPECT_EQ(huge.out.find("wrote"), std::string::npos);
    }
}

TEST_F(VennickProgram, GuiWithoutADisplayFails) {
    const ProgramRun r = run("gui --seed 7");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
}

}  // namespace
