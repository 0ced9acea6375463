/*
 * Both functions invalidate before anything else; committed edits then merely report whether live
 * update wants a frame, while generating goes on to start work at once.
 */
#include "corvale/src/viewer/controls/section_rules.hpp"

#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"

namespace corvale::viewer {

bool apply_section_edits(WorldToolApp& app, std::optional<WorldStage> pending) {
    if (!pending) return false;
    invalidate_from(app, *pending);
    return app.live_update;
}

void generate_stage(WorldToolApp& app, WorldStage stage) {
    invalidate_from(app, stage);
    ensure_stage(app, stage);
}

}  // namespace corvale::viewer
