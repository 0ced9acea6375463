#pragma once
// Runs a built program as a user would, for the programs' own tests: no
// display, no input, its output and error streams caught in files.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform::testing {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `binary args` inside `dir` (which must exist) with `env` before the
// command; out.txt and err.txt are left in `dir`.
inline ProgramRun run_program(const std::filesystem::path& dir, const std::string& binary, const std::string& args,
                              const std::string& env = "NO_COLOR=1") {
    const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " '" + binary +
                            "' " + args + " >out.txt 2>err.txt </dev/null";
    const int raw = std::system(cmd.c_str());
    ProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text(dir / "out.txt");
    r.err = read_text(dir / "err.txt");
    return r;
}

}  // namespace platform::testing
