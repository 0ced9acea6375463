#include "corvale/src/viewer/preview/stage_summary.hpp"

#include <chrono>

namespace corvale::viewer {

namespace {

template <class Output>
StageSummary summarize(const StageSlot<Output>& slot) {
    return StageSummary{slot.pending, slot.output.has_value(), slot.worker.has_value(), slot.elapsed, slot.started};
}

}  // namespace

StageSummary stage_summary(const WorldToolApp& app, std::uint8_t stage) {
    switch (stage) {
        case 0: return summarize(app.tectonic_plates.slot);
        case 1: return summarize(app.land_value.slot);
        case 2: return summarize(app.elevation.slot);
        case 3: return summarize(app.rainfall.slot);
        case 4: return summarize(app.hydrology.slot);
        case 5: return summarize(app.temperature.slot);
        case 6: return summarize(app.regions.slot);
        case 8: return summarize(app.resources.slot);
        default: return {};
    }
}

double duration_seconds(StageDuration d) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = d - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace corvale::viewer
