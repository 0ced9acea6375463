/*
 * Derives the time figures and the progress line from the stage slots. A tab is first mapped to a
 * stage, its slot is read through stage_summary, and the duration goes through duration_seconds
 * into format_stage_time. Nothing here changes the app, and the caller passes in the current time,
 * so figures computed with the same `now` agree.
 */
#include "corvale/src/viewer/preview/stage_times.hpp"

#include <cctype>
#include <chrono>

#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/preview/pipeline_text.hpp"
#include "corvale/src/viewer/preview/stage_summary.hpp"

namespace corvale::viewer {

std::optional<WorldStage> tab_time_stage(Tab tab) {
    const std::optional<WorldStage> shown = tab_shown_stage(tab);
    if (shown == WorldStage::biome_table) return std::nullopt;
    return shown;
}

TabTime pipeline_tab_time(const WorldToolApp& app, Tab tab, StageClock::time_point now) {
    const auto stage = tab_time_stage(tab);
    if (!stage) return {};
    const StageSummary s = stage_summary(app, *stage);
    // A collected stage can keep its start time, so `pending` must be tested too; otherwise a
    // finished stage would go on counting.
    if (s.pending && s.started) {
        const auto running = std::chrono::duration_cast<StageDuration>(now - *s.started);
        return {format_stage_time(duration_seconds(running)), true};
    }
    if (s.elapsed) return {format_stage_time(duration_seconds(*s.elapsed)), false};
    return {};
}

std::optional<double> tab_elapsed_seconds(const WorldToolApp& app, Tab tab) {
    const auto stage = tab_time_stage(tab);
    if (!stage) return std::nullopt;
    const StageSummary s = stage_summary(app, *stage);
    if (!s.elapsed) return std::nullopt;
    return duration_seconds(*s.elapsed);
}

std::optional<std::string> running_stage_text(const WorldToolApp& app, Tab tab, StageClock::time_point now) {
    const WorldStage last = tab_stage(tab);
    for (WorldStage stage : kWorkerStages) {
        // Stages are compared by enum value, so kWorkerStages has to be in ascending order for
        // this break to be right.
        if (stage > last) break;
        const StageSummary s = stage_summary(app, stage);
        if (!s.pending) {
            if (!s.has_output) return std::nullopt;  // failed: nothing after it runs
            continue;
        }
        // The first pending stage settles the answer: with no worker of any kind on it, later
        // stages are not looked at.
        if (!s.has_worker && !stage_has_worker(app, stage)) return std::nullopt;
        std::string label;
        for (Tab t : kAllTabs) {
            if (tab_shown_stage(t) == stage) label = std::string(tab_label(t));
        }
        // The label continues a sentence, so "Tectonic plates" becomes "tectonic plates".
        // std::tolower needs the unsigned char cast because a negative char is undefined for it.
        if (!label.empty()) label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
        std::string text = "Generating " + label + "…";
        if (s.started && s.has_worker) {
            text += ' ';
            text += format_stage_time(duration_seconds(std::chrono::duration_cast<StageDuration>(now - *s.started)));
        }
        return text;
    }
    return std::nullopt;
}

TabTime total_generation_time(const WorldToolApp& app, StageClock::time_point now) {
    StageDuration total = total_stage_elapsed(app);
    bool running = false;
    for (WorldStage stage : kWorkerStages) {
        const StageSummary s = stage_summary(app, stage);
        // Having a worker counts here, not `pending`: a stage still waiting for its turn adds
        // nothing.
        if (!s.has_worker || !s.started) continue;
        total += std::chrono::duration_cast<StageDuration>(now - *s.started);
        running = true;
    }
    // Only the plates decide on the dash, so a land value time of 1.5 s alone still gives "-".
    if (!app.tectonic_plates.slot.elapsed && !app.tectonic_plates.slot.worker) return {"-", false};
    return {format_stage_time(duration_seconds(total)), running};
}

}  // namespace corvale::viewer
