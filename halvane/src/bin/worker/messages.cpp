/*
 * Maps a speed to its label and to the size of its automatic step. The pacing keeps no state: the
 * caller measures the time since its last step and restarts that clock itself.
 */
#include "halvane/src/bin/worker/messages.hpp"

namespace halvane::viewer {

const char* sim_speed_label(SimSpeed speed) {
    switch (speed) {
        case SimSpeed::Paused: return "Paused";
        case SimSpeed::OneDay: return "1 day / sec";
        case SimSpeed::ThirtyDays: return "30 days / sec";
        case SimSpeed::OneYear: return "1 year / sec";
        case SimSpeed::Full: return "Full speed";
    }
    return "Paused";
}

std::optional<std::uint64_t> paced_days(SimSpeed speed, std::chrono::steady_clock::duration since_last_step) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    switch (speed) {
        case SimSpeed::Paused: return std::nullopt;
        case SimSpeed::OneDay: return since_last_step >= seconds(1) ? std::optional<std::uint64_t>(1) : std::nullopt;
        // Three days every 100 ms come to 30 days a second in small, even steps.
        case SimSpeed::ThirtyDays:
            return since_last_step >= milliseconds(100) ? std::optional<std::uint64_t>(3) : std::nullopt;
        case SimSpeed::OneYear:
            return since_last_step >= milliseconds(100) ? std::optional<std::uint64_t>(36) : std::nullopt;
        // There is no interval here, so the caller's own loop sets the pace.
        case SimSpeed::Full: return 30;
    }
    return std::nullopt;
}

}  // namespace halvane::viewer
