// The `vennick` program: logging, the command line, then the GUI or the
// headless image dump. Ends with status 0, or 1 after "Error: {message}" on
// standard error; the command-line parser ends usage errors (2) and help (0)
// itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvale/src/viewer/export/dump_images.hpp"
#include "corvale/src/viewer/mod/tool_cli.hpp"
#include "corvale/src/viewer/run_gui.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace corvale::viewer {

namespace {

struct ProgramEnd {
    int status = 0;
};

// Start-up in order: logging, command line, dispatch. A parser exit comes
// back as the status it asks for.
std::variant<platform::Status, ProgramEnd> world_tool_main(const std::vector<std::string>& args) {
    platform::log::install_subscriber(platform::log::SubscriberOptions{
        .filter = platform::log::Filter::from_env(),
        .colour = platform::log::colour_from_env(),
        .timestamps = true,
    });
    ParseOutcome parsed = parse_tool_cli(args, std::cout, std::cerr);
    if (!parsed.cli) return ProgramEnd{parsed.exit_status};
    const Cli& cli = *parsed.cli;
    if (!cli.command) return run_gui(std::nullopt);
    if (const auto* gui = std::get_if<GuiCommand>(&*cli.command)) return run_gui(gui->seed);
    return run_dump_images(std::get<DumpImages>(*cli.command), std::cout);
}

int main_entry(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    auto result = world_tool_main(args);
    if (const auto* end = std::get_if<ProgramEnd>(&result)) return end->status;
    const auto& status = std::get<platform::Status>(result);
    if (!status) {
        std::cout.flush();
        std::cerr << "Error: " << status.error().outermost() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace corvale::viewer

int main(int argc, char** argv) {
    const int status = corvale::viewer::main_entry(argc, argv);
    // Stage workers abandoned by the GUI may still run; the program ends
    // without waiting for them, and without tearing the work pool and the
    // logger down under their feet.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
