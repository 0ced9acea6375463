#pragma once
// The simulation viewer's window state (GUI thread only), how it starts the
// worker, takes the worker's events into textures, status and snapshot,
// asks for a new world, and lets the worker go when the window closes.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gui/texture.hpp"
#include "halvane/src/bin/graph/industry_graph_state.hpp"
#include "halvane/src/bin/shell/cli.hpp"
#include "halvane/src/bin/snapshot/view_snapshot.hpp"
#include "halvane/src/bin/worker/messages.hpp"
#include "halvane/src/bin/worker/worker.hpp"

namespace halvane::viewer {

inline constexpr const char* kViewerTarget = "halvane::bin::shell";
inline constexpr const char* kWaitingStatus = "Waiting for world generator…";
inline constexpr const char* kWorkerLostStatus = "Simulation worker stopped unexpectedly: the simulation cannot continue";

// The map's optional detail texture and its key: texel (u, r) covers the
// tile indices [origin + u * step, origin + (u + 1) * step) on each axis.
struct DetailLattice {
    gui::Texture texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t step = 1;
    std::uint64_t world_id = 0;
    std::uint32_t origin_x = 0;
    std::uint32_t origin_y = 0;
};

struct HoverAnchor {
    std::array<float, 2> position{};
    std::chrono::steady_clock::time_point at;
};

struct ViewerState {
    ViewerState(CommandSender commands, EventReceiver events) : commands(std::move(commands)), events(std::move(events)) {}
    // Tells the worker to stop and lets it go without waiting.
    ~ViewerState();
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    CommandSender commands;
    EventReceiver events;
    gui::Texture overview_texture;  // empty: none
    std::optional<DetailLattice> detail_lattice;
    IndustryGraphState industry_graph;
    gui::Texture territory_texture;  // empty: none
    std::string status = kWaitingStatus;
    std::optional<HoverAnchor> hover_anchor;
    std::array<float, 2> pan{0.0f, 0.0f};
    float zoom = 0.0f;
    bool zoom_set = false;
    std::optional<std::thread> worker;
    std::shared_ptr<const ViewSnapshot> snapshot;
    RegenerationSettings regeneration;
    std::array<float, 2> map_size{0.0f, 0.0f};
    std::optional<SettlementId> selection;
    float detail_blend = 0.0f;
    bool generating = true;
    bool fit_pending = true;
    bool auto_fit = true;
    bool graph_view = false;
    bool territory_borders = true;
    SimSpeed speed = SimSpeed::ThirtyDays;
    SimSpeed last_running_speed = SimSpeed::ThirtyDays;
    // The snapshot the report panel laid out last frame, and where the
    // panel lay (screen min x, min y, max x, max y): a press over it keeps
    // that snapshot until the release (report_snapshot_for_frame).
    std::shared_ptr<const ViewSnapshot> report_shown;
    std::optional<std::array<float, 4>> report_rect;
    // The event channel closed while the window still wanted events.
    bool worker_lost = false;
    // Regenerate commands the worker has not answered with Generating yet:
    // until it has, every snapshot or failure still comes from the world
    // being replaced and is dropped.
    std::uint32_t unanswered_regenerations = 0;
};

// The settings of the first world from the command line: seed (random when
// absent), at least 1 settlement, 64 chunks, 1 tile per chunk and a 64 cap.
RegenerationSettings first_world_settings(const Cli& cli, std::uint32_t default_chunk_size, std::uint64_t random_seed);
SimSpeed initial_speed(const Cli& cli);
// A fresh u64 from the operating system's generator.
std::uint64_t random_seed();

// Opens the channels and spawns the worker thread "halvane-worker". A
// refused thread stops the program with "failed to start simulation worker".
std::unique_ptr<ViewerState> start_viewer(const Cli& cli, WorkerOptions options);

std::string generating_status(const RegenerationSettings& settings);
// "Day {} · {:.2} years · {} settlement(s)"; a world whose every settlement
// has died says so instead of counting the dead.
std::string day_status(const ViewSnapshot& snapshot);

// One worker event: textures, status, snapshot, selection and fit.
void handle_worker_event(ViewerState& state, WorkerEvent event, gui::TextureManager& textures);
// Every pending event in order. A closed channel ends the drain; the first
// time it is seen the status says the worker has stopped and it is logged.
void drain_worker_events(ViewerState& state, gui::TextureManager& textures);

// Drops the snapshot and overview, resets the view, says that the new world
// is being generated and sends Regenerate with the panel's settings.
void regenerate_world(ViewerState& state);

// Sends a command; a worker that has ended is ignored.
void send_command(const ViewerState& state, WorkerCommand command);

}  // namespace halvane::viewer
