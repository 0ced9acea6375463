#pragma once
// The command line of `vennick`: the optional subcommand `gui` or
// `dump-images`, described to CLI11, which does the matching, conversion,
// help and usage errors; then read into `Cli`.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "corvale/src/viewer/mod/tab.hpp"

namespace CLI {
class App;
}

namespace corvale::viewer {

struct GuiCommand {
    std::optional<std::uint64_t> seed;
};

struct DumpImages {
    std::uint64_t seed = 0;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<double> zoom;
    std::optional<std::uint32_t> generation_limit;
    std::vector<Tab> tabs;  // command-line order, repeats kept; empty: every tab
    bool mesh = false;
    std::filesystem::path out = "vennick_dump";
};

using ToolCommand = std::variant<GuiCommand, DumpImages>;

struct Cli {
    std::optional<ToolCommand> command;  // none: the GUI without a seed
};

// The definition with the storage its options write into.
class ToolCli {
public:
    ToolCli();
    ~ToolCli();
    ToolCli(const ToolCli&) = delete;
    ToolCli& operator=(const ToolCli&) = delete;

    CLI::App& app() { return *app_; }
    // The parsed values; call after a successful parse.
    Cli read() const;

private:
    struct Values;
    std::unique_ptr<Values> values_;
    std::unique_ptr<CLI::App> app_;
};

std::unique_ptr<ToolCli> build_tool_cli();

// The parsed --tab values as tabs, in order, repeats kept.
std::vector<Tab> collect_tab_args(const std::vector<std::string>& values);

// Parses the arguments (args[0] is the program name). Help goes to `out`
// and gives status 0; a usage error goes to `err` and gives status 2; in
// both cases the status comes back instead of a Cli.
struct ParseOutcome {
    std::optional<Cli> cli;
    int exit_status = 0;
};
ParseOutcome parse_tool_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvale::viewer
