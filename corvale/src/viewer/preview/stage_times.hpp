#pragma once
// The times shown beside the pipeline list and in the pipeline row.

#include <cstdint>
#include <optional>
#include <string>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// The stage a tab's time refers to: the one it shows when that stage has a
// worker; none for the biome and upscale views.
std::optional<WorldStage> tab_time_stage(Tab tab);

struct TabTime {
    std::string text;      // empty when there is nothing to show
    bool running = false;  // the figure counts up: ask for another frame soon
};

// The running time of a pending stage that has a start time, else its last
// completed duration, else nothing.
TabTime pipeline_tab_time(const WorldToolApp& app, Tab tab, StageClock::time_point now);

// The last completed duration of a tab's stage in seconds, if any.
std::optional<double> tab_elapsed_seconds(const WorldToolApp& app, Tab tab);

// While the chain a tab waits for runs: "Generating {stage}… {time}" for
// the first stage of it still pending (its running time, left out while it
// waits for a cancelled run to stop). Nothing when no stage of the chain is
// at work, so a failed or finished chain reads as such.
std::optional<std::string> running_stage_text(const WorldToolApp& app, Tab tab, StageClock::time_point now);

// "-" before the plates have finished once, unless they run now; otherwise
// the sum of every completed stage duration and the time so far of every
// stage at work (then `running`).
TabTime total_generation_time(const WorldToolApp& app, StageClock::time_point now);

}  // namespace corvale::viewer
