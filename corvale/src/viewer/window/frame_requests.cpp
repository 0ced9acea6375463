/*
 * Walks the worker stages in kWorkerStages order to tell whether the chain up to a given stage can
 * still move, and applies that answer to the shown tab when live update is on.
 */
#include "corvale/src/viewer/window/frame_requests.hpp"

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/preview/stage_summary.hpp"

namespace corvale::viewer {

bool stage_chain_active(const WorldToolApp& app, WorldStage stage) {
    for (WorldStage s : kWorkerStages) {
        const StageSummary summary = stage_summary(app, s);
        if (summary.pending) return true;
        if (!summary.has_output) return false;  // failed: nothing after it starts
        // Tested last, so the requested stage's own pending state still counts.
        if (s == stage) return false;
    }
    return false;
}

WorldStage shown_tab_stage(const WorldToolApp& app) { return tab_stage(app.current_tab); }

bool live_update_needs_frame(const WorldToolApp& app) {
    return app.live_update && stage_chain_active(app, shown_tab_stage(app));
}

}  // namespace corvale::viewer
