#pragma once
// For the viewer's tests: an application state whose far channel ends (the
// worker's side) are in the test's hands, so that sent commands can be read
// and events fed in.

#include <memory>
#include <optional>
#include <vector>

#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer::viewer_testing {

struct StateRig {
    StateRig() {
        auto [cs, cr] = platform::make_channel<WorkerCommand>();
        auto [es, er] = platform::make_channel<WorkerEvent>();
        worker_commands.emplace(std::move(cr));
        worker_events.emplace(std::move(es));
        state = std::make_unique<ViewerState>(std::move(cs), std::move(er));
    }
    // Every command sent so far, in order.
    std::vector<WorkerCommand> take_commands() {
        std::vector<WorkerCommand> out;
        while (auto c = worker_commands->try_receive()) out.push_back(*c);
        return out;
    }
    std::optional<CommandReceiver> worker_commands;
    std::optional<EventSender> worker_events;
    std::unique_ptr<ViewerState> state;
};

}  // namespace halvane::viewer::viewer_testing
