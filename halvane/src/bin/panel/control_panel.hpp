#pragma once
// What the left control panel decides: speed changes and steps with the
// commands they send, the fields of the next world and their ranges, the
// map commands, and the texts of the read-outs. The ImGui layer
// (control_panel_ui) only draws and calls these.

#include <cstdint>
#include <optional>
#include <string>

#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer {

// "▶ Play" while paused, else "⏸ Pause".
const char* play_pause_label(const ViewerState& state);
// Pauses, or resumes the last running speed; sends SetSpeed.
void press_play_pause(ViewerState& state);
// Pauses, then asks for exactly one day.
void press_step_one_day(ViewerState& state);
// A choice in the speed list; choosing the current one sends it again.
void choose_speed(ViewerState& state, SimSpeed speed);
void press_fit_whole_world(ViewerState& state);
// A new seed, then a new world.
void press_randomize(ViewerState& state, std::uint64_t seed);

// The ranges the panel's fields offer.
struct FieldRange {
    const char* label;
    std::uint64_t min;
    std::uint64_t max;
    float speed;  // units per point of drag
};
inline constexpr FieldRange kSeedField{"Seed", 0, UINT64_MAX, 1.0f};
inline constexpr FieldRange kSettlementsField{"Settlements", 1, 256, 1.0f};
inline constexpr FieldRange kWorldChunksField{"World chunks", 64, 16000, 16.0f};
inline constexpr FieldRange kChunkTilesField{"Chunk tiles", 1, 1024, 1.0f};
inline constexpr FieldRange kGenerationCapField{"Generation cap", 64, 4000, 16.0f};

// Holds a typed or dragged value inside the field's range.
std::uint64_t clamp_to_field(const FieldRange& field, std::uint64_t value);

// "World {}x{} chunks of {} tiles", "Overview {}x{} texels ({:.1} chunks
// each)" and the detail line; none without a snapshot.
std::optional<std::string> world_readout(const ViewerState& state);
std::optional<std::string> overview_readout(const ViewerState& state);
// "Detail {}x{} texels of {} tile{} at {:.0}%", or none without a lattice.
std::optional<std::string> detail_readout(const ViewerState& state);
inline constexpr const char* kDetailOffText = "Detail lattice off, overview is the map";

}  // namespace halvane::viewer
