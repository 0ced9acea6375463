#pragma once
// A stage's slot seen through its stage, whatever its output type:
// what the pipeline list, the frame requests and the tests ask of it.

#include <cstdint>
#include <optional>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

struct StageSummary {
    bool pending = false;
    bool has_output = false;
    bool has_worker = false;
    std::optional<StageDuration> elapsed;
    std::optional<StageClock::time_point> started;
};

// The biome table has no slot: all empty.
StageSummary stage_summary(const WorldToolApp& app, WorldStage stage);

// Whole seconds plus nanoseconds over 1e9, in double precision.
double duration_seconds(StageDuration d);

}  // namespace corvale::viewer
