#pragma once
// The tool's application object on the GUI runner: each frame the live
// update logic, then the window's layout, then the follow-up of "Generate
// all".

#include <cstdint>
#include <memory>
#include <optional>

#include "corvale/src/viewer/controls/settings_files.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/runner.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

inline constexpr const char* kWorldToolAppName = "Tarnhollow Vennick Viewer Tool";

class WorldToolWindow : public gui::App {
public:
    explicit WorldToolWindow(WorldToolApp app);
    void update(gui::Frame& frame) override;

    WorldToolApp& state() { return app_; }
    const WorldToolApp& state() const { return app_; }
    // A generate button is still bringing its chain up to date.
    bool generating() const { return generating_.has_value(); }
    // Where "Save as default" writes and "Reload default" reads; the source
    // tree's documents unless replaced.
    void set_settings_files(SettingsFiles files) { settings_files_ = std::move(files); }

private:
    struct ChainRun {
        WorldStage stage = WorldStage::tectonic_plates;
        // settings_generation right after the click; any later invalidation
        // ends the run.
        std::uint64_t generation = 0;
    };

    WorldToolApp app_;
    std::optional<ChainRun> generating_;
    SettingsFiles settings_files_;
};

// The creator handed to the runner: builds the state for `seed` (the
// creation context is not needed). Never fails.
std::unique_ptr<gui::App> create_world_tool_app(gui::CreationContext& context, std::optional<std::uint64_t> seed);

// 1280 x 800 points, a 24-bit depth buffer; the title and application id
// come from the application name.
gui::WindowOptions world_tool_window_options();

// Opens the window and returns when it has closed; the runner's failure
// (no display, no OpenGL 3 context) comes back as its error.
platform::Status run_world_tool_window(std::optional<std::uint64_t> seed);

}  // namespace corvale::viewer
