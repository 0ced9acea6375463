#include "corvale/src/viewer/window/frame_requests.hpp"

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/preview/stage_summary.hpp"

namespace corvale::viewer {

bool stage_chain_active(const WorldToolApp& app, std::uint8_t stage) {
    for (std::uint8_t s : stage_chain) {
        const StageSummary summary = stage_summary(app, s);
        if (summary.pending) return true;
        if (!summary.has_output) return false;  // failed: nothing after it starts
        if (s == stage) return false;
    }
    return false;
}

std::uint8_t shown_tab_stage(const WorldToolApp& app) { return tab_stage_index(app.current_tab); }

void ensure_stage(WorldToolApp& app, std::uint8_t stage) {
    if (stage <= 6) {
        ensure_tab_stage(app, static_cast<Tab>(stage));
    } else if (stage == 8) {
        ensure_resources(app);
    }
}

bool live_update_needs_frame(const WorldToolApp& app) {
    return app.live_update && stage_chain_active(app, shown_tab_stage(app));
}

}  // namespace corvale::viewer
