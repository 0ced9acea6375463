#pragma once
// A stage slot seen through its index (0..6, 8), whatever its output type:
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

// Index 7 (the biome view) and anything above 8 have no slot: all empty.
StageSummary stage_summary(const WorldToolApp& app, std::uint8_t stage);

// Stage indices in chain order; each needs the one before it.
inline constexpr std::uint8_t stage_chain[] = {0, 1, 2, 3, 4, 5, 6, 8};

// Whole seconds plus nanoseconds over 1e9, in double precision.
double duration_seconds(StageDuration d);

}  // namespace corvale::viewer
