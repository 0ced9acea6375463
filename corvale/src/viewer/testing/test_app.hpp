#pragma once
// Small worlds for the tool's tests, and loops that drive the stage runners
// until a condition holds, for tests that need genuine stage outputs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "corvale/src/testing/stage_outputs.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer::testing {

// The built-in settings on a width x height world generated on a grid of at
// most `limit` cells a side, with the feature scale shrunk along with the
// size (small_world_settings) so that a small world still holds whole
// continents.
inline WorldToolApp small_app(std::uint32_t width = 128, std::uint32_t height = 128, std::uint32_t limit = 64,
                              std::uint64_t seed = 42) {
    WorldToolApp app = new_world_tool_app(seed);
    apply_world_settings(app, corvale::testing::small_world_settings(width, height, limit, seed));
    return app;
}

// Polls the tab's runner until its stage is no longer pending or nothing
// runs any more (a failed prerequisite).
inline void run_tab_stage(WorldToolApp& app, Tab tab) {
    const WorldStage stage = tab_stage(tab);
    for (;;) {
        ensure_tab_stage(app, tab);
        if (!stage_pending(app, stage)) return;
        if (!chain_has_worker(app, stage)) {
            // An abandoned run may have finished just after the call above
            // looked at it: the next call starts the fresh one.
            ensure_tab_stage(app, tab);
            if (!stage_pending(app, stage) || !chain_has_worker(app, stage)) return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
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

// A handle that holds no GPU texture but is not empty.
inline TextureHandle dummy_texture() {
    static int anchor = 0;
    return TextureHandle(std::make_shared<int>(0), reinterpret_cast<GpuTexture*>(&anchor));
}

// Every stage computed, every texture filled, every statistic present.
inline WorldToolApp finished_app() {
    WorldToolApp app = small_app();
    run_tab_stage(app, Tab::Resources);
    EXPECT_FALSE(app.resources.slot.pending);
    for (auto& t : app.tectonic_plates.textures) t = dummy_texture();
    for (TextureHandle* t : {&app.land_value.texture, &app.land_value.land_mask_preview, &app.elevation.texture,
                             &app.rainfall.texture, &app.hydrology.texture, &app.hydrology.river_network_preview,
                             &app.temperature.texture, &app.regions.texture, &app.resources.texture,
                             &app.biome_cache.texture, &app.biome_cache.rule_regions_texture}) {
        *t = dummy_texture();
    }
    app.biome_cache.biome_cell_counts = std::vector<std::uint32_t>{1, 2};
    app.biome_cache.climate_samples = std::vector<ClimateSample>{{}};
    app.biome_cache.elevation_histograms = std::vector<ElevationHistogram>{{}};
    app.upscale_cache_key = UpscaleCacheKey{};
    app.stage_error = "earlier failure";
    return app;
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
