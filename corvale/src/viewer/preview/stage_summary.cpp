/*
 * Reduces the differently typed stage slots to one plain StageSummary, so callers can loop over
 * stages without knowing their output types. It also converts stage durations to seconds for
 * display.
 */
#include "corvale/src/viewer/preview/stage_summary.hpp"

#include <chrono>

namespace corvale::viewer {

namespace {

template <class Output>
StageSummary summarize(const StageSlot<Output>& slot) {
    // Only flags and times are copied, never the output itself; the summary is a snapshot that
    // does not follow later changes to the slot.
    return StageSummary{slot.pending, slot.output.has_value(), slot.worker.has_value(), slot.elapsed, slot.started};
}

}  // namespace

StageSummary stage_summary(const WorldToolApp& app, WorldStage stage) {
    switch (stage) {
        case WorldStage::tectonic_plates: return summarize(app.tectonic_plates.slot);
        case WorldStage::land_value: return summarize(app.land_value.slot);
        case WorldStage::elevation: return summarize(app.elevation.slot);
        case WorldStage::rainfall: return summarize(app.rainfall.slot);
        case WorldStage::hydrology: return summarize(app.hydrology.slot);
        case WorldStage::temperature: return summarize(app.temperature.slot);
        case WorldStage::regions: return summarize(app.regions.slot);
        case WorldStage::resources: return summarize(app.resources.slot);
        case WorldStage::biome_table: break;
    }
    return {};
}

double duration_seconds(StageDuration d) {
    // The cast truncates: 1.75 s becomes 1 whole second plus 750000000 ns, giving 1.0 + 0.75.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = d - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace corvale::viewer
