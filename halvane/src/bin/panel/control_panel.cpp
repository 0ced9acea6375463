/*
 * Turns presses in the panel into changes of the shared ViewerState and commands for the worker,
 * and turns that state into read-out texts. The speed functions write the state before they send,
 * so the caption drawn from state.speed follows a press without waiting for an answer. The
 * read-outs change nothing and come back empty while the snapshot or lattice they describe is
 * absent.
 */
#include "halvane/src/bin/panel/control_panel.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace halvane::viewer {

const char* play_pause_label(const ViewerState& state) {
    return state.speed == SimSpeed::Paused ? "▶ Play" : "⏸ Pause";
}

void press_play_pause(ViewerState& state) {
    // Pausing leaves last_running_speed alone, which is what a later press resumes: OneYear,
    // Paused, then OneYear again.
    const SimSpeed next = state.speed != SimSpeed::Paused ? SimSpeed::Paused : state.last_running_speed;
    if (next != SimSpeed::Paused) state.last_running_speed = next;
    state.speed = next;
    send_command(state, SetSpeed{next});
}

void press_step_one_day(ViewerState& state) {
    state.speed = SimSpeed::Paused;
    // The pause has to precede the Step in the queue; last_running_speed is kept, so Play still
    // resumes it.
    send_command(state, SetSpeed{SimSpeed::Paused});
    send_command(state, Step{});
}

void choose_speed(ViewerState& state, SimSpeed speed) {
    if (speed != SimSpeed::Paused) state.last_running_speed = speed;
    state.speed = speed;
    send_command(state, SetSpeed{speed});
}

void press_fit_whole_world(ViewerState& state) {
    // Both flags are only set here; no command goes out.
    state.fit_pending = true;
    state.auto_fit = true;
}

void press_randomize(ViewerState& state, std::uint64_t seed) {
    state.regeneration.seed = seed;
    regenerate_world(state);
}

std::uint64_t clamp_to_field(const FieldRange& field, std::uint64_t value) {
    return std::clamp(value, field.min, field.max);
}

std::optional<std::string> world_readout(const ViewerState& state) {
    if (!state.snapshot) return std::nullopt;
    const auto& s = *state.snapshot;
    return fmt::format("World {}x{} chunks of {} tiles", s.world_cells.width, s.world_cells.height, s.chunk_size);
}

std::optional<std::string> overview_readout(const ViewerState& state) {
    if (!state.snapshot) return std::nullopt;
    const auto& s = *state.snapshot;
    // A width of 0 counts as 1 to avoid dividing by zero. 16000 chunks over 2048 texels give
    // 7.8125, shown as 7.8.
    const float per_texel =
        static_cast<float>(s.world_cells.width) / static_cast<float>(std::max<std::uint32_t>(s.overview_size.width, 1));
    return fmt::format("Overview {}x{} texels ({:.1f} chunks each)", s.overview_size.width, s.overview_size.height,
                       per_texel);
}

std::optional<std::string> detail_readout(const ViewerState& state) {
    if (!state.detail_lattice) return std::nullopt;
    const auto& d = *state.detail_lattice;
    return fmt::format("Detail {}x{} texels of {} tile{} at {:.0f}%", d.width, d.height, d.step,
                       d.step == 1 ? "" : "s", state.detail_blend * 100.0f);
}

}  // namespace halvane::viewer
