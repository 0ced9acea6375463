#include "corvale/src/viewer/run_gui.hpp"

#include <chrono>
#include <thread>

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/window/world_tool_window.hpp"

namespace corvale::viewer {

namespace {

// The runner's error as the program's: its display text alone.
platform::Error wrap_gui_error(const platform::Error& error) { return platform::Error(error.outermost()); }

}  // namespace

platform::Status run_gui(std::optional<std::uint64_t> seed) {
    auto status = run_world_tool_window(seed);
    // Closing the window dropped every stage worker, and a dropped worker is
    // cancelled: it stops at its next check. The program ends once none
    // runs, so no stage is left writing to the log or the pool as it goes
    // (a bound keeps a stage stuck outside any check from holding it open).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running_stage_workers() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!status) return platform::fail(wrap_gui_error(status.error()));
    return {};
}

}  // namespace corvale::viewer
