#pragma once
// Small worlds for the tool's tests: built from the built-in defaults, with
// the feature scale shrunk along with the size so that a 128-cell world
// still holds whole continents.

#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer::testing {

inline WorldToolApp small_app(std::uint32_t width = 128, std::uint32_t height = 128, std::uint32_t limit = 64,
                              std::uint64_t seed = 42) {
    WorldToolApp app = new_world_tool_app(seed);
    app.world_width = width;
    app.world_height = height;
    app.max_generation_dimension = limit;
    app.zoom = static_cast<double>(width > height ? width : height) / 16000.0;
    return app;
}

// Polls the tab's runner until its stage is no longer pending or nothing
// runs any more (a failed prerequisite).
inline void run_tab_stage(WorldToolApp& app, Tab tab) {
    const WorldStage stage = tab_stage(tab);
    for (;;) {
        ensure_tab_stage(app, tab);
        if (!stage_pending(app, stage)) return;
        if (!chain_has_worker(app, stage)) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Workers left running by a test (abandoned or never collected) would still
// be inside the pool when the process tears it down; wait for them first.
class DrainStageWorkers : public ::testing::Environment {
public:
    void TearDown() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (running_stage_workers() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
inline ::testing::Environment* const drain_stage_workers = ::testing::AddGlobalTestEnvironment(new DrainStageWorkers);

}  // namespace corvale::viewer::testing
