#pragma once
// The command line of halvane_viewer, described to CLI11 (which does the
// matching, conversion, help and usage errors) and read into `Cli`.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace halvane::viewer {

struct Cli {
    std::optional<std::uint64_t> seed;
    std::uint64_t settlements = 6;
    std::uint32_t world_chunks = 16000;
    std::optional<std::uint32_t> chunk_size;
    std::uint32_t generation_size = 1200;
    bool paused = false;
    friend bool operator==(const Cli&, const Cli&) = default;
};

enum class CliDefault { settlements, world_chunks, generation_size };
// "6", "16000" and "1200", each built once per process on first use.
const std::string& cli_default_text(CliDefault which);

// Help goes to `out` with status 0; a usage error goes to `err` with status
// 2; either way no Cli comes back. args[0] is the program name.
struct CliOutcome {
    std::optional<Cli> cli;
    int exit_status = 0;
};
CliOutcome parse_viewer_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace halvane::viewer
