#pragma once
// What the GUI thread and the simulation worker say to each other: the
// settings of a world, the simulation speed with its labels and pacing, and
// the command and event records sent over the two channels.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "halvane/src/bin/snapshot/view_snapshot.hpp"
#include "platform/channel.hpp"

namespace halvane::viewer {

struct RegenerationSettings {
    std::uint64_t seed = 0;
    std::uint64_t settlements = 6;
    std::uint32_t world_chunks = 16000;
    std::uint32_t chunk_size = 32;
    std::uint32_t generation_size = 1200;
    friend bool operator==(const RegenerationSettings&, const RegenerationSettings&) = default;
};

// 0 "Paused" .. 4 "Full speed".
enum class SimSpeed : std::uint8_t { Paused = 0, OneDay = 1, ThirtyDays = 2, OneYear = 3, Full = 4 };
inline constexpr int kSimSpeedCount = 5;

const char* sim_speed_label(SimSpeed speed);

// Days an automatic step takes at the speed, once `since_last_step` has
// reached its interval; none when no step is due.
std::optional<std::uint64_t> paced_days(SimSpeed speed, std::chrono::steady_clock::duration since_last_step);

struct SetSpeed {
    SimSpeed speed = SimSpeed::Paused;
};
struct Step {};
struct Regenerate {
    RegenerationSettings settings;
};
struct Shutdown {};
using WorkerCommand = std::variant<SetSpeed, Step, Regenerate, Shutdown>;

struct Generating {
    RegenerationSettings settings;
};
struct SnapshotReady {
    std::shared_ptr<const ViewSnapshot> snapshot;
};
struct Failed {
    std::string text;  // the whole error chain on one line
};
using WorkerEvent = std::variant<Generating, SnapshotReady, Failed>;

using CommandSender = platform::Sender<WorkerCommand>;
using CommandReceiver = platform::Receiver<WorkerCommand>;
using EventSender = platform::Sender<WorkerEvent>;
using EventReceiver = platform::Receiver<WorkerEvent>;

}  // namespace halvane::viewer
