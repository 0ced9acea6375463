// halvane_viewer's map in a real window through the OpenGL renderer (Mesa's
// software one on a machine without a GPU): a grown world at the fit zoom,
// as frames per second. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/halvane_viewer_gl_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "gui/panels.hpp"
#include "gui/runner.hpp"
#include "halvane/src/bin/map/map_view_ui.hpp"
#include "halvane/src/bin/shell/viewer_state.hpp"
#include "halvane/src/bin/snapshot/snapshot.hpp"
#include "halvane/src/bin/worker/worker.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"

namespace {

using namespace halvane::viewer;

constexpr std::uint64_t kTowns = 40;
constexpr std::uint64_t kYears = 40;

double g_build_seconds = 0.0;

// The default world with 40 towns founded on day 0, forty years on: towns
// with decades of layout. Built once per program run (about a minute).
const Generation& grown_world() {
    static Generation g = [] {
        const auto t0 = std::chrono::steady_clock::now();
        auto made = generate(RegenerationSettings{3, kTowns, 16000, 32, 1200}, {});
        if (!made) std::abort();
        halvane::step_days(*made->engine, kYears * 365);
        g_build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return std::move(*made);
    }();
    return g;
}

struct Figures {
    double seconds = 0.0;
    float zoom = 0.0f;
};

// Draws the map at the fit zoom every frame and times the frames after a
// few to settle (textures uploaded, fit done).
class MapFrames : public gui::App {
public:
    MapFrames(std::shared_ptr<const ViewSnapshot> snapshot, bool map, int warmup, int frames, Figures& out)
        : snapshot_(std::move(snapshot)), map_(map), warmup_(warmup), frames_(frames), out_(out) {
        auto [cs, cr] = platform::make_channel<WorkerCommand>();
        auto [es, er] = platform::make_channel<WorkerEvent>();
        state_ = std::make_unique<ViewerState>(std::move(cs), std::move(er));
    }

    void update(gui::Frame& frame) override {
        if (frame.number() == 0) handle_worker_event(*state_, SnapshotReady{snapshot_}, frame.textures());
        gui::central_panel([&] {
            if (map_) map_view_ui(*state_, frame);
        });
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ == warmup_) start_ = now;
        if (drawn_ == warmup_ + frames_) {
            out_.seconds = std::chrono::duration<double>(now - start_).count();
            out_.zoom = state_->zoom;
            frame.request_close();
        }
        ++drawn_;
        frame.request_repaint();
    }

private:
    std::shared_ptr<const ViewSnapshot> snapshot_;
    std::unique_ptr<ViewerState> state_;
    bool map_;
    int warmup_;
    int frames_;
    int drawn_ = 0;
    std::chrono::steady_clock::time_point start_;
    Figures& out_;
};

void BM_GrownWorldAtFitZoomGl(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const Generation& g = grown_world();
    const auto snap = std::make_shared<const ViewSnapshot>(build_view_snapshot(
        *g.engine, 1, 1, g.world, g.overview_size.width, g.overview_size.height, g.overview));
    constexpr int kFrames = 120;
    double fps = 0.0;
    float zoom = 0.0f;
    for (auto _ : state) {
        Figures figures;
        gui::WindowOptions options;
        options.inner_size = gui::WindowSize{1500, 900};
        options.vsync = false;
        const auto status = gui::run_native("map bench", options, [&](gui::CreationContext&) {
            return std::make_unique<MapFrames>(snap, state.range(0) != 0, 5, kFrames, figures);
        });
        if (!status) {
            state.SkipWithError(status.error().full().c_str());
            return;
        }
        state.SetIterationTime(figures.seconds);
        fps = kFrames / figures.seconds;
        zoom = figures.zoom;
    }
    std::size_t parcels = 0;
    for (const auto& v : snap->settlements) parcels += v.parcels.size();
    state.counters["frames_per_second"] = fps;
    state.counters["towns"] = static_cast<double>(snap->settlements.size());
    state.counters["parcels"] = static_cast<double>(parcels);
    state.counters["points_per_tile"] = zoom;
    state.counters["world_build_s"] = g_build_seconds;
}

// Arg 0: the same window with an empty panel, what any frame costs.
BENCHMARK(BM_GrownWorldAtFitZoomGl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
