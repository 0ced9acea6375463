// Runs the built `halvane_viewer` as a user would, without any display.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/program_run.hpp"

namespace {

namespace fs = std::filesystem;

using platform::testing::ProgramRun;

// The process ID in the directory name keeps test processes running at once from sharing files.
// The directory is gone on return, so callers have just the status and output in the result.
ProgramRun run(const std::string& args, const std::string& env = "NO_COLOR=1") {
    const fs::path dir = fs::temp_directory_path() / ("halvane_viewer_program_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ProgramRun r = platform::testing::run_program(dir, HALVANE_VIEWER_BINARY, args, env);
    fs::remove_all(dir);
    return r;
}

TEST(ViewerProgram, HelpExitsZero) {
    const ProgramRun r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Explore a live halvane world, settlements, and city layouts"), std::string::npos);
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// Status 2 and the absent failure prefix together tell a usage error from a failed start, which
// gives status 1 in the test below.
TEST(ViewerProgram, UsageErrorsExitTwoBeforeAnyWindow) {
    for (const char* args : {"--world-chunks -1", "--world-chunks 4294967296", "--paused 3", "--bogus", "-s"}) {
        SCOPED_TRACE(args);
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(r.err.empty());
        // The window was never tried.
        EXPECT_EQ(r.err.find("halvane viewer failed"), std::string::npos) << r.err;
    }
}

// The arguments are valid, so the run gets past parsing and fails later.
TEST(ViewerProgram, NoDisplayFailsWithOne) {
    const ProgramRun r = run("--seed 1 --world-chunks 64");
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, making this a prefix check.
    EXPECT_EQ(r.err.rfind("halvane viewer failed: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
}

}  // namespace
