// The whole headless dump at the built-in defaults: ten 16000 x 16000
// layers from the 1200 x 1200 generation grid, and the same world at
// 4000 x 4000 (zoom scaled with the size, so the stages do the same work).
// Reports every stage's time, the rendering and PNG encoding time summed
// over the ten layers, the wall time and the process's peak resident
// memory (VmHWM, reset before each run). One image is rendered and encoded
// at a time, into one reused buffer, as the dump does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "corvale/src/viewer/export/dump_images.hpp"
#include "corvale/src/viewer/export/render_tab_for_export.hpp"
#include "corvale/src/viewer/export/save_png.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace {

using namespace corvale::viewer;
using Clock = std::chrono::steady_clock;

double peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
    }
    return 0.0;
}

void reset_peak_rss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

template <class Slot>
double stage_seconds(const Slot& slot) {
    return slot.elapsed ? std::chrono::duration<double>(*slot.elapsed).count() : 0.0;
}

void BM_DumpImages(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "vennick_dump_bench";
    for (auto _ : state) {
        reset_peak_rss();
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const auto start = Clock::now();

        WorldToolApp app = new_world_tool_app(42);
        app.zoom *= static_cast<double>(side) / app.world_width;
        app.world_width = side;
        app.world_height = side;
        while (app.resources.slot.pending) {
            ensure_resources(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!app.resources.slot.output) {
            state.SkipWithError(app.stage_error.value_or("stages failed").c_str());
            return;
        }
        const double generation = seconds_since(start);

        double render = 0.0;
        double encode = 0.0;
        std::uint64_t bytes = 0;
        RgbaImage buffer;
        for (Tab tab : kAllTabs) {
            app.current_tab = tab;
            auto t = Clock::now();
            auto image = render_tab_for_export(app, std::move(buffer));
            render += seconds_since(t);
            if (!image) {
                state.SkipWithError(image.error().c_str());
                return;
            }
            const std::filesystem::path path = out / dump_file_name(tab, app.seed, side, side);
            t = Clock::now();
            auto saved = save_png(path.string(), image->pixels, image->width, image->height);
            encode += seconds_since(t);
            if (!saved) {
                state.SkipWithError(saved.error().c_str());
                return;
            }
            bytes += std::filesystem::file_size(path);
            buffer = std::move(*image);
        }
        const double wall = seconds_since(start);

        state.counters["wall_s"] = wall;
        state.counters["generation_wall_s"] = generation;
        state.counters["plates_s"] = stage_seconds(app.tectonic_plates.slot);
        state.counters["land_value_s"] = stage_seconds(app.land_value.slot);
        state.counters["elevation_s"] = stage_seconds(app.elevation.slot);
        state.counters["rainfall_s"] = stage_seconds(app.rainfall.slot);
        state.counters["hydrology_s"] = stage_seconds(app.hydrology.slot);
        state.counters["temperature_s"] = stage_seconds(app.temperature.slot);
        state.counters["regions_s"] = stage_seconds(app.regions.slot);
        state.counters["resources_s"] = stage_seconds(app.resources.slot);
        state.counters["render_s"] = render;
        state.counters["encode_s"] = encode;
        state.counters["png_mib"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
        state.counters["peak_rss_mib"] = peak_rss_mib();
        std::filesystem::remove_all(out);
    }
}

BENCHMARK(BM_DumpImages)->Arg(4000)->Arg(16000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
