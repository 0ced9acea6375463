#include "corvale/src/viewer/run_gui.hpp"

#include "corvale/src/viewer/window/world_tool_window.hpp"

namespace corvale::viewer {

namespace {

// The runner's error as the program's: its display text alone.
platform::Error wrap_gui_error(const platform::Error& error) { return platform::Error(error.outermost()); }

}  // namespace

platform::Status run_gui(std::optional<std::uint64_t> seed) {
    auto status = run_world_tool_window(seed);
    if (!status) return platform::fail(wrap_gui_error(status.error()));
    return {};
}

}  // namespace corvale::viewer
