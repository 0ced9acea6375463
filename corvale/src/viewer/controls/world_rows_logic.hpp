#pragma once
// The world rows' rules without the widgets: the pending stage the edits
// lower, the square-world coupling and the two read-outs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "corvale/src/stage/stage.hpp"

namespace corvale::viewer {

// Lowers the pending invalidation (none yet: empty) to `stage`: several
// edits in one frame invalidate from the earliest stage they affect.
constexpr void lower_pending_stage(std::optional<WorldStage>& pending, WorldStage stage) {
    if (!pending || *pending > stage) pending = stage;
}

// First stage each world row's commit invalidates.
inline constexpr WorldStage kWorldRowsStage = WorldStage::tectonic_plates;  // seed, size, scale, generation limit
inline constexpr WorldStage kWaterLevelStage = WorldStage::land_value;      // land value onward

// What the world size line did this frame.
struct WorldSizeEdit {
    bool width_changed = false;   // value written this frame (also while dragging)
    bool height_changed = false;
    bool width_committed = false;  // by the commit rule
    bool height_committed = false;
    bool square_toggled = false;   // the "Square" check box was switched
};

// Keeps a square world square and tells whether every stage must be
// invalidated: a side committed, or switching "Square" on made the height
// follow the width.
bool apply_world_size_edit(std::uint32_t& width, std::uint32_t& height, bool square_world,
                           const WorldSizeEdit& edit);

// Generation grid size for a world and generation limit (the limit counts as
// at least 1; each scaled side is rounded half away from zero, saturated and
// at least 1).
std::array<std::uint32_t, 2> generation_grid_readout(std::uint32_t world_width, std::uint32_t world_height,
                                                     std::uint32_t generation_limit);

// "→ generation scale {:.0} cells, {:.2}× the reference world".
std::string scale_readout_text(double zoom, std::uint32_t world_width, std::uint32_t world_height,
                               std::uint32_t generation_limit);

// "→ {}×{}" with the generation grid size.
std::string generation_limit_readout_text(std::uint32_t world_width, std::uint32_t world_height,
                                          std::uint32_t generation_limit);

}  // namespace corvale::viewer
