#pragma once
// A tool state on a small world, and a loop that drives its runners until a
// condition holds, for tests that need genuine stage outputs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer::testing {

// The built-in settings on a side x side world generated at full size;
// zoom makes the world span the world's side.
inline WorldSettings small_world(std::uint32_t side = 128, std::uint64_t seed = 7) {
    WorldSettings s = load_default_world_settings();
    s.seed = seed;
    s.world_width = side;
    s.world_height = side;
    s.max_generation_dimension = side;
    s.zoom = static_cast<double>(side) / 16000.0;
    return s;
}

inline WorldToolApp small_app(std::uint32_t side = 128, std::uint64_t seed = 7) {
    WorldToolApp app = new_world_tool_app(seed);
    apply_world_settings(app, small_world(side, seed));
    return app;
}

// Calls `step` (by default the current tab's runner) every millisecond
// until `done` holds; false after `timeout`.
inline bool drive_until(WorldToolApp& app, const std::function<bool()>& done,
                        std::function<void()> step = {}, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    if (!step) step = [&] { ensure_tab_stage(app, app.current_tab); };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the whole chain up to resources.
inline bool generate_everything(WorldToolApp& app) {
    return drive_until(
        app, [&] { return !app.resources.slot.pending; }, [&] { ensure_resources(app); });
}

}  // namespace corvale::viewer::testing
