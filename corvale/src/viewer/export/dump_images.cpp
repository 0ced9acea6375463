#include "corvale/src/viewer/export/dump_images.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/tectonic_plates/plate_limit.hpp"
#include "corvale/src/viewer/export/render_tab_for_export.hpp"
#include "corvale/src/viewer/export/save_png.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/world/generate_world.hpp"

namespace corvale::viewer {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(1);

// Polls the tab's runner until its stage is no longer pending. When the
// chain has stopped short of it (an earlier stage failed, so nothing runs
// and nothing will start), the recorded stage error ends the dump instead
// of an endless wait.
platform::Status wait_for_tab_stage(WorldToolApp& app, Tab tab) {
    const WorldStage stage = tab_stage(tab);
    while (true) {
        ensure_tab_stage(app, tab);
        if (!stage_pending(app, stage)) return {};
        if (!chain_has_worker(app, stage)) {
            if (app.stage_error) return platform::fail(*app.stage_error);
            return {};  // the export names what is missing
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Made before any stage runs, so that an --out the program cannot write to
// ends the dump at once; made again before each file, as the folder may go
// while the stages run.
platform::Status create_export_directory(const std::filesystem::path& out) {
    if (out.empty()) return platform::fail("Failed to create export directory: --out names no folder (the path is empty)");
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return platform::fail(fmt::format("Failed to create export directory {}: {}", out.string(), ec.message()));
    return {};
}

// The plate limit, checked before the plates' stage samples any seed.
platform::Status check_plate_limit(const WorldToolApp& app) {
    const auto excess = plate_limit_excess(app.tectonic_plates.settings, stage_context(stage_world_params(app)),
                                           app.world_width, app.world_height);
    if (!excess) return {};
    return platform::fail(plate_limit_message(*excess, app.world_width, app.world_height, app.zoom,
                                              PlateLimitNames{.size = " (--width, --height)", .zoom = "--zoom"}));
}

double summed_stage_seconds(const WorldToolApp& app) {
    return std::chrono::duration<double>(total_stage_elapsed(app)).count();
}

}  // namespace

std::string dump_file_name(Tab tab, std::uint64_t seed, std::uint32_t world_width, std::uint32_t world_height) {
    return fmt::format("{}_seed_{}_world_{}x{}.png", tab_file_stem(tab), seed, world_width, world_height);
}

platform::Status run_dump_images(const DumpImages& options, std::ostream& out) {
    return dump_with_app(new_world_tool_app(options.seed), options, out);
}

platform::Status dump_with_app(WorldToolApp app, const DumpImages& options, std::ostream& out) {
    if (options.width) app.world_width = *options.width;
    if (options.height) app.world_height = *options.height;
    if (options.zoom) app.zoom = *options.zoom;
    if (options.generation_limit) app.max_generation_dimension = *options.generation_limit;
    app.elevation.show_mesh = options.mesh;
    app.hydrology.show_mesh = options.mesh;
    // A world the generator cannot hold ends the dump before any stage.
    if (auto size = check_world_size(app.world_width, app.world_height); !size) return size;
    if (auto zoom = check_world_zoom(app.zoom); !zoom) return zoom;
    if (auto plates = check_plate_limit(app); !plates) return plates;
    if (auto folder = create_export_directory(options.out); !folder) return folder;

    std::vector<Tab> tabs = options.tabs;
    if (tabs.empty()) tabs.assign(kAllTabs.begin(), kAllTabs.end());

    std::vector<std::string> written;
    RgbaImage buffer;  // one world-size buffer, reused from tab to tab
    for (Tab tab : tabs) {
        if (auto waited = wait_for_tab_stage(app, tab); !waited) return waited;
        app.current_tab = tab;
        auto image = render_tab_for_export(app, std::move(buffer));
        if (!image) return platform::fail(std::move(image.error()));

        if (auto folder = create_export_directory(options.out); !folder) return folder;

        const std::filesystem::path path =
            options.out / dump_file_name(tab, app.seed, app.world_width, app.world_height);
        if (auto saved = save_png(path.string(), image->pixels, image->width, image->height); !saved) {
            return platform::fail(std::move(saved.error()));
        }
        written.push_back(path.string());
        buffer = std::move(*image);
    }

    out << fmt::format("generation: {:.3f}s", summed_stage_seconds(app)) << '\n';
    buffer = RgbaImage{};
    { WorldToolApp released = std::move(app); }
    for (const auto& path : written) out << fmt::format("wrote {}", path) << '\n';
    out.flush();
    return {};
}

}  // namespace corvale::viewer
